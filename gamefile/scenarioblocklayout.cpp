#include "gamefile/scenarioblocklayout.h"

#include "gamefile/scenariolayout.h"

#include <array>

namespace {

// A row from the offsets that move between versions; the win criteria keep
// their order after the goals at `winCriteria`, and from version 20 a byte
// comes before the population goal.
constexpr ScenarioBlockLayout row(int first, int last, int size, int mapSize, int climate,
                                  int startYear, int initialFunds, int brief, int rank, int wheat,
                                  int winCriteria, int populationGoal, int requests, int invasions)
{
    return {first,
            last,
            size,
            {"map size", mapSize, FieldType::Int32},
            {"climate", climate, FieldType::UInt8},
            {"start year", startYear, FieldType::Int16},
            {"initial funds", initialFunds, FieldType::Int32},
            {"brief description", brief, FieldType::Text, 64},
            {"rank", rank, FieldType::Int16},
            {"Rome supplies wheat", wheat, FieldType::Int32},
            {"rating goals", winCriteria, FieldType::Int32, 4},
            {"rating goals apply", winCriteria + 16, FieldType::UInt8, 4},
            {"time limit", winCriteria + 20, FieldType::Int32, 2},
            {"survival time", winCriteria + 28, FieldType::Int32, 2},
            {"population goal", populationGoal, FieldType::Int32, 2},
            {"request resources", requests, FieldType::Int16, requests ? 20 : 0},
            {"invasion types", invasions, FieldType::Int16, invasions ? 20 : 0}};
}

// From version 10 the block starts with an i32 of its own size, which moves the
// start year to 4; the requests go to a piece of their own, and from version 16
// the invasions too.
constexpr std::array<ScenarioBlockLayout, 11> layouts = {{
    // The game's own block, as scenariolayout.h gives it.
    {1, 1, ScenarioBlock::size, ScenarioBlock::mapSize, ScenarioBlock::climate,
     ScenarioBlock::startYear, ScenarioBlock::initialFunds, ScenarioBlock::briefDescription,
     ScenarioBlock::rank, ScenarioBlock::romeSuppliesWheat, ScenarioBlock::ratingGoals,
     ScenarioBlock::ratingGoalsApply, ScenarioBlock::timeLimit, ScenarioBlock::survivalTime,
     ScenarioBlock::populationGoal, ScenarioBlock::requestResources, ScenarioBlock::invasionTypes},
    row(2, 2, 1830, 388, 1764, 0, 376, 404, 1014, 1528, 1632, 1632 + 44, 54, 214),
    row(3, 9, 1838, 388, 1772, 0, 376, 404, 1014, 1536, 1640, 1640 + 44, 54, 214),
    row(10, 11, 1562, 232, 1496, 4, 220, 248, 838, 1260, 1364, 1364 + 44, 0, 58),
    row(12, 12, 1566, 232, 1496, 4, 220, 248, 838, 1260, 1364, 1364 + 44, 0, 58),
    row(13, 13, 2466, 232, 1496, 4, 220, 248, 838, 1260, 1364, 1364 + 44, 0, 58),
    row(14, 15, 2716, 232, 1496, 4, 220, 248, 838, 1260, 1364, 1364 + 44, 0, 58),
    row(16, 16, 1196, 32, 876, 4, 20, 48, 638, 740, 744, 744 + 44, 0, 0),
    row(17, 17, 1200, 32, 876, 4, 20, 48, 638, 740, 744, 744 + 44, 0, 0),
    row(18, 19, 1212, 32, 876, 4, 20, 48, 638, 740, 744, 744 + 44, 0, 0),
    row(20, 26, 1215, 32, 879, 4, 20, 48, 640, 742, 746, 746 + 45, 0, 0),
}};

} // namespace

const ScenarioBlockLayout *scenarioBlockLayout(std::int32_t scenarioVersion)
{
    for (const ScenarioBlockLayout &layout : layouts)
        if (scenarioVersion >= layout.firstVersion && scenarioVersion <= layout.lastVersion)
            return &layout;
    return nullptr;
}
