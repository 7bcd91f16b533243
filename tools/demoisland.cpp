#include "tools/demoisland.h"

#include "tools/prng.h"

#include <algorithm>
#include <functional>

namespace {

constexpr int side = DemoIsland::canvasSide;

// Graphic ids the tiles are given. Only a few ranges change a tile's colour on the
// minimap (houses, the reservoir, aqueducts and the one id that shows the ground
// beneath a building); the others only make the grids look like the game's own.
namespace Graphic {
constexpr quint16 houseFirst = 2560; // houses, smallest to largest
constexpr quint16 houseLast = 2822;
constexpr quint16 reservoir = 2863;
constexpr quint16 aqueductFirst = 668; // aqueduct pieces
constexpr quint16 aqueductLast = 695;
constexpr quint16 bridge = 3177; // a road deck over water: the water stays visible
constexpr quint16 nativeHut = 2830;
constexpr quint16 nativeCentre = 2832;
constexpr quint16 nativeField = 2833;
constexpr quint16 temple = 2910;
constexpr quint16 market = 2920;
constexpr quint16 granary = 2930;
constexpr quint16 warehouse = 2940;
constexpr quint16 prefecture = 2950;
constexpr quint16 fountain = 2955;
constexpr quint16 fort = 2960;
constexpr quint16 forum = 2970;
constexpr quint16 theatre = 2980;
constexpr quint16 baths = 2990;
} // namespace Graphic

// The town's street grid on the canvas: streets run along these columns and rows,
// and the blocks lie between them.
constexpr int streetColumns[] = {52, 58, 64, 71, 77};
constexpr int streetRows[] = {42, 49, 56, 63, 70};
constexpr int westWall = 50;
constexpr int eastWall = 79;
constexpr int northWall = 40;
constexpr int southWall = 72;
constexpr int aqueductColumn = 67;

// A block of building lots between four streets, in canvas coordinates.
struct Block
{
    int left, top, right, bottom; // inclusive bounds
};

struct Point
{
    int u, v;
};

// Lays out the island on the canvas, step by step, each step on the result of the
// ones before.
class Painter
{
public:
    Painter(bool settled, int townRadius);

    const DemoTile &tile(int u, int v) const { return canvas[std::size_t(v * side + u)]; }
    const std::vector<DemoFigure> &figures() const { return people; }

private:
    DemoTile &at(int u, int v) { return canvas[std::size_t(v * side + u)]; }
    static bool inside(int u, int v) { return u >= 0 && v >= 0 && u < side && v < side; }
    bool is(int u, int v, quint16 flags) const
    {
        return inside(u, v) && (tile(u, v).terrain & flags) != 0;
    }
    bool nextToWater(int u, int v) const;

    void shapeLand();
    void raiseHills();
    void growPlants();
    void carveRiver();
    void layTown();
    void buildTownBlocks();
    void buildVillage();
    void populate();
    void clearLotsBeyond(int radius);

    void setGround(int u, int v, quint16 terrain);
    void setRoad(int u, int v);
    bool lotFree(int u, int v, int w) const;
    void place(int u, int v, int w, quint16 graphic);
    void placeHouse(int u, int v, int w);
    void addFigures(quint16 type, int count, const std::function<bool(int, int)> &where);

