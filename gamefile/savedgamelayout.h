#ifndef ORVINDEL_GAMEFILE_SAVEDGAMELAYOUT_H
#define ORVINDEL_GAMEFILE_SAVEDGAMELAYOUT_H

#include "gamefile/field.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

// A Caesar 3 saved game is a sequence of 82 items, each starting where the one
// before ends, so that after the first two no item has a fixed offset. This
// table is the one description of that sequence: the reader walks it, its
// failure reasons name its items, and the tests, the benchmark and the fuzzers
// find the items of a file with it.

// How an item is stored.
enum class ItemStorage
{
    Plain, // `size` bytes as they are
    Chunk, // a compressed chunk: a signed 32-bit length L, then L bytes of DCL
           // implode data that decode to `size` bytes
};

// What the minimap walk does with an item; every other item is stepped over.
enum class MinimapUse
{
    None,          // skipped without being looked at (chunks are not decoded)
    GraphicGrid,   // 162 x 162 graphic ids of 16 bits
    FootprintGrid, // 162 x 162 footprint bytes
    TerrainGrid,   // 162 x 162 terrain flags of 16 bits
    VariantGrid,   // 162 x 162 variant bytes
    FigureList,    // 1000 figure records of 128 bytes
    ScenarioBlock, // the map size and the climate, fields of the scenario block;
                   // the walk ends with the climate byte
};

// What the facts of a file take from an item, beside the minimap.
enum class FactsUse
{
    None,
    CityData,     // the city's state, a chunk: population, treasury, tax, ratings
    PlayerName,   // the governor's name
    GameTime,     // the game's date, the second of the nine items 27 to 35
    ScenarioName, // the map's name, or "map9"-like for a campaign mission
};

// What the graphic class worked out from the buildings takes from an item, when
// a caller draws with it instead of the stored graphic grid.
enum class GraphicClassUse
{
    None,
    BuildingGrid, // 162 x 162 building ids of 16 bits, indexes into the building list
    BuildingList, // 2000 building records of 128 bytes
};

struct SavedGameItem
{
    int number;                      // 1 to 82, in file order
    const char *name;                // in the game's words; failure reasons name the item by it
    int size;                        // plain: bytes in the file; chunk: bytes once decoded
    ItemStorage storage;             // plain or compressed
    MinimapUse use;                  // what the minimap takes from it
    FactsUse facts = FactsUse::None; // what the facts take from it
    // A length field of 0 or less means the item's `size` bytes follow plainly.
    // Only the figure routes are read this way by the minimap walk.
    bool nonPositiveLengthIsPlain = false;
    // What the derived graphic class takes from it; read only when asked.
    GraphicClassUse graphicClass = GraphicClassUse::None;
};

// The size of a building record in the game's own saved games.
constexpr int buildingRecordSize = 128;

// A chunk whose length field holds this value is stored plainly: exactly its
// decoded size in bytes follows the length field. The game writes it when
// compressing does not pay off.
constexpr std::int32_t plainChunkLength = std::numeric_limits<std::int32_t>::min(); // 0x80000000

// The fields of the items that the facts read.
namespace CityData {
constexpr Field taxRate{"tax rate", 18076, FieldType::Int32};  // percent
constexpr Field treasury{"treasury", 18080, FieldType::Int32}; // denarii; negative: debt
constexpr Field population{"population", 18104, FieldType::Int32};
// Culture, prosperity, peace and favour, 0 to 100.
constexpr Field ratings{"ratings", 34844, FieldType::Int32, 4};
} // namespace CityData

namespace PlayerName {
constexpr Field name{"player name", 32, FieldType::Text, 32}; // after 32 bytes not used
} // namespace PlayerName

namespace GameTime {
constexpr Field tick{"tick", 0, FieldType::Int32};
constexpr Field day{"day", 4, FieldType::Int32};     // the game's own day within the month
constexpr Field month{"month", 8, FieldType::Int32}; // 0 (January) to 11
constexpr Field year{"year", 12, FieldType::Int32};  // negative: BC
// A day count follows at 16; it is not reliable and not read.
} // namespace GameTime

namespace ScenarioName {
constexpr Field name{"scenario name", 0, FieldType::Text, 65};
} // namespace ScenarioName

constexpr int savedGameItemCount = 82;
extern const std::array<SavedGameItem, savedGameItemCount> savedGameLayout;

// Item `number` (1 to 82) of the table.
const SavedGameItem &savedGameItem(int number);

// Where one item lies in the bytes of a saved game.
struct SavedGameItemSpan
{
    int number = 0;          // the item's number, 1 to 82
    std::int64_t offset = 0; // where its data starts (for a chunk, after the length field)
    std::int64_t length = 0; // bytes of data in the file (for a chunk, its L)
    bool compressed = false; // the data is a DCL implode stream
};

// The items of a saved game in file order, found by walking the table over the
// file's bytes without decoding anything. Stops at the first item that does not
// lie whole inside the file or whose length field is negative; *complete says
// whether all 82 items were found (bytes after the last are not looked at).
std::vector<SavedGameItemSpan> savedGameItemSpans(const std::vector<unsigned char> &file,
                                                  bool *complete = nullptr);

#endif
