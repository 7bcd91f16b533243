/*
 * Turns the raw bytes of a scenario block, the city data and the game time into the fact
 * structures. Numbers are picked out through Field descriptions, which do no bounds check, so each
 * of the three read functions first asserts that its record is long enough. Ratings and the month
 * are range-checked, and a bad value ends the function with a sentence saying why; an empty string
 * means success. The city data and the game time fill different members of the same CityFacts.
 */
#include "gamefile/factsreader.h"

#include "gamefile/savedgamelayout.h"
#include "gamefile/scenariolayout.h"

#include <algorithm>
#include <cassert>

namespace {

bool isRating(std::int32_t value)
{
    return value >= 0 && value <= 100;
}

// Builds the failure text, for example "the peace goal 120 is not 0 to 100".
std::string notARating(const char *what, std::int32_t value)
{
    return std::string("the ") + what + ' ' + std::to_string(value) + " is not 0 to 100";
}

// How many of a field's entries are in use: those whose value is not 0.
int entriesInUse(const std::vector<unsigned char> &block, const Field &field)
{
    // Unused entries may lie between used ones: the values 3, 0, 5 count as 2.
    int used = 0;
    for (int i = 0; i < field.count; ++i)
        used += field.value(block, i) != 0;
    return used;
}

} // namespace

std::string fieldText(const std::vector<unsigned char> &record, const Field &field)
{
    // Both ends are clamped to the record, so a short record gives a shorter or empty text: offset
    // 10 and count 4 in a record of 12 bytes leave bytes 10 and 11.
    const std::size_t from = std::min(std::size_t(field.offset), record.size());
    const std::size_t to = std::min(from + std::size_t(field.count), record.size());
    const auto begin = record.begin() + std::ptrdiff_t(from);
    const auto end = std::find(begin, record.begin() + std::ptrdiff_t(to), 0);
    return std::string(begin, end);
}

std::string rankName(std::int32_t rank)
{
    static const char *const names[] = {"Citizen",  "Clerk",      "Engineer", "Architect",
                                        "Quaestor", "Procurator", "Aedile",   "Praetor",
                                        "Consul",   "Proconsul",  "Caesar"};
    // The upper bound must stay the last index of `names`; a rank of -1, the default in
    // ScenarioFacts, gives an empty name.
    if (rank < 0 || rank > 10)
        return std::string();
    return names[rank];
}

// Fills a local copy and assigns it to `facts` only at the end, so a goal out of range leaves the
// caller's facts as they were.
std::string readScenarioFacts(const std::vector<unsigned char> &block,
                              const ScenarioBlockLayout &layout, ScenarioFacts *facts)
{
    assert(block.size() >= std::size_t(layout.size));
    ScenarioFacts read;
    read.briefDescription = fieldText(block, layout.briefDescription);
    read.startYear = layout.startYear.value(block);
    read.initialFunds = layout.initialFunds.value(block);
    read.romeSuppliesWheat = layout.romeSuppliesWheat.value(block) != 0;
    // A request without a resource, an invasion without a type, is unused.
    // Kept outside the block in the newer layouts: not known from it.
    read.requests.reset();
    // These optionals start as 0, not empty, so without the reset an unknown number would read as
    // none scheduled.
    read.invasions.reset();
    if (layout.requestResources.count > 0)
        read.requests = entriesInUse(block, layout.requestResources);
    if (layout.invasionTypes.count > 0)
        read.invasions = entriesInUse(block, layout.invasionTypes);
    read.rank = layout.rank.value(block);

    static const char *const goalNames[] = {"culture goal", "prosperity goal", "peace goal",
                                            "favour goal"};
    // Same order as `goalNames` and as the entries of the two rating fields in the block; one
    // index serves them all.
    std::optional<std::int32_t> *goals[] = {&read.winCriteria.culture, &read.winCriteria.prosperity,
                                            &read.winCriteria.peace, &read.winCriteria.favour};
    for (int i = 0; i < 4; ++i) {
        // A goal that does not apply stays empty, and its stored value is not checked.
        if (layout.ratingGoalsApply.value(block, i) == 0)
            continue;
        const std::int32_t goal = layout.ratingGoals.value(block, i);
        if (!isRating(goal))
            return notARating(goalNames[i], goal);
        *goals[i] = goal;
    }
    // Each of these is a pair: whether it applies, then its value.
    if (layout.populationGoal.value(block, 0) != 0)
        read.winCriteria.population = layout.populationGoal.value(block, 1);
    if (layout.timeLimit.value(block, 0) != 0)
        read.winCriteria.timeLimitYears = layout.timeLimit.value(block, 1);
    if (layout.survivalTime.value(block, 0) != 0)
        read.winCriteria.survivalYears = layout.survivalTime.value(block, 1);
    *facts = read;
    return std::string();
}

// Writes straight into `city`: if the third rating is 101, the first two are already stored, while
// tax rate, treasury and population keep their earlier values.
std::string readCityData(const std::vector<unsigned char> &cityData, CityFacts *city)
{
    assert(cityData.size() >= std::size_t(CityData::ratings.end()));
    static const char *const ratingNames[] = {"culture rating", "prosperity rating", "peace rating",
                                              "favour rating"};
    std::int32_t *ratings[] = {&city->ratings.culture, &city->ratings.prosperity,
                               &city->ratings.peace, &city->ratings.favour};
    for (int i = 0; i < 4; ++i) {
        const std::int32_t rating = CityData::ratings.value(cityData, i);
        if (!isRating(rating))
            return notARating(ratingNames[i], rating);
        *ratings[i] = rating;
    }
    city->taxRate = CityData::taxRate.value(cityData);
    city->treasury = CityData::treasury.value(cityData);
    city->population = CityData::population.value(cityData);
    return std::string();
}

std::string readGameTime(const std::vector<unsigned char> &gameTime, CityFacts *city)
{
    assert(gameTime.size() >= std::size_t(GameTime::year.end()));
    // Checked before anything is written, so a bad month leaves `city` unchanged.
    const std::int32_t month = GameTime::month.value(gameTime);
    if (month < 0 || month > 11)
        return "the month " + std::to_string(month) + " is not 0 to 11";
    // The file counts months from 0, CityFacts from 1: a stored 11 becomes 12, December.
    city->month = month + 1;
    city->day = GameTime::day.value(gameTime);
    city->year = GameTime::year.value(gameTime);
    return std::string();
}
