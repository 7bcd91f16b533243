/*
 * Works in passes over the candidates, tied together by two arrays with a slot for each candidate:
 * whether it is out, and why. The first pass drops what cannot be a frame and counts saves by
 * city; the second parts the winning city's saves from the rest. Sorting touches only the winners,
 * and the arrays then give the list of those left out, so each candidate lands in exactly one
 * list.
 */
#include "job/frameorder.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace {

// The saves of one city share the map and its name.
using City = std::pair<std::int32_t, std::string>;

City cityOf(const FrameCandidate &candidate)
{
    return {candidate.mapSize, candidate.scenarioName};
}

std::string fileNameOf(const std::string &name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Why a candidate cannot be a frame of any city; false when it can.
bool unusable(const FrameCandidate &candidate, LeftOutBecause *because)
{
    // The first test that fails gives the reason, so order matters: an unread candidate with its
    // default fields would otherwise be called a scenario.
    if (!candidate.readable)
        *because = LeftOutBecause::Unreadable;
    else if (!candidate.savedGame)
        *because = LeftOutBecause::Scenario;
    else if (!candidate.hasCity)
        *because = LeftOutBecause::NoCity;
    else if (candidate.month < 1 || candidate.month > 12)
        *because = LeftOutBecause::MonthOutOfRange;
    else
        return false;
    return true;
}

} // namespace

FrameChoice chooseFrames(const std::vector<FrameCandidate> &candidates, const std::string &cityName)
{
    const int count = int(candidates.size());
    std::vector<bool> out(candidates.size(), false);
    // The initial value is only a filler: a reason is read only where `out` is set, and both are
    // set together.
    std::vector<LeftOutBecause> reasons(candidates.size(), LeftOutBecause::Unreadable);
    std::map<City, int> saves;
    std::vector<int> firstOfCity; // a candidate of each city, in order of the city's first save
    for (int i = 0; i < count; ++i) {
        LeftOutBecause because;
        if (unusable(candidates[std::size_t(i)], &because)) {
            out[std::size_t(i)] = true;
            reasons[std::size_t(i)] = because;
            continue;
        }
        const City city = cityOf(candidates[std::size_t(i)]);
        // Only the name is compared, so cities of that name with different map sizes all pass and
        // compete on their counts.
        if (!cityName.empty() && city.second != cityName) {
            out[std::size_t(i)] = true;
            reasons[std::size_t(i)] = LeftOutBecause::NotAskedCity;
            continue;
        }
        // A new key starts at zero, so only a city's first save is recorded here.
        if (saves[city]++ == 0)
            firstOfCity.push_back(i);
    }

    FrameChoice choice;
    if (!firstOfCity.empty()) {
        // max_element keeps the first of equals: on a tie the city seen first.
        choice.city = *std::max_element(firstOfCity.begin(), firstOfCity.end(), [&](int a, int b) {
            return saves[cityOf(candidates[std::size_t(a)])] <
                   saves[cityOf(candidates[std::size_t(b)])];
        });
        const City chosen = cityOf(candidates[std::size_t(choice.city)]);
        for (int i = 0; i < count; ++i) {
            if (out[std::size_t(i)])
                continue;
            if (cityOf(candidates[std::size_t(i)]) == chosen) {
                choice.order.push_back(i);
            } else {
                out[std::size_t(i)] = true;
                reasons[std::size_t(i)] = LeftOutBecause::OtherCity;
            }
        }
    }

    const auto dateKey = [&](int i) {
        const FrameCandidate &c = candidates[std::size_t(i)];
        // On one date, "b/1.sav" comes before "a/2.sav", as the folder counts only when the file
        // names are equal.
        return std::make_tuple(c.year, c.month, c.day, fileNameOf(c.name), c.name);
    };
    // Candidates equal in the whole key, such as a file offered twice, all stay, in candidate
    // order.
    std::stable_sort(choice.order.begin(), choice.order.end(),
                     [&](int a, int b) { return dateKey(a) < dateKey(b); });

    for (int i = 0; i < count; ++i)
        if (out[std::size_t(i)])
            choice.leftOut.push_back({i, reasons[std::size_t(i)]});
    return choice;
}
