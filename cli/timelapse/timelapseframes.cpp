/*
 * Turns the files read for a timelapse into its list of frames and words the reason for each file
 * left out. The choice itself is made by chooseFrames, which sees the sources as plain candidates
 * and answers with indexes; the code here converts in both directions. The name used to tell
 * cities apart and the one shown in messages come from the same helper, so they agree. The date
 * texts at the end stand apart from the choice.
 */
#include "cli/timelapse/timelapseframes.h"

#include "files/pathtext.h"
#include "job/frameorder.h"
#include "qt/textdecoding.h"
#include "words/factwords.h"

#include <vector>

namespace {

// The city as the reasons name it, its name escaped like a file's.
QString cityText(qint32 mapSize, const QString &scenarioName)
{
    // Both values go in through one arg() call, so a "%2" inside a scenario name stays as it is
    // instead of being taken for the map size's place.
    return QStringLiteral("\"%1\", map size %2")
        .arg(displayText(scenarioName), QString::number(mapSize));
}

// The name a city goes by: its scenario's name, or, in a newer saved game that
// keeps it where it is not read, its scenario's brief description.
QString cityNameOf(const FileFacts &facts)
{
    return decodedText(facts.city.scenarioNamePlaced ? facts.city.scenarioName
                                                     : facts.scenario.briefDescription,
                       facts.textEncoding);
}

QString cityText(const TimelapseSource &source)
{
    return cityText(source.mapSize, cityNameOf(source.facts));
}

} // namespace

TimelapseFrames chooseTimelapseFrames(const QVector<TimelapseSource> &sources,
                                      const QString &cityName)
{
    // Candidate i must describe source i: the indexes in the choice are used on sources directly.
    // A failed file therefore gets an entry too, marked unreadable, rather than being skipped.
    std::vector<FrameCandidate> candidates;
    candidates.reserve(size_t(sources.size()));
    for (const TimelapseSource &source : sources) {
        FrameCandidate candidate;
        candidate.readable = source.failure.isEmpty();
        candidate.savedGame = source.savedGame;
        candidate.hasCity = source.facts.hasCity;
        candidate.mapSize = source.mapSize;
        // toStdString gives UTF-8, here as for the cityName passed to chooseFrames, so the two can
        // be compared byte for byte.
        candidate.scenarioName = cityNameOf(source.facts).toStdString();
        candidate.year = source.facts.city.year;
        candidate.month = source.facts.city.month;
        candidate.day = source.facts.city.day;
        candidate.name = source.name.toStdString();
        candidates.push_back(candidate);
    }
    const FrameChoice choice = chooseFrames(candidates, cityName.toStdString());

    TimelapseFrames frames;
    frames.order = QVector<int>(choice.order.begin(), choice.order.end());
    // A negative city means none was chosen; cityName then stays empty.
    if (choice.city >= 0)
        frames.cityName = cityNameOf(sources[choice.city].facts);
    for (const FrameChoice::LeftOut &left : choice.leftOut) {
        const TimelapseSource &source = sources[left.candidate];
        QString reason;
        switch (left.because) {
        case LeftOutBecause::Unreadable:
            reason = source.failure;
            break;
        case LeftOutBecause::Scenario:
            reason = QStringLiteral("a scenario, not a saved game: it has no date");
            break;
        case LeftOutBecause::NoCity:
            reason =
                QStringLiteral("its date cannot be read: %1")
                    .arg(source.facts.error.empty() ? QStringLiteral("no city data")
                                                    : QString::fromStdString(source.facts.error));
            break;
        case LeftOutBecause::MonthOutOfRange:
            reason = QStringLiteral("its date cannot be read: month %1 is not 1 to 12")
                         .arg(source.facts.city.month);
            break;
        case LeftOutBecause::NotAskedCity:
            reason = QStringLiteral("a save of another city (%1); --city asks for \"%2\"")
                         .arg(cityText(source), displayText(cityName));
            break;
        // This case presupposes a chosen city, as choice.city serves as an index.
        case LeftOutBecause::OtherCity:
            reason = QStringLiteral("a save of another city (%1); the timelapse shows %2")
                         .arg(cityText(source), cityText(sources[choice.city]));
            break;
        }
        frames.leftOut.append({left.candidate, reason});
    }
    return frames;
}

QString gameMonthText(const CityFacts &city)
{
    return QString::fromStdString(dateText(city.month, city.year));
}

QString gameDateText(const CityFacts &city)
{
    // The day is printed as stored, the same number that chooseFrames receives.
    return gameMonthText(city) + QStringLiteral(", day ") + QString::number(city.day);
}
