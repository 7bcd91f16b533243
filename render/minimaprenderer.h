#ifndef ORVINDEL_RENDER_MINIMAPRENDERER_H
#define ORVINDEL_RENDER_MINIMAPRENDERER_H

#include "map/grid.h"

#include <cstdint>

class IndexedImage;

// Image position of the left pixel of the tile at local coordinates (u, v) on a
// map of side mapSize; the right pixel is one to its right. Grid columns (u) run
// down and to the right, grid rows (v) down and to the left, so tile (0, 0) sits
// at the top of the diamond.
struct ImagePosition
{
    int x;
    int y;
};
inline ImagePosition tileToPixel(int u, int v, int mapSize)
{
    return {u + mapSize - v - 1, u + v};
}

// The column of palette row 16 in which a figure of this type is drawn, or -1
// when figures of this type are not drawn.
int figureColumn(std::uint16_t type);

// Draws the centred mapSize x mapSize region of the grids as a 2N x 2N diamond,
// then the figures (none when figures is null). Never fails; the caller owns the
// returned image and keeps ownership of the grids and the figures. When
// figuresDrawn is given it receives the number of figures that put at least
// one pixel on the image.
IndexedImage *renderMinimap(int mapSize, int climate, int gridSide, const ShortGrid &graphic,
                            const ByteGrid &footprint, const ShortGrid &terrain,
                            const ByteGrid &variant, const FigurePosition *figures, int figureCount,
                            int *figuresDrawn = nullptr);

#endif
