#include "render/minimaprenderer.h"

#include "render/indexedimage.h"
#include "render/minimappalette.h"
#include "render/tilecolours.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {
// Palette row of the figure colours.
constexpr int figureRow = 16;

// A stretch of one grid row, cells first to first + count - 1, copied so that
// the tile loop reads them without a range test. Cells outside the grid, and
// every cell of a row outside it, read as 0, as Grid::at gives them.
template <typename Cell> class RowSpan
{
public:
    RowSpan(int firstColumn, int count) : first(firstColumn), cells(std::size_t(count)) {}

    void load(const Grid<Cell> &grid, int y)
    {
        std::fill(cells.begin(), cells.end(), Cell(0));
        if (y < 0 || y >= grid.height)
            return;
        const int from = std::max(first, 0);
        const int to = std::min(first + int(cells.size()), grid.width);
        if (from < to)
            std::copy(grid.rows[y] + from, grid.rows[y] + to, cells.begin() + (from - first));
    }
    // Cell first + i.
    Cell operator[](int i) const { return cells[std::size_t(i)]; }

private:
    int first;
    std::vector<Cell> cells;
};
} // namespace

int figureColumn(std::uint16_t type)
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
                            const ByteGrid &variant, const FigurePosition *figures, int figureCount,
                            int *figuresDrawn)
{
    if (figuresDrawn)
        *figuresDrawn = 0;
    const auto palette = std::make_unique<MinimapPalette>(climate);

    // A map of size 0 or less has no tiles: the image has no pixels and nothing
    // is drawn. Testing first keeps 2N and the region bounds from overflowing
    // for the most negative sizes.
    const int side = mapSize > 0 ? 2 * mapSize : 0;
    auto *image = new IndexedImage(side, side);
    if (mapSize <= 0 || image->isNull())
        return image;

    // The playable square is centred in the grids; an odd remainder goes to the
    // right and lower side. Each grid row is handed to the image as one run of
    // pixels, in the order of the tiles.
    const int offset = int((std::int64_t(gridSide) - mapSize) / 2);
    std::vector<IndexedImage::Pixel> pixels(2 * std::size_t(mapSize));
    // The neighbours to the right and below are read even beyond the drawn
    // square; only outside the grid they read as 0. So the footprint spans take
    // one cell more than the square, and the row below it.
    RowSpan<std::uint16_t> terrainRow(offset, mapSize);
    RowSpan<std::uint16_t> graphicRow(offset, mapSize);
    RowSpan<std::uint8_t> footprintRow(offset, mapSize + 1);
    RowSpan<std::uint8_t> lowerFootprintRow(offset, mapSize);
    RowSpan<std::uint8_t> variantRow(offset, mapSize);
    for (int v = 0; v < mapSize; ++v) {
        const int y = offset + v;
        terrainRow.load(terrain, y);
        graphicRow.load(graphic, y);
        footprintRow.load(footprint, y);
        lowerFootprintRow.load(footprint, y + 1);
        variantRow.load(variant, y);
        IndexedImage::Pixel *next = pixels.data();
        for (int u = 0; u < mapSize; ++u) {
            const TileColours colours =
                tileColours(*palette, terrainRow[u], graphicRow[u], footprintRow[u],
                            footprintRow[u + 1], lowerFootprintRow[u], variantRow[u]);
            const ImagePosition pixel = tileToPixel(u, v, mapSize);
            *next++ = {pixel.x, pixel.y, colours.left};
            *next++ = {pixel.x + 1, pixel.y, colours.right};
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
            const std::uint32_t colour = palette->colour(figureRow, column);
            const ImagePosition pixel = tileToPixel(figure.x, figure.y, mapSize);
            image->setPixelColour(pixel.x, pixel.y, colour);
            image->setPixelColour(pixel.x + 1, pixel.y, colour);
            const bool onImage = pixel.y >= 0 && pixel.y < side && pixel.x >= -1 && pixel.x < side;
            if (figuresDrawn && onImage)
                ++*figuresDrawn;
        }
    }
    return image;
}
