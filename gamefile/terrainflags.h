#ifndef ORVINDEL_GAMEFILE_TERRAINFLAGS_H
#define ORVINDEL_GAMEFILE_TERRAINFLAGS_H

#include <QtGlobal>

// The bits of a terrain grid cell, as the game stores them. A tile may carry
// several: a building on a hill has both `building` and `elevation`.
namespace Terrain {
constexpr quint16 tree = 1;
constexpr quint16 rock = 2;
constexpr quint16 water = 4;
constexpr quint16 building = 8;
constexpr quint16 shrub = 16;
constexpr quint16 garden = 32;
constexpr quint16 road = 64;
constexpr quint16 aqueduct = 256;
constexpr quint16 elevation = 512;
constexpr quint16 ramp = 1024;
constexpr quint16 meadow = 2048;
constexpr quint16 rubble = 4096;
constexpr quint16 wall = 16384;
// The cells outside the playable square hold exactly tree and water, a pair no
// real tile has; the minimap draws a cell of exactly this value black, whatever
// the other grids say.
constexpr quint16 offMap = tree | water;
} // namespace Terrain

#endif
