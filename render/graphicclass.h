#ifndef ORVINDEL_RENDER_GRAPHICCLASS_H
#define ORVINDEL_RENDER_GRAPHICCLASS_H

#include <cstddef>
#include <cstdint>

// The colour rules look at a tile's graphic id only to tell four cases apart: a
// house, the reservoir, the fort ground drawn like terrain, and the fixed pair
// of row 13 for an aqueduct outside any building. The open engines' newer files
// keep no graphic grid of the game's numbering, so the case is worked out again
// from the terrain flags and the building on the tile; each case is given as
// one graphic id of its range, which the colour rules then read unchanged.
namespace GraphicClass {
constexpr std::uint16_t house = 2560;      // row 14: houses and occupied vacant lots
constexpr std::uint16_t reservoir = 2863;  // row 13, by footprint
constexpr std::uint16_t fortGround = 3177; // drawn by the terrain rule
constexpr std::uint16_t aqueduct = 680;    // the fixed pair of row 13
constexpr std::uint16_t other = 0;         // row 15 on a building, the terrain rule elsewhere
} // namespace GraphicClass

// A saved game's building list as it lies in memory: `count` records of
// `recordSize` bytes, indexed by the building grid's values.
struct BuildingRecords
{
    const unsigned char *records = nullptr;
    std::size_t count = 0;
    std::size_t recordSize = 0;
};

// The fields the class reads from a building record, and the record size that
// holds them all.
namespace BuildingRecord {
constexpr std::size_t state = 0;       // u8; 0 marks an unused record
constexpr std::size_t type = 10;       // i16, the building type
constexpr std::size_t population = 22; // i16, the people living in a house
constexpr std::size_t fieldsEnd = 24;  // the smallest record that holds the three
} // namespace BuildingRecord

// The case of a saved game's tile from its terrain flags (only the low 16 bits
// count), the building grid's value and the building list. A building id past
// the list, at an unused record, or in a list whose records are too small for
// the fields gives "other".
std::uint16_t savedGameGraphicClass(std::uint32_t terrain, std::uint32_t buildingId,
                                    const BuildingRecords &buildings);

// The case of a scenario's tile, which has no building list: a building is
// "other", an aqueduct outside a building takes the fixed pair.
std::uint16_t scenarioGraphicClass(std::uint32_t terrain);

#endif
