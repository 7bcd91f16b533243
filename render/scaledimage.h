#ifndef ORVINDEL_RENDER_SCALEDIMAGE_H
#define ORVINDEL_RENDER_SCALEDIMAGE_H

#include "render/indexedimage.h"

#include <cstdint>
#include <vector>

// A picture in 32-bit colour, one 0xAARRGGBB value per pixel, row after row
// with no padding: what a thumbnail is made of before it is written.
struct RgbaImage
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // width x height, row after row

    // Every pixel the colour; null when a side is 0 or less or the memory
    // cannot be had.
    static RgbaImage filled(int width, int height, std::uint32_t colour);
    bool isNull() const { return pixels.empty(); }
    std::uint32_t pixel(int x, int y) const
    {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    std::uint32_t *row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
    const std::uint32_t *row(int y) const
    {
        return pixels.data() + std::size_t(y) * std::size_t(width);
    }
};

// How a picture of width x height fits into a box of box x box pixels: when
// it fits, enlarged by the largest whole factor that still fits (factor 1 and
// more); when it is larger, shrunk (factor 0) to the box's side, its other side
// in proportion, rounded down. The size it then has.
struct BoxFit
{
    int factor; // the whole enlargement, or 0 when shrunk
    int width;
    int height;
};
BoxFit fitIntoBox(int width, int height, int box);

// The image with every pixel drawn as factor x factor pixels (nearest
// neighbour), with the same colour table in the same order, so the PNG written
// from it is still a palette PNG. A factor of 1 or less gives a copy. Null when
// the memory cannot be had.
IndexedImage scaledImage(const IndexedImage &image, int factor);

// The picture shrunk (or grown) to width x height by averaging: each new pixel
// is the mean of the old pixels under it, each weighed by the part of it that
// lies under the new one, channel by channel and rounded to the nearest value.
// The colours must be premultiplied by their alpha, so that a transparent
// pixel adds nothing of its colour to its neighbours. Null when either picture
// has no pixels or the memory cannot be had.
RgbaImage smoothScaled(const RgbaImage &premultiplied, int width, int height);

// The image fitted into box x box pixels (see fitIntoBox): enlarged as
// scaledImage, or shrunk smoothly with every pixel then given the nearest
// colour of the image's table, so that the PNG is a palette PNG of the map's
// own colours either way. Null when the memory cannot be had.
IndexedImage fittedImage(const IndexedImage &image, int box);

// A picture of a 2N x 2N minimap (minimapSide = 2N), as scaledImage or
// fittedImage make it, with every pixel outside the map's diamond transparent.
// As in the file manager's thumbnails, the diamond is decided by its shape,
// never by colour (black inside it stays black): image row r of the minimap
// holds the tiles of columns N - 1 - r to N + r for r up to N - 1, then
// r - N + 1 to 3N - 2 - r, and its last row none; each pixel of the picture
// stands for the minimap pixel under its centre. The picture keeps its table,
// with a transparent entry added; one whose table is full comes back as it was.
IndexedImage withClearCorners(const IndexedImage &picture, int minimapSide);

#endif
