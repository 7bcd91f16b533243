#include "render/graphicclass.h"

namespace {

// Terrain flags the class looks at; the open engines keep terrain in 32 bits,
// whose upper half the colour rules never test.
constexpr std::uint32_t buildingFlag = 8;
constexpr std::uint32_t aqueductFlag = 256;
constexpr std::uint32_t terrainMask = 0xFFFF;

// Building types, in the game's numbering.
constexpr int vacantLot = 10; // a small tent once people move in
constexpr int firstHouse = 11;
constexpr int lastHouse = 29; // up to the largest palace
constexpr int fortGround = 54;
constexpr int reservoir = 90;

int readInt16(const unsigned char *bytes)
{
    return std::int16_t(std::uint16_t(bytes[0] | (bytes[1] << 8)));
}

std::uint16_t buildingClass(std::uint32_t buildingId, const BuildingRecords &buildings)
{
    if (buildingId >= buildings.count || buildings.recordSize < BuildingRecord::fieldsEnd)
        return GraphicClass::other;
    const unsigned char *record =
        buildings.records + std::size_t(buildingId) * buildings.recordSize;
    if (record[BuildingRecord::state] == 0)
        return GraphicClass::other;
    const int type = readInt16(record + BuildingRecord::type);
    // A vacant lot counts as a house only once someone lives there.
    if (type == vacantLot)
        return readInt16(record + BuildingRecord::population) > 0 ? GraphicClass::house
                                                                  : GraphicClass::other;
    if (type >= firstHouse && type <= lastHouse)
        return GraphicClass::house;
    if (type == reservoir)
        return GraphicClass::reservoir;
    if (type == fortGround)
        return GraphicClass::fortGround;
    return GraphicClass::other;
}

} // namespace

std::uint16_t savedGameGraphicClass(std::uint32_t terrain, std::uint32_t buildingId,
                                    const BuildingRecords &buildings)
{
    terrain &= terrainMask;
    if (terrain & buildingFlag)
        return buildingClass(buildingId, buildings);
    return scenarioGraphicClass(terrain);
}

std::uint16_t scenarioGraphicClass(std::uint32_t terrain)
{
    terrain &= terrainMask;
    if (terrain & buildingFlag)
        return GraphicClass::other;
    return (terrain & aqueductFlag) ? GraphicClass::aqueduct : GraphicClass::other;
}
