#ifndef ORVINDEL_GAMEFILE_SCENARIOLAYOUT_H
#define ORVINDEL_GAMEFILE_SCENARIOLAYOUT_H

#include "gamefile/field.h"
#include "gamefile/savedgamelayout.h"

#include <array>
#include <cstdint>

// The scenario block: 1720 bytes that every game file carries, at a fixed offset
// in a scenario and as item 41 of a saved game. Each field is one line here, at
// its offset from the start of the block; numbers are little-endian.

using ScenarioField = Field;

namespace ScenarioBlock {
constexpr int size = 1720;

constexpr ScenarioField startYear{"start year", 0, FieldType::Int16}; // negative: BC
// Requests from Rome: the year counted from the start year, the resource (an
// entry with resource 0 is unused) and the amount.
constexpr ScenarioField requestYears{"request years", 14, FieldType::Int16, 20};
constexpr ScenarioField requestResources{"request resources", 54, FieldType::Int16, 20};
constexpr ScenarioField requestAmounts{"request amounts", 94, FieldType::Int16, 20};
// Invasions: the year from the start year, the type (0 unused) and the size.
constexpr ScenarioField invasionYears{"invasion years", 174, FieldType::Int16, 20};
constexpr ScenarioField invasionTypes{"invasion types", 214, FieldType::Int16, 20};
constexpr ScenarioField invasionSizes{"invasion sizes", 254, FieldType::Int16, 20};
constexpr ScenarioField initialFunds{"initial funds", 376, FieldType::Int32};
// The map's width N, the side of the playable square: the minimap's map size.
constexpr ScenarioField mapSize{"map size", 388, FieldType::Int32};
constexpr ScenarioField mapHeight{"map height", 392, FieldType::Int32};
constexpr ScenarioField briefDescription{"brief description", 404, FieldType::Text, 64};
constexpr ScenarioField rank{"rank", 1014, FieldType::Int16}; // 0 Citizen to 10 Caesar
constexpr ScenarioField romeSuppliesWheat{"Rome supplies wheat", 1468, FieldType::Int32};
// Win criteria: the culture, prosperity, peace and favour goals, and whether
// each applies (non-zero: yes).
constexpr ScenarioField ratingGoals{"rating goals", 1572, FieldType::Int32, 4};
constexpr ScenarioField ratingGoalsApply{"rating goals apply", 1588, FieldType::UInt8, 4};
// Each of these is a pair: whether it applies (non-zero: yes), then its value.
constexpr ScenarioField timeLimit{"time limit", 1592, FieldType::Int32, 2};
constexpr ScenarioField survivalTime{"survival time", 1600, FieldType::Int32, 2};
constexpr ScenarioField populationGoal{"population goal", 1616, FieldType::Int32, 2};
// 0, 1 or 2 chooses the minimap's colour table.
constexpr ScenarioField climate{"climate", 1704, FieldType::UInt8};
} // namespace ScenarioBlock

// A scenario file: every item at a fixed offset, nothing compressed. Bytes not
// listed are not read.
struct ScenarioFileItem
{
    const char *name;    // failure reasons name the item by it
    std::int64_t offset; // from the start of the file
    int size;            // bytes
    MinimapUse use;
};

constexpr std::array<ScenarioFileItem, 6> scenarioFileLayout = {{
    {"graphic grid", 0, 52488, MinimapUse::GraphicGrid},
    {"footprint grid", 52488, 26244, MinimapUse::FootprintGrid},
    {"terrain grid", 78732, 52488, MinimapUse::TerrainGrid},
    {"skipped bytes after the terrain grid", 131220, 26244, MinimapUse::None},
    {"variant grid", 157464, 26244, MinimapUse::VariantGrid},
    {"scenario block", 209968, ScenarioBlock::size, MinimapUse::ScenarioBlock},
}};

#endif
