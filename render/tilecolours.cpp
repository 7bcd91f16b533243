#include "render/tilecolours.h"

#include "render/minimappalette.h"

namespace {

// Terrain flags that the colour rules test.
constexpr quint16 flagTree = 1;
constexpr quint16 flagRock = 2;
constexpr quint16 flagWater = 4;
constexpr quint16 flagBuilding = 8;
constexpr quint16 flagShrub = 16;
constexpr quint16 flagRoad = 64;
constexpr quint16 flagElevation = 512;
constexpr quint16 flagMeadow = 2048;
constexpr quint16 flagWall = 16384;

// The graphic id that marks a building tile drawn like bare terrain.
constexpr quint16 terrainLikeBuildingGraphic = 3177;

TileColours pair(const MinimapPalette &palette, int leftRow, int leftColumn, int rightRow,
                 int rightColumn)
{
    return {palette.colour(leftRow, leftColumn), palette.colour(rightRow, rightColumn)};
}

} // namespace

TileColours tileColours(const MinimapPalette &palette, quint16 terrain, quint16 graphic,
                        quint8 footprint, quint8 rightFootprint, quint8 lowerFootprint,
                        quint8 variant)
{
    if ((terrain & flagBuilding) && graphic != terrainLikeBuildingGraphic)
        return footprintTileColours(palette, graphic, footprint, rightFootprint, lowerFootprint);
    // Graphic ids 668 to 695 on a tile that is neither building nor road keep a
    // fixed pair of row 13.
    if (!(terrain & flagRoad) && graphic >= 668 && graphic <= 695)
        return pair(palette, 13, 0, 13, 1);
    return terrainTileColours(palette, terrain, variant);
}

// A footprint byte gives the tile's place inside its multi-tile object: bits 0 to
// 2 its column, bits 3 to 5 its row. Inside one object the tile to the right holds
// (F & 63) + 1 and the tile below (F & 63) + 8, so comparing with the neighbours
// tells whether the tile lies on the object's right or lower border. The whole
// value 64 stands for a single-tile object.
TileColours footprintTileColours(const MinimapPalette &palette, quint16 graphic, quint8 footprint,
                                 quint8 rightFootprint, quint8 lowerFootprint)
{
    const int f = footprint;
    const int r = rightFootprint;
    const int d = lowerFootprint;
    const bool rightInside = f >= 8 && r == (f & 63) + 1;

    if (graphic >= 2560 && graphic <= 2822) {
        if (f == 64)
            return pair(palette, 14, 0, 14, 1);
        const int left = ((f & 7) != 0 && (d & 63) >= f) ? 0 : 2;
        const int right = rightInside ? 1 : 3;
        return pair(palette, 14, left, 14, right);
    }

    if (graphic == 2863) {
        const int left = ((f & 7) == 0 || f >= 16) ? 1 : 0;
        const int right = (f < 8 || (f & 7) == 2) ? 1 : 0;
        return pair(palette, 13, left, 13, right);
    }

    if (f == 64)
        return pair(palette, 15, 0, 15, 1);
    const int left = ((f & 7) != 0 && d == (f & 63) + 8) ? 2 : 0;
    const int right = rightInside ? 3 : 1;
    return pair(palette, 15, left, 15, right);
}

TileColours terrainTileColours(const MinimapPalette &palette, quint16 terrain, quint8 variant)
{
    // Terrain flags of exactly 5 (tree and water at once) show as black.
    if (terrain == 5)
        return pair(palette, 0, 0, 0, 0);
    const int v4 = variant & 3;
    if (terrain & (flagTree | flagShrub))
        return pair(palette, 3, v4, 4, v4);
    if (terrain & (flagRock | flagElevation))
        return pair(palette, 5, v4, 6, v4);
    if (terrain & flagWater)
        return pair(palette, 7, v4, 8, v4);
    // Roads come before meadow although their rows come after.
    if (terrain & flagRoad)
        return pair(palette, 11, 0, 11, 1);
    if (terrain & flagMeadow)
        return pair(palette, 9, v4, 10, v4);
    if (terrain & flagWall)
        return pair(palette, 12, 0, 12, 1);
    const int v8 = variant & 7;
    return pair(palette, 1, v8, 2, v8);
}
