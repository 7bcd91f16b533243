#include "gamefile/factsreader.h"

#include "gamefile/savedgamelayout.h"
#include "gamefile/scenariolayout.h"

#include <QStringDecoder>

#include <cassert>

namespace {

bool isRating(std::int32_t value)
{
    return value >= 0 && value <= 100;
}

QString notARating(const char *what, std::int32_t value)
{
    return QStringLiteral("the %1 %2 is not 0 to 100")
        .arg(QLatin1String(what), QString::number(value));
}

// How many of a field's entries are in use: those whose value is not 0.
int entriesInUse(const std::vector<unsigned char> &block, const Field &field)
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

QString fieldText(const std::vector<unsigned char> &record, const Field &field,
                  const QByteArray &encoding)
{
    const QByteArray bytes =
        QByteArray(reinterpret_cast<const char *>(record.data()), qsizetype(record.size()))
            .mid(field.offset, field.count);
    const qsizetype end = bytes.indexOf('\0');
    QStringDecoder decoder(encoding.constData());
    return decoder(end < 0 ? bytes : bytes.left(end));
}

QString rankName(std::int32_t rank)
{
    static const char *const names[] = {"Citizen",  "Clerk",      "Engineer", "Architect",
                                        "Quaestor", "Procurator", "Aedile",   "Praetor",
                                        "Consul",   "Proconsul",  "Caesar"};
    if (rank < 0 || rank > 10)
        return QString();
    return QLatin1String(names[rank]);
}

QString readScenarioFacts(const std::vector<unsigned char> &block,
                          const ScenarioBlockLayout &layout, const QByteArray &encoding,
                          ScenarioFacts *facts)
{
    assert(block.size() >= std::size_t(layout.size));
    ScenarioFacts read;
    read.briefDescription = fieldText(block, layout.briefDescription, encoding);
    read.startYear = layout.startYear.value(block);
    read.initialFunds = layout.initialFunds.value(block);
    read.romeSuppliesWheat = layout.romeSuppliesWheat.value(block) != 0;
    // A request without a resource, an invasion without a type, is unused.
    // Kept outside the block in the newer layouts: not known from it.
    read.requests.reset();
    read.invasions.reset();
    if (layout.requestResources.count > 0)
        read.requests = entriesInUse(block, layout.requestResources);
    if (layout.invasionTypes.count > 0)
        read.invasions = entriesInUse(block, layout.invasionTypes);
    read.rank = layout.rank.value(block);

    static const char *const goalNames[] = {"culture goal", "prosperity goal", "peace goal",
                                            "favour goal"};
    std::optional<std::int32_t> *goals[] = {&read.winCriteria.culture, &read.winCriteria.prosperity,
                                            &read.winCriteria.peace, &read.winCriteria.favour};
    for (int i = 0; i < 4; ++i) {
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
    return QString();
}

QString readCityData(const std::vector<unsigned char> &cityData, CityFacts *city)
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
    return QString();
}

QString readGameTime(const std::vector<unsigned char> &gameTime, CityFacts *city)
{
    assert(gameTime.size() >= std::size_t(GameTime::year.end()));
    const std::int32_t month = GameTime::month.value(gameTime);
    if (month < 0 || month > 11)
        return QStringLiteral("the month %1 is not 0 to 11").arg(month);
    city->month = month + 1;
    city->day = GameTime::day.value(gameTime);
    city->year = GameTime::year.value(gameTime);
    return QString();
}
