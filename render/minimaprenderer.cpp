#include "render/minimaprenderer.h"

#include "render/indexedimage.h"
#include "render/minimappalette.h"
#include "render/tilecolours.h"

#include <memory>
#include <vector>

namespace {
// Palette row of the figure colours.
constexpr int figureRow = 16;

// Row y of a grid, read along x as Grid::at reads it: cells outside the grid,
// including every cell of a row outside it, read as 0.
template <typename Cell> class GridRow
{
public:
    GridRow(const Grid<Cell> &grid, int y)
        : cells(y >= 0 && y < grid.height ? grid.rows[y] : nullptr), width(cells ? grid.width : 0)
    {
    }
    Cell at(int x) const { return x >= 0 && x < width ? cells[x] : 0; }

private:
    const Cell *cells;
    int width; // 0 for a row outside the grid
};
} // namespace

int figureColumn(quint16 type)
{
    switch (type) {
    case 69:
        return 0;
    case 11:
    case 12:
    case 13:
        return 1;
    case 49:
    case 57:
        return 2;
    case 45:
    case 47:
        return 3;
    default:
        return -1;
    }
}

IndexedImage *renderMinimap(int mapSize, int climate, int gridSide, const ShortGrid &graphic,
                            const ByteGrid &footprint, const ShortGrid &terrain,
                            const ByteGrid &variant, const FigurePosition *figures, int figureCount)
{
    const auto palette = std::make_unique<MinimapPalette>(climate);

    // A map of size 0 or less has no tiles: the image has no pixels and nothing
    // is drawn. Testing first keeps 2N and the region bounds from overflowing
    // for the most negative sizes.
    const int side = mapSize > 0 ? 2 * mapSize : 0;
    auto *image = new IndexedImage(side, side);
    image->fill(0);
    if (mapSize <= 0 || image->isNull())
        return image;

    // The playable square is centred in the grids; an odd remainder goes to the
    // right and lower side. Each grid row is handed to the image as one run of
    // pixels, in the order of the tiles.
    const int offset = int((qint64(gridSide) - mapSize) / 2);
    std::vector<IndexedImage::Pixel> pixels(2 * std::size_t(mapSize));
    for (int v = 0; v < mapSize; ++v) {
        const int y = offset + v;
        const GridRow<quint16> terrainRow(terrain, y);
        const GridRow<quint16> graphicRow(graphic, y);
        const GridRow<quint8> footprintRow(footprint, y);
        const GridRow<quint8> lowerFootprintRow(footprint, y + 1);
        const GridRow<quint8> variantRow(variant, y);
        IndexedImage::Pixel *next = pixels.data();
        for (int u = 0; u < mapSize; ++u) {
            const int x = offset + u;
            // The neighbours to the right and below are read even beyond the
            // drawn square; only outside the grid they read as 0.
            const TileColours colours =
                tileColours(*palette, terrainRow.at(x), graphicRow.at(x), footprintRow.at(x),
                            footprintRow.at(x + 1), lowerFootprintRow.at(x), variantRow.at(x));
            const QPoint pixel = tileToPixel(u, v, mapSize);
            *next++ = {pixel.x(), pixel.y(), colours.left};
            *next++ = {pixel.x() + 1, pixel.y(), colours.right};
        }
        image->setPixelColours(pixels.data(), int(pixels.size()));
    }

    // Figures go on top of the tiles, in list order, so the last one on a tile
    // decides its colour. Their positions already count from the corner of the
    // playable square. Each pixel is tested on its own: a figure at the edge may
    // keep one of its two pixels.
    if (figures) {
        for (int i = 0; i < figureCount; ++i) {
            const FigurePosition &figure = figures[i];
            const int column = figureColumn(figure.type);
            if (column < 0)
                continue;
            const QRgb colour = palette->colour(figureRow, column);
            const QPoint pixel = tileToPixel(figure.x, figure.y, mapSize);
            image->setPixelColour(pixel.x(), pixel.y(), colour);
            image->setPixelColour(pixel.x() + 1, pixel.y(), colour);
        }
    }
    return image;
}
