#include "cli/timelapse/timelapseframes.h"

#include "files/pathbytes.h"
#include "gamefile/pathtext.h"
#include "words/factwords.h"

#include <QHash>

#include <algorithm>
#include <tuple>

namespace {

// The saves of one city share the map and its name.
struct City
{
    qint32 mapSize;
    QString scenarioName;
    bool operator==(const City &other) const
    {
        return mapSize == other.mapSize && scenarioName == other.scenarioName;
    }
};

size_t qHash(const City &city, size_t seed = 0)
{
    return qHashMulti(seed, city.mapSize, city.scenarioName);
}

// The city as the reasons name it, its name escaped like a file's.
QString cityText(const City &city)
{
    return QStringLiteral("\"%1\", map size %2")
        .arg(displayText(city.scenarioName), QString::number(city.mapSize));
}

// Why a source cannot be a frame of any city; empty when it can.
QString unusable(const TimelapseSource &source)
{
    if (!source.failure.isEmpty())
        return source.failure;
    if (!source.savedGame)
        return QStringLiteral("a scenario, not a saved game: it has no date");
    if (!source.facts.hasCity)
        return QStringLiteral("its date cannot be read: %1")
            .arg(source.facts.error.isEmpty() ? QStringLiteral("no city data")
                                              : source.facts.error);
    if (source.facts.city.month < 1 || source.facts.city.month > 12)
        return QStringLiteral("its date cannot be read: month %1 is not 1 to 12")
            .arg(source.facts.city.month);
    return QString();
}

} // namespace

TimelapseFrames chooseTimelapseFrames(const QVector<TimelapseSource> &sources,
                                      const QString &cityName)
{
    QVector<QString> reasons(sources.size());
    QHash<City, int> saves;
    QVector<City> cities; // in order of their first save
    for (int i = 0; i < sources.size(); ++i) {
        reasons[i] = unusable(sources[i]);
        if (!reasons[i].isEmpty())
            continue;
        const City city{sources[i].mapSize, sources[i].facts.city.scenarioName};
        if (!cityName.isEmpty() && city.scenarioName != cityName) {
            reasons[i] = QStringLiteral("a save of another city (%1); --city asks for \"%2\"")
                             .arg(cityText(city), displayText(cityName));
            continue;
        }
        if (saves[city]++ == 0)
            cities.append(city);
    }

    TimelapseFrames frames;
    if (!cities.isEmpty()) {
        // max_element keeps the first of equals: on a tie the city seen first.
        const City chosen =
            *std::max_element(cities.cbegin(), cities.cend(), [&](const City &a, const City &b) {
                return saves.value(a) < saves.value(b);
            });
        frames.cityName = chosen.scenarioName;
        for (int i = 0; i < sources.size(); ++i) {
            if (!reasons[i].isEmpty())
                continue;
            const City city{sources[i].mapSize, sources[i].facts.city.scenarioName};
            if (city == chosen)
                frames.order.append(i);
            else
                reasons[i] = QStringLiteral("a save of another city (%1); the timelapse shows %2")
                                 .arg(cityText(city), cityText(chosen));
        }
    }

    const auto dateKey = [&](int i) {
        const CityFacts &city = sources[i].facts.city;
        return std::make_tuple(city.year, city.month, city.day, lastNameOf(sources[i].name),
                               sources[i].name);
    };
    std::stable_sort(frames.order.begin(), frames.order.end(),
                     [&](int a, int b) { return dateKey(a) < dateKey(b); });

    for (int i = 0; i < sources.size(); ++i)
        if (!reasons[i].isEmpty())
            frames.leftOut.append({i, reasons[i]});
    return frames;
}

QString gameMonthText(const CityFacts &city)
{
    return QString::fromStdString(dateText(city.month, city.year));
}

QString gameDateText(const CityFacts &city)
{
    return gameMonthText(city) + QStringLiteral(", day ") + QString::number(city.day);
}
