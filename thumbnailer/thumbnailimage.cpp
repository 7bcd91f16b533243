#include "thumbnailer/thumbnailimage.h"

#include <algorithm>

namespace {

// The minimap in 32-bit colour with the pixels outside the diamond cleared to
// transparent. Image row r of a 2N x 2N minimap holds the tiles of the map
// diagonal r: for r up to N - 1 columns N - 1 - r to N + r, below that columns
// r - N + 1 to 3N - 2 - r. The last row, 2N - 1, holds no tile at all. Its
// colours are opaque or wholly transparent, so they are premultiplied as well.
RgbaImage diamondOnly(const IndexedImage &minimap)
{
    const int n = minimap.width() / 2;
    RgbaImage image = RgbaImage::filled(2 * n, 2 * n, 0);
    if (image.isNull())
        return image;
    for (int row = 0; row < 2 * n - 1; ++row) {
        const int half = row <= n - 1 ? row : 2 * n - 2 - row;
        const std::uint8_t *indices = minimap.constScanLine(row);
        std::uint32_t *pixels = image.row(row);
        for (int x = n - 1 - half; x <= n + half; ++x)
            pixels[x] = minimap.color(indices[x]) | 0xFF000000u;
    }
    return image;
}

// Every pixel as factor x factor pixels, exactly (no filtering).
RgbaImage enlarged(const RgbaImage &image, int factor)
{
    RgbaImage result = RgbaImage::filled(image.width * factor, image.height * factor, 0);
    if (result.isNull())
        return result;
    for (int y = 0; y < result.height; ++y) {
        const std::uint32_t *source = image.row(y / factor);
        std::uint32_t *target = result.row(y);
        for (int x = 0; x < result.width; ++x)
            target[x] = source[x / factor];
    }
    return result;
}

// A premultiplied colour in straight alpha: each channel times 255 over the
// alpha, rounded to the nearest.
std::uint32_t unpremultiplied(std::uint32_t colour)
{
    const std::uint32_t alpha = colour >> 24;
    if (alpha == 255 || alpha == 0)
        return alpha == 0 ? 0 : colour;
    std::uint32_t result = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t value = (colour >> shift) & 0xFF;
        result |= std::min<std::uint32_t>(255, (value * 255 + alpha / 2) / alpha) << shift;
    }
    return result;
}

} // namespace

RgbaImage thumbnailImage(const IndexedImage &minimap, int size)
{
    const int side = minimap.width();
    if (size < 1 || minimap.isNull() || side != minimap.height() || side % 2 != 0)
        return RgbaImage();
    const RgbaImage diamond = diamondOnly(minimap);
    if (diamond.isNull())
        return diamond;
    const BoxFit fit = fitIntoBox(side, side, size);
    if (fit.factor == 0) {
        // Filtering mixes neighbouring pixels, so it runs on premultiplied
        // colours: a transparent corner then adds nothing of its (black) colour
        // to the diamond's edge.
        RgbaImage shrunk = smoothScaled(diamond, fit.width, fit.height);
        for (std::uint32_t &pixel : shrunk.pixels)
            pixel = unpremultiplied(pixel);
        return shrunk;
    }
    return fit.factor > 1 ? enlarged(diamond, fit.factor) : diamond;
}
