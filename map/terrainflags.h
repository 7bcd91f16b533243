#ifndef ORVINDEL_MAP_TERRAINFLAGS_H
#define ORVINDEL_MAP_TERRAINFLAGS_H

#include <cstdint>

// The bits of a terrain grid cell, as the game stores them. A tile may carry
// several: a building on a hill has both `building` and `elevation`.
namespace Terrain {
constexpr std::uint16_t tree = 1;
constexpr std::uint16_t rock = 2;
constexpr std::uint16_t water = 4;
constexpr std::uint16_t building = 8;
constexpr std::uint16_t shrub = 16;
constexpr std::uint16_t garden = 32;
constexpr std::uint16_t road = 64;
constexpr std::uint16_t aqueduct = 256;
constexpr std::uint16_t elevation = 512;
constexpr std::uint16_t ramp = 1024;
constexpr std::uint16_t meadow = 2048;
constexpr std::uint16_t rubble = 4096;
constexpr std::uint16_t wall = 16384;
// The cells outside the playable square hold exactly tree and water, a pair no
// real tile has; the minimap draws a cell of exactly this value black, whatever
// the other grids say.
constexpr std::uint16_t offMap = tree | water;
} // namespace Terrain

#endif
