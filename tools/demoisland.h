#ifndef ORVINDEL_TOOLS_DEMOISLAND_H
#define ORVINDEL_TOOLS_DEMOISLAND_H

#include "map/grid.h"
#include "map/terrainflags.h"

#include <QtGlobal>

#include <vector>

// The four values of one grid cell that the minimap reads, plus the number of the
// building that covers it (0 for none), which the saved game keeps in a grid of
// its own.
struct DemoTile
{
    quint16 graphic = 0;
    quint8 footprint = 0;
    quint16 terrain = Terrain::offMap;
    quint8 variant = 0;
    quint16 building = 0;
};

// A walker, animal, soldier or boat of the saved game, in local tile coordinates
// (counted from the corner of the playable square).
struct DemoFigure
{
    quint16 type;
    quint8 x;
    quint8 y;
};

// A small island with hills, a river, forests and meadows, a walled town with
// houses, temples, a forum, a fort, a reservoir and an aqueduct, and a native
// village beyond the river. The island is laid out on a 100 x 100 canvas centred
// in the playable square, so every map size from 100 to 162 shows the same island
// in more or less sea. A settled island is the same place some years later: every
// town block built up, a burnt-down lot, and people, animals, soldiers and
// invaders about. Everything comes from fixed seeds: the same arguments always
// give the same island.
class DemoIsland
{
public:
    static constexpr int gridSide = gameGridSide;
    static constexpr int canvasSide = 100;

    // A town radius that takes in the whole town.
    static constexpr int wholeTown = 1000;

    // mapSize from canvasSide to gridSide. A settled town with a smaller
    // townRadius is the same town earlier in its growth: only the houses within
    // that many tiles of the forum stand, the other lots are bare ground again.
    DemoIsland(int mapSize, bool settled, int townRadius = wholeTown);

    int mapSize() const { return size; }
    // Grid position of local tile (0, 0): the playable square is centred.
    int regionOffset() const { return (gridSide - size) / 2; }
    // Cell (x, y) of the 162 x 162 grids.
    const DemoTile &cell(int x, int y) const { return cells[std::size_t(y * gridSide + x)]; }
    const std::vector<DemoFigure> &figures() const { return people; }

private:
    int size;
    std::vector<DemoTile> cells;
    std::vector<DemoFigure> people;
};

#endif
