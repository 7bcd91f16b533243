#ifndef ORVINDEL_GAMEFILE_NEWERSAVEDGAME_H
#define ORVINDEL_GAMEFILE_NEWERSAVEDGAME_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A saved game in the open Caesar 3 engines' newer format, file versions 0x67 to
// 0xbd: a run of pieces, each directly after the one before, up to the scenario
// block and the requests after it. Which pieces there are, how large and how
// stored (plainly, as a chunk of DCL data up to 0x88 and of zlib data from 0x89,
// or as a dynamic piece that states its own size) follows the file version and
// the resource version; newerSavedGamePieces lists them. The walk reads the
// whole file from memory and bounds every number it takes from it.

namespace NewerSavedGame {

constexpr std::int32_t firstVersion = 0x67;
constexpr std::int32_t lastVersion = 0xbd;
// The largest piece taken into memory; a size field above it is damage.
constexpr std::int32_t largestPiece = 64 * 1024 * 1024;

enum class Storage
{
    Plain,        // exactly `size` bytes
    Chunk,        // an i32 length L, then L compressed bytes that decode to `size`
    DynamicPlain, // an i32 size S (0: absent), then S bytes
    DynamicChunk, // an i32 size S (0: absent), then a chunk that decodes to S bytes
};

// What the walk takes from a piece; the others are stepped over undecoded.
enum class Use
{
    None,
    Footprint,     // the edge grid, 8 bits a cell
    BuildingIds,   // the building on each tile, 16 or 32 bits a cell
    Terrain,       // the terrain flags, 16 or 32 bits a cell
    Variant,       // the random grid, 8 bits a cell
    Figures,       // the figure records
    Buildings,     // the building records
    CityData,      // facts: tax rate, treasury, population, ratings
    PlayerName,    // facts: the governor
    GameTime,      // facts: the date
    ScenarioBlock, // the map size and the climate, and the scenario's facts
    Requests,      // facts: the requests from Rome, from 0x95
};

struct Piece
{
    const char *name; // failure reasons name the piece by it
    Storage storage;
    std::int32_t size; // Plain and Chunk: the bytes once decoded
    Use use;
    int cellBytes; // a grid's bytes per cell, 0 for a piece that is no grid
};

// The pieces after the header, in file order, of a file of this version whose
// resource version counts `resources` resources and `foods` food resources.
std::vector<Piece> newerSavedGamePieces(std::int32_t version, int resources, int foods);

// The resource and food counts of a resource version (0 to 5), false for any other.
bool resourceCounts(std::int32_t resourceVersion, int *resources, int *foods);

// The size of the scenario block in a saved game of the file version.
std::int32_t scenarioBlockSize(std::int32_t version);

// One figure as the overlay draws it: the type as 16 bits (the type byte and the
// one after it), and its tile in map coordinates.
struct Figure
{
    std::uint16_t type = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
};

// The city's facts as the file holds them; texts stay bytes.
struct City
{
    std::string playerName; // up to its first NUL
    std::int32_t year = 0;
    std::int32_t month = 0; // 0 to 11, as stored
    std::int32_t day = 0;
    std::int32_t taxRate = 0;
    std::int32_t treasury = 0;
    std::int32_t population = 0;
    std::int32_t ratings[4] = {0, 0, 0, 0}; // culture, prosperity, peace, favour
};

struct Contents
{
    std::int32_t fileVersion = 0;
    std::int32_t scenarioVersion = 0; // the layout of the block
    std::int32_t resourceVersion = 0; // 0 when the file states none
    bool resourceVersionStated = false;
    // 162 x 162 cells each, row by row; terrain cut to its low 16 bits.
    std::vector<std::uint8_t> footprint;
    std::vector<std::uint16_t> terrain;
    std::vector<std::uint8_t> variant;
    std::vector<std::uint32_t> buildingIds;
    // The building records as they lie, `buildingRecordSize` bytes each.
    std::vector<unsigned char> buildings;
    std::size_t buildingRecordSize = 0;
    std::vector<Figure> figures; // every record of the list
    std::int32_t mapSize = 0;
    std::uint8_t climate = 0;
    // With facts: the whole scenario block, the requests in use when the file
    // keeps them in their piece, and the city; factsError says why any could
    // not be read, and the minimap stands all the same.
    std::vector<unsigned char> scenarioBlock;
    std::optional<int> requests;
    bool hasCity = false;
    City city;
    std::string factsError;
};

// Reads the saved game in `data`. Returns false with the reason in *why ("terrain
// grid: the file ends early") when the minimap cannot be had. `facts` asks for
// the facts too. `stop`, when set, is asked between pieces and ends the walk,
// failing with "PIECE: the load was cancelled", when it says so.
bool readNewerSavedGame(const unsigned char *data, std::size_t size, bool facts, Contents *contents,
                        std::string *why, const std::function<bool()> &stop = {});

} // namespace NewerSavedGame

#endif