    bool settled;
    std::vector<DemoTile> canvas;
    std::vector<DemoFigure> people;
    Prng graphics; // graphic ids of plain ground, for a natural mix of tiles
    Prng town;     // which lots are built and with what
    Prng crowd;    // where the figures stand
    quint16 nextBuilding = 1;
    bool firstSmallHouse = true;
    bool firstLargeHouse = true;
    std::vector<Block> houses; // every house's lot
};

Painter::Painter(bool isSettled, int townRadius)
    : settled(isSettled), canvas(std::size_t(side * side)), graphics(0x6a09e667f3bcc908ull),
      town(0xbb67ae8584caa73bull), crowd(0xe9b5dba53956c25bull)
{
    shapeLand();
    raiseHills();
    growPlants();
    carveRiver();
    layTown();
    buildTownBlocks();
    buildVillage();
    if (settled)
        populate();
    if (townRadius < DemoIsland::wholeTown)
        clearLotsBeyond(townRadius);
}

bool Painter::nextToWater(int u, int v) const
{
    for (int dv = -1; dv <= 1; ++dv)
        for (int du = -1; du <= 1; ++du)
            if (is(u + du, v + dv, Terrain::water) && !is(u + du, v + dv, Terrain::building))
                return true;
    return false;
}

// Plain ground of a kind, with a graphic id from that kind's range. Every ground
// tile is an object of its own, which the footprint byte 64 says.
void Painter::setGround(int u, int v, quint16 terrain)
{
    DemoTile &t = at(u, v);
    t.terrain = terrain;
    t.footprint = 64;
    t.building = 0;
    if (terrain & Terrain::water)
        t.graphic = quint16(364 + graphics.below(16));
    else if (terrain & Terrain::rock)
        t.graphic = quint16(534 + graphics.below(24));
    else if (terrain & Terrain::tree)
        t.graphic = quint16(274 + graphics.below(31));
    else if (terrain & Terrain::shrub)
        t.graphic = quint16(254 + graphics.below(8));
    else if (terrain & Terrain::ramp)
        t.graphic = quint16(845 + graphics.below(4));
    else if (terrain & Terrain::elevation)
        t.graphic = quint16(201 + graphics.below(36));
    else if (terrain & Terrain::meadow)
        t.graphic = quint16(262 + graphics.below(12));
    else if (terrain & Terrain::wall)
        t.graphic = quint16(3110 + graphics.below(8));
    else if (terrain & Terrain::garden)
        t.graphic = quint16(3120 + graphics.below(4));
    else if (terrain & Terrain::rubble)
        t.graphic = quint16(3130 + graphics.below(4));
    else
        t.graphic = quint16(306 + graphics.below(64));
}

// A road keeps the meadow it runs over, as the game does.
void Painter::setRoad(int u, int v)
{
    const quint16 under = at(u, v).terrain & (Terrain::meadow | Terrain::aqueduct);
    setGround(u, v, quint16(Terrain::road | under));
    at(u, v).graphic = quint16(640 + graphics.below(16));
}

// The island: a rounded shape with a ragged coast, sea all round.
void Painter::shapeLand()
{
    const ValueNoise coarse(0x3c6ef372fe94f82bull, 12);
    const ValueNoise fine(0xa54ff53a5f1d36f1ull, 5);
    for (int v = 0; v < side; ++v)
        for (int u = 0; u < side; ++u) {
            const int du = u - 52, dv = v - 52;
            int height = 1000 - (du * du + dv * dv) * 1000 / (41 * 41);
            height += (coarse.at(u, v) - 128) * 3 + (fine.at(u, v) - 128);
            const bool townGround = u >= 46 && u <= 80 && v >= 30 && v <= 74;
            const bool border = u < 4 || v < 4 || u >= side - 4 || v >= side - 4;
            setGround(u, v, (height > 0 || townGround) && !border ? 0 : Terrain::water);
        }
    // No lone specks: a tile with at most one neighbour of its kind takes the
    // kind of its surroundings.
    for (int v = 1; v < side - 1; ++v)
        for (int u = 1; u < side - 1; ++u) {
            const bool wet = is(u, v, Terrain::water);
            int alike = 0;
            for (const Point &n :
                 {Point{u - 1, v}, Point{u + 1, v}, Point{u, v - 1}, Point{u, v + 1}})
                alike += is(n.u, n.v, Terrain::water) == wet ? 1 : 0;
            if (alike <= 1)
                setGround(u, v, wet ? 0 : Terrain::water);
        }
}

// Hills in the north-west, with rocky tops, ramps up their sides, and a few rock
// outcrops elsewhere.
void Painter::raiseHills()
{
    const ValueNoise lumps(0x510e527fade682d1ull, 6);
    const ValueNoise outcrops(0x9b05688c2b3e6c1full, 4);
    for (int v = 0; v < side; ++v)
        for (int u = 0; u < side; ++u) {
            if (is(u, v, Terrain::water) || nextToWater(u, v))
                continue;
            const int du = u - 28, dv = v - 30;
            const int hill =
                1000 - (du * du + dv * dv) * 1000 / (15 * 15) + (lumps.at(u, v) - 128) * 3;
            if (hill > 760 && lumps.at(u + 50, v + 50) > 110)
                setGround(u, v, Terrain::rock | Terrain::elevation);
            else if (hill > 250)
                setGround(u, v, Terrain::elevation);
            else if (outcrops.at(u, v) > 222 && u < 46)
                setGround(u, v, Terrain::rock);
        }
    // Ramps where a hillside meets the plain.
    Prng ramps(0x1f83d9abfb41bd6bull);
    for (int v = 1; v < side - 1; ++v)
        for (int u = 1; u < side - 1; ++u) {
            if (tile(u, v).terrain != Terrain::elevation || tile(u, v + 1).terrain != 0)
                continue;
            if (ramps.below(100) < 14) {
                setGround(u, v, Terrain::ramp | Terrain::elevation);
                setGround(u, v + 1, Terrain::ramp);
            }
        }
}

// Forests edged with shrubs, and meadows in the lowlands.
void Painter::growPlants()
{
    const ValueNoise forest(0x5be0cd19137e2179ull, 8);
    const ValueNoise grass(0xcbbb9d5dc1059ed8ull, 10);
    Prng lone(0x923f82a4af194f9bull); // single trees and shrubs in the open
    for (int v = 0; v < side; ++v)
        for (int u = 0; u < side; ++u) {
            const quint16 t = tile(u, v).terrain;
            if (t != 0 && t != Terrain::elevation)
                continue;
            const int f = forest.at(u, v);
            const int m = grass.at(u, v);
            if (f > 166 || lone.below(100) < 3)
                setGround(u, v, quint16(t | Terrain::tree));
            else if (f > 156 || lone.below(100) < 2)
                setGround(u, v, quint16(t | Terrain::shrub));
            else if (m > 140)
                setGround(u, v, quint16(t | Terrain::meadow));
        }
}

// A river from the hills south to the sea, with meadows on its banks.
void Painter::carveRiver()
{
    Prng bends(0x629a292a367cd507ull);
    int u = 38;
    for (int v = 34; v < side; ++v) {
        if (v > 40 && is(u, v, Terrain::water) && is(u + 1, v, Terrain::water) &&
            tile(u, v).terrain == Terrain::water)
            break;
        const int step = bends.below(5);
        if (step == 0 && u > 35)
            --u;
        else if (step == 4 && u < 44)
            ++u;
        for (int w = 0; w < 2; ++w)
            setGround(u + w, v, Terrain::water);
        for (int w : {-1, 2})
            if (inside(u + w, v) && (tile(u + w, v).terrain & ~Terrain::elevation) == 0 &&
                bends.below(100) < 70)
                setGround(u + w, v, Terrain::meadow);
    }
}

// Walls, gates, streets, roads out of town, the reservoir with its aqueduct and the
// bridge where the west road crosses the river.
void Painter::layTown()
{
    // Level the ground; meadow may stay under the town. A wall runs all round,
    // with a strip of gardens inside it.
    for (int v = northWall; v <= southWall; ++v)
        for (int u = westWall; u <= eastWall; ++u) {
            const bool onWall = u == westWall || u == eastWall || v == northWall || v == southWall;
            const bool inGardens =
                u == westWall + 1 || u == eastWall - 1 || v == northWall + 1 || v == southWall - 1;
            setGround(u, v,
                      onWall      ? Terrain::wall
                      : inGardens ? Terrain::garden
                                  : quint16(tile(u, v).terrain & Terrain::meadow));
        }

    // The aqueduct runs from the reservoir north of the wall down into the town; it
    // crosses the wall and the first street.
    for (int v = 36; v <= streetRows[1] - 2; ++v) {
        const quint16 under = tile(aqueductColumn, v).terrain & (Terrain::wall | Terrain::meadow);
        setGround(aqueductColumn, v, quint16(Terrain::aqueduct | under));
        at(aqueductColumn, v).graphic = quint16(Graphic::aqueductFirst + 2 + (v & 1));
    }
    at(aqueductColumn, 36).graphic = Graphic::aqueductFirst;
    at(aqueductColumn, northWall).graphic = Graphic::aqueductFirst + 12;

    for (int column : streetColumns)
        for (int v = streetRows[0]; v <= streetRows[4]; ++v)
            setRoad(column, v);
    for (int row : streetRows)
        for (int u = streetColumns[0]; u <= streetColumns[4]; ++u)
            setRoad(u, row);
    at(aqueductColumn, streetRows[0]).graphic = Graphic::aqueductLast;

    // Gates: the west road leaves through the west wall, the north road through the
    // north wall and the south road through the south wall, down to the shore.
    for (int u = 18; u <= westWall + 1; ++u) {
        if (is(u, streetRows[2], Terrain::water)) {
            setGround(u, streetRows[2], Terrain::water | Terrain::building);
            at(u, streetRows[2]).graphic = Graphic::bridge;
        } else {
            setRoad(u, streetRows[2]);
        }
    }
    for (int v = 33; v <= northWall + 1; ++v)
        setRoad(streetColumns[2], v);
    for (int v = streetRows[4]; v < side && !is(streetColumns[2], v, Terrain::water); ++v)
        setRoad(streetColumns[2], v);

    place(aqueductColumn - 1, 33, 3, Graphic::reservoir);
    place(aqueductColumn, streetRows[1] - 1, 1, Graphic::fountain);
}

bool Painter::lotFree(int u, int v, int w) const
{
    for (int dv = 0; dv < w; ++dv)
        for (int du = 0; du < w; ++du) {
            if (!inside(u + du, v + dv))
                return false;
            const quint16 t = tile(u + du, v + dv).terrain;
            if ((t & ~Terrain::meadow) != 0)
                return false;
        }
    return true;
}

// A building of w x w tiles with its top corner at (u, v). Its footprint bytes
// count the tile's column inside the building in bits 0 to 2 and its row in bits 3
// to 5; the tile at column 0 of the last row, from which the game draws the
// building, also carries 64. A single tile thus has the byte 64.
void Painter::place(int u, int v, int w, quint16 graphic)
{
    const quint16 number = nextBuilding++;
    for (int dv = 0; dv < w; ++dv)
        for (int du = 0; du < w; ++du) {
            DemoTile &t = at(u + du, v + dv);
            t.terrain = quint16(Terrain::building | (t.terrain & Terrain::meadow));
            t.graphic = graphic;
            t.footprint = quint8(dv * 8 + du + (du == 0 && dv == w - 1 ? 64 : 0));
            t.building = number;
        }
}

// Houses grow in size and graphic id with their level; the smallest and the largest
// ids each stand somewhere.
void Painter::placeHouse(int u, int v, int w)
{
    quint16 graphic;
    if (w == 1) {
        graphic =
            firstSmallHouse ? Graphic::houseFirst : quint16(Graphic::houseFirst + town.below(60));
        firstSmallHouse = false;
    } else if (w == 2) {
        graphic = quint16(Graphic::houseFirst + 60 + town.below(120));
    } else {
        graphic =
            firstLargeHouse ? Graphic::houseLast : quint16(Graphic::houseLast - town.below(80));
        firstLargeHouse = false;
    }
    place(u, v, w, graphic);
    houses.push_back({u, v, u + w - 1, v + w - 1});
}

void Painter::buildTownBlocks()
{
    std::vector<Block> blocks;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            blocks.push_back({streetColumns[i] + 1, streetRows[j] + 1, streetColumns[i + 1] - 1,
                              streetRows[j + 1] - 1});

    // The public buildings come first, each at a fixed place.
    const Block &b = blocks[0];
    place(b.left, b.top, 3, Graphic::fort);
    place(b.left + 3, b.top, 1, Graphic::prefecture);
    place(blocks[5].left, blocks[5].top, 5, Graphic::forum);
    place(blocks[6].left, blocks[6].top, 2, Graphic::temple);
    place(blocks[6].left + 3, blocks[6].top, 2, Graphic::market);
    place(blocks[11].left, blocks[11].top, 3, Graphic::granary);
    place(blocks[15].left + 2, blocks[15].top + 3, 3, Graphic::warehouse);
    place(blocks[9].left, blocks[9].top, 2, Graphic::baths);
    place(blocks[9].left + 3, blocks[9].top, 2, Graphic::theatre);
    place(blocks[10].left + 5, blocks[10].top, 1, Graphic::fountain);
    place(blocks[3].left, blocks[3].bottom, 1, Graphic::prefecture);
    place(blocks[12].left, blocks[12].top, 1, Graphic::fountain);

    // Houses fill the rest. In the scenario only the blocks round the forum are
    // built; a settled town has houses on every free lot, and one lot burnt down.
    const int builtInScenario[] = {1, 4, 5, 6, 9, 10};
    for (int i = 0; i < int(blocks.size()); ++i) {
        const bool built =
            settled || std::find(std::begin(builtInScenario), std::end(builtInScenario), i) !=
                           std::end(builtInScenario);
        if (!built)
            continue;
        const Block &block = blocks[std::size_t(i)];
        for (int v = block.top; v <= block.bottom; ++v)
            for (int u = block.left; u <= block.right; ++u) {
                if (!lotFree(u, v, 1))
                    continue;
                const int roll = town.below(100);
                int w = roll < 18 ? 3 : roll < 55 ? 2 : 1;
                while (w > 1 &&
                       (!lotFree(u, v, w) || u + w - 1 > block.right || v + w - 1 > block.bottom))
                    --w;
                if (!settled && town.below(100) < 25)
                    continue;
                placeHouse(u, v, w);
            }
    }
    if (settled) {
        const Block &burnt = blocks[14];
        for (int v = burnt.top + 1; v <= burnt.top + 2; ++v)
            for (int u = burnt.left + 1; u <= burnt.left + 2; ++u)
                setGround(u, v, Terrain::rubble);
    }
}

// Takes the town back in time: houses whose lot lies wholly farther than radius
// tiles from the forum's centre, and the burnt lot, were not built yet. Runs
// after everything else, so the houses that stay are those of the whole town.
void Painter::clearLotsBeyond(int radius)
{
    const int centreU = streetColumns[1] + 3, centreV = streetRows[1] + 3;
    const auto beyond = [&](int u, int v) {
        return (u - centreU) * (u - centreU) + (v - centreV) * (v - centreV) > radius * radius;
    };
    for (const Block &lot : houses) {
        bool wholly = true;
        for (int v = lot.top; v <= lot.bottom; ++v)
            for (int u = lot.left; u <= lot.right; ++u)
                wholly = wholly && beyond(u, v);
        if (!wholly)
            continue;
        for (int v = lot.top; v <= lot.bottom; ++v)
            for (int u = lot.left; u <= lot.right; ++u)
                setGround(u, v, quint16(tile(u, v).terrain & Terrain::meadow));
    }
    for (int v = 0; v < side; ++v)
        for (int u = 0; u < side; ++u)
            if (is(u, v, Terrain::rubble) && beyond(u, v))
                setGround(u, v, 0);
}

// Huts and fields of the natives west of the river, round their meeting house.
void Painter::buildVillage()
{
    const int centreU = 24, centreV = 58;
    for (int v = centreV - 1; v <= centreV + 2; ++v)
        for (int u = centreU - 1; u <= centreU + 2; ++u)
            if (!is(u, v, Terrain::road))
                setGround(u, v, 0);
    place(centreU, centreV, 2, Graphic::nativeCentre);
    Prng village(0x71374491b5c0fbcfull);
    for (int v = centreV - 6; v <= centreV + 7; ++v)
        for (int u = centreU - 7; u <= centreU + 8; ++u) {
            if (!lotFree(u, v, 1) || is(u, v, Terrain::elevation))
                continue;
            const int roll = village.below(100);
            if (roll < 16)
                place(u, v, 1, quint16(Graphic::nativeHut + village.below(2)));
            else if (roll < 26)
                place(u, v, 1, Graphic::nativeField);
        }
}

// Picks up to count tiles that satisfy where, spread over the canvas, and puts a
// figure of the type on each.
void Painter::addFigures(quint16 type, int count, const std::function<bool(int, int)> &where)
{
    std::vector<Point> candidates;
    for (int v = 0; v < side; ++v)
        for (int u = 0; u < side; ++u)
            if (where(u, v))
                candidates.push_back({u, v});
    for (int i = 0; i < count && !candidates.empty(); ++i) {
        const std::size_t k = std::size_t(crowd.below(int(candidates.size())));
        people.push_back({type, quint8(candidates[k].u), quint8(candidates[k].v)});
        candidates.erase(candidates.begin() + std::ptrdiff_t(k));
    }
}

// Townsfolk on the streets, boats in the harbour, sheep on the meadows, wolves in
// the woods, the garrison by its fort and two bands of invaders on the shores. The
// minimap draws only the types 69, 11 to 13, 49, 57, 45 and 47; the others are
// there to be left out.
void Painter::populate()
{
    const auto inTown = [](int u, int v) {
        return u > westWall && u <= streetColumns[4] && v > northWall && v <= streetRows[4];
    };
    const quint16 townsfolk[] = {1, 4, 5, 7, 8, 10, 26, 27, 29, 33, 38, 40};
    for (quint16 type : townsfolk)
        addFigures(type, 5, [&](int u, int v) { return inTown(u, v) && is(u, v, Terrain::road); });
    addFigures(1, 4, [&](int u, int v) { return u < westWall && is(u, v, Terrain::road); });
    addFigures(25, 4, [&](int u, int v) {
        return tile(u, v).terrain == Terrain::water && v > 78 && u > 50 && u < 80;
    });
    addFigures(68, 8,
               [&](int u, int v) { return u < 40 && tile(u, v).terrain == Terrain::meadow; });
    addFigures(69, 6, [&](int u, int v) {
        return u < 40 && v < 50 && (tile(u, v).terrain & Terrain::tree);
    });
    const auto byFort = [&](int u, int v) {
        return u >= 51 && u <= 58 && v >= 41 && v <= 49 &&
               !is(u, v, Terrain::wall | Terrain::building);
    };
    addFigures(11, 4, byFort);
    addFigures(12, 3, byFort);
    addFigures(13, 6, byFort);
    const auto eastShore = [&](int u, int v) {
        return u > 78 && tile(u, v).terrain == 0 && nextToWater(u, v);
    };
    addFigures(49, 5, eastShore);
    addFigures(57, 4, eastShore);
    const auto northShore = [&](int u, int v) {
        return v < 30 && u > 40 && (tile(u, v).terrain & ~Terrain::meadow) == 0 &&
               nextToWater(u, v);
    };
    addFigures(45, 4, northShore);
    addFigures(47, 3, northShore);
}

} // namespace

