#include "render/tilecolours.h"

#include "map/terrainflags.h"
#include "render/minimappalette.h"

namespace {

// The graphic id that marks a building tile drawn like bare terrain.
constexpr std::uint16_t terrainLikeBuildingGraphic = 3177;

TileCells cells(TileRule rule, int leftRow, int leftColumn, int rightRow, int rightColumn)
{
    return {rule, {leftRow, leftColumn}, {rightRow, rightColumn}};
}

TileColours coloursOf(const MinimapPalette &palette, const TileCells &tile)
{
    return {palette.colour(tile.left.row, tile.left.column),
            palette.colour(tile.right.row, tile.right.column)};
}

} // namespace

TileCells tileCells(std::uint16_t terrain, std::uint16_t graphic, std::uint8_t footprint,
                    std::uint8_t rightFootprint, std::uint8_t lowerFootprint, std::uint8_t variant)
{
    if ((terrain & Terrain::building) && graphic != terrainLikeBuildingGraphic)
        return footprintTileCells(graphic, footprint, rightFootprint, lowerFootprint);
    // Graphic ids 668 to 695 on a tile that is neither building nor road keep a
    // fixed pair of row 13.
    if (!(terrain & Terrain::road) && graphic >= 668 && graphic <= 695)
        return cells(TileRule::FixedRow13, 13, 0, 13, 1);
    return terrainTileCells(terrain, variant);
}

// A footprint byte gives the tile's place inside its multi-tile object: bits 0 to
// 2 its column, bits 3 to 5 its row. Inside one object the tile to the right holds
// (F & 63) + 1 and the tile below (F & 63) + 8, so comparing with the neighbours
// tells whether the tile lies on the object's right or lower border. The whole
// value 64 stands for a single-tile object.
TileCells footprintTileCells(std::uint16_t graphic, std::uint8_t footprint,
                             std::uint8_t rightFootprint, std::uint8_t lowerFootprint)
{
    const int f = footprint;
    const int r = rightFootprint;
    const int d = lowerFootprint;
    const bool rightInside = f >= 8 && r == (f & 63) + 1;

    if (graphic >= 2560 && graphic <= 2822) {
        if (f == 64)
            return cells(TileRule::Row14Single, 14, 0, 14, 1);
        const int left = ((f & 7) != 0 && (d & 63) >= f) ? 0 : 2;
        const int right = rightInside ? 1 : 3;
        return cells(TileRule::Row14, 14, left, 14, right);
    }

    if (graphic == 2863) {
        const int left = ((f & 7) == 0 || f >= 16) ? 1 : 0;
        const int right = (f < 8 || (f & 7) == 2) ? 1 : 0;
        return cells(TileRule::Row13, 13, left, 13, right);
    }

    if (f == 64)
        return cells(TileRule::Row15Single, 15, 0, 15, 1);
    const int left = ((f & 7) != 0 && d == (f & 63) + 8) ? 2 : 0;
    const int right = rightInside ? 3 : 1;
    return cells(TileRule::Row15, 15, left, 15, right);
}

TileCells terrainTileCells(std::uint16_t terrain, std::uint8_t variant)
{
    if (terrain == Terrain::offMap)
        return cells(TileRule::OffMap, 0, 0, 0, 0);
    const int v4 = variant & 3;
    if (terrain & (Terrain::tree | Terrain::shrub))
        return cells(TileRule::Trees, 3, v4, 4, v4);
    if (terrain & (Terrain::rock | Terrain::elevation))
        return cells(TileRule::Rocks, 5, v4, 6, v4);
    if (terrain & Terrain::water)
        return cells(TileRule::Water, 7, v4, 8, v4);
    // Roads come before meadow although their rows come after.
    if (terrain & Terrain::road)
        return cells(TileRule::Road, 11, 0, 11, 1);
    if (terrain & Terrain::meadow)
        return cells(TileRule::Meadow, 9, v4, 10, v4);
    if (terrain & Terrain::wall)
        return cells(TileRule::Wall, 12, 0, 12, 1);
    const int v8 = variant & 7;
    return cells(TileRule::Ground, 1, v8, 2, v8);
}

TileColours tileColours(const MinimapPalette &palette, std::uint16_t terrain, std::uint16_t graphic,
                        std::uint8_t footprint, std::uint8_t rightFootprint,
                        std::uint8_t lowerFootprint, std::uint8_t variant)
{
    return coloursOf(
        palette, tileCells(terrain, graphic, footprint, rightFootprint, lowerFootprint, variant));
}

TileColours footprintTileColours(const MinimapPalette &palette, std::uint16_t graphic,
                                 std::uint8_t footprint, std::uint8_t rightFootprint,
                                 std::uint8_t lowerFootprint)
{
    return coloursOf(palette,
                     footprintTileCells(graphic, footprint, rightFootprint, lowerFootprint));
}

TileColours terrainTileColours(const MinimapPalette &palette, std::uint16_t terrain,
                               std::uint8_t variant)
{
    return coloursOf(palette, terrainTileCells(terrain, variant));
}
