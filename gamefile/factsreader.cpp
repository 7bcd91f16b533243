#include "gamefile/factsreader.h"

#include "gamefile/savedgamelayout.h"
#include "gamefile/scenariolayout.h"

#include <QStringDecoder>

namespace {

bool isRating(qint32 value)
{
    return value >= 0 && value <= 100;
}

QString notARating(const char *what, qint32 value)
{
    return QStringLiteral("the %1 %2 is not 0 to 100")
        .arg(QLatin1String(what), QString::number(value));
}

// How many of a field's entries are in use: those whose value is not 0.
int entriesInUse(const QByteArray &block, const Field &field)
{
    int used = 0;
    for (int i = 0; i < field.count; ++i)
        used += field.value(block, i) != 0;
    return used;
}

} // namespace

bool isKnownTextEncoding(const QByteArray &encoding)
{
    return QStringDecoder(encoding.constData()).isValid();
}

QString fieldText(const QByteArray &record, const Field &field, const QByteArray &encoding)
{
    const QByteArray bytes = record.mid(field.offset, field.count);
    const qsizetype end = bytes.indexOf('\0');
    QStringDecoder decoder(encoding.constData());
    return decoder(end < 0 ? bytes : bytes.left(end));
}

QString rankName(qint32 rank)
{
    static const char *const names[] = {"Citizen",  "Clerk",      "Engineer", "Architect",
                                        "Quaestor", "Procurator", "Aedile",   "Praetor",
                                        "Consul",   "Proconsul",  "Caesar"};
    if (rank < 0 || rank > 10)
        return QString();
    return QLatin1String(names[rank]);
}

QString readScenarioFacts(const QByteArray &block, const QByteArray &encoding, ScenarioFacts *facts)
{
    Q_ASSERT(block.size() >= ScenarioBlock::size);
    using namespace ScenarioBlock;
    ScenarioFacts read;
    read.briefDescription = fieldText(block, briefDescription, encoding);
    read.startYear = startYear.value(block);
    read.initialFunds = initialFunds.value(block);
    read.romeSuppliesWheat = romeSuppliesWheat.value(block) != 0;
    // A request without a resource, an invasion without a type, is unused.
    read.requests = entriesInUse(block, requestResources);
    read.invasions = entriesInUse(block, invasionTypes);
    read.rank = rank.value(block);

    static const char *const goalNames[] = {"culture goal", "prosperity goal", "peace goal",
                                            "favour goal"};
    std::optional<qint32> *goals[] = {&read.winCriteria.culture, &read.winCriteria.prosperity,
                                      &read.winCriteria.peace, &read.winCriteria.favour};
    for (int i = 0; i < 4; ++i) {
        if (ratingGoalsApply.value(block, i) == 0)
            continue;
        const qint32 goal = ratingGoals.value(block, i);
        if (!isRating(goal))
            return notARating(goalNames[i], goal);
        *goals[i] = goal;
    }
    // Each of these is a pair: whether it applies, then its value.
    if (populationGoal.value(block, 0) != 0)
        read.winCriteria.population = populationGoal.value(block, 1);
    if (timeLimit.value(block, 0) != 0)
        read.winCriteria.timeLimitYears = timeLimit.value(block, 1);
    if (survivalTime.value(block, 0) != 0)
        read.winCriteria.survivalYears = survivalTime.value(block, 1);
    *facts = read;
    return QString();
}

QString readCityData(const QByteArray &cityData, CityFacts *city)
{
    Q_ASSERT(cityData.size() >= CityData::ratings.end());
    static const char *const ratingNames[] = {"culture rating", "prosperity rating", "peace rating",
                                              "favour rating"};
    qint32 *ratings[] = {&city->ratings.culture, &city->ratings.prosperity, &city->ratings.peace,
                         &city->ratings.favour};
    for (int i = 0; i < 4; ++i) {
        const qint32 rating = CityData::ratings.value(cityData, i);
        if (!isRating(rating))
            return notARating(ratingNames[i], rating);
        *ratings[i] = rating;
    }
    city->taxRate = CityData::taxRate.value(cityData);
    city->treasury = CityData::treasury.value(cityData);
    city->population = CityData::population.value(cityData);
    return QString();
}

QString readGameTime(const QByteArray &gameTime, CityFacts *city)
{
    Q_ASSERT(gameTime.size() >= GameTime::year.end());
    const qint32 month = GameTime::month.value(gameTime);
    if (month < 0 || month > 11)
        return QStringLiteral("the month %1 is not 0 to 11").arg(month);
    city->month = month + 1;
    city->day = GameTime::day.value(gameTime);
    city->year = GameTime::year.value(gameTime);
    return QString();
}