DemoIsland::DemoIsland(int mapSize, bool settled, int townRadius)
    : size(std::clamp(mapSize, int(canvasSide), int(gridSide))),
      cells(std::size_t(gridSide * gridSide))
{
    // Every cell has a variant byte, inside the square or not, as in the game.
    Prng variants(0x428a2f98d728ae22ull);
    for (DemoTile &t : cells)
        t.variant = quint8(variants.below(256));

    Prng sea(0xd807aa98a3030242ull);
    const int s = regionOffset();
    for (int v = 0; v < size; ++v)
        for (int u = 0; u < size; ++u) {
            DemoTile &t = cells[std::size_t((v + s) * gridSide + u + s)];
            t.terrain = Terrain::water;
            t.graphic = quint16(364 + sea.below(16));
            t.footprint = 64;
        }

    const Painter painter(settled, townRadius);
    const int margin = (size - canvasSide) / 2;
    for (int v = 0; v < canvasSide; ++v)
        for (int u = 0; u < canvasSide; ++u) {
            DemoTile &t = cells[std::size_t((v + s + margin) * gridSide + u + s + margin)];
            const quint8 variant = t.variant;
            t = painter.tile(u, v);
            t.variant = variant;
        }

    // The four corner tiles of the square are marked like the cells beyond it.
    for (int v : {0, size - 1})
        for (int u : {0, size - 1}) {
            DemoTile &t = cells[std::size_t((v + s) * gridSide + u + s)];
            t.terrain = Terrain::offMap;
            t.graphic = 0;
            t.footprint = 0;
        }

    for (const DemoFigure &f : painter.figures())
        people.push_back({f.type, quint8(f.x + margin), quint8(f.y + margin)});
}
