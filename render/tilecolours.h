#ifndef ORVINDEL_RENDER_TILECOLOURS_H
#define ORVINDEL_RENDER_TILECOLOURS_H

#include <cstdint>

class MinimapPalette;

// The line of the colour decision that gave a tile its colours.
enum class TileRule
{
    OffMap,      // terrain flags exactly 5: black
    Trees,       // tree or shrub
    Rocks,       // rock or elevation
    Water,       // water
    Road,        // road
    Meadow,      // meadow
    Wall,        // wall
    Ground,      // no tested terrain flag
    FixedRow13,  // graphic ids 668 to 695 without building or road
    Row14Single, // building of graphic 2560 to 2822, footprint 64
    Row14,       // building of graphic 2560 to 2822
    Row13,       // building of graphic 2863
    Row15Single, // any other building, footprint 64
    Row15,       // any other building
};

struct PaletteCell
{
    int row;
    int column;
};

// The palette cells of one tile's two horizontal pixels, and the rule that chose them.
struct TileCells
{
    TileRule rule;
    PaletteCell left;
    PaletteCell right;
};

// The two horizontal pixels of one tile.
struct TileColours
{
    std::uint32_t left;
    std::uint32_t right;
};

// terrain flags T, graphic id G, footprint byte F, right neighbour's footprint
// byte R, lower neighbour's footprint byte D, variant byte V.
TileCells tileCells(std::uint16_t terrain, std::uint16_t graphic, std::uint8_t footprint,
                    std::uint8_t rightFootprint, std::uint8_t lowerFootprint, std::uint8_t variant);
TileCells footprintTileCells(std::uint16_t graphic, std::uint8_t footprint,
                             std::uint8_t rightFootprint, std::uint8_t lowerFootprint);
TileCells terrainTileCells(std::uint16_t terrain, std::uint8_t variant);

// The same decisions as colours of the palette.
TileColours tileColours(const MinimapPalette &palette, std::uint16_t terrain, std::uint16_t graphic,
                        std::uint8_t footprint, std::uint8_t rightFootprint,
                        std::uint8_t lowerFootprint, std::uint8_t variant);
TileColours footprintTileColours(const MinimapPalette &palette, std::uint16_t graphic,
                                 std::uint8_t footprint, std::uint8_t rightFootprint,
                                 std::uint8_t lowerFootprint);
TileColours terrainTileColours(const MinimapPalette &palette, std::uint16_t terrain,
                               std::uint8_t variant);

#endif
