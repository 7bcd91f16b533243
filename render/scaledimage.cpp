#include "render/scaledimage.h"

#include "render/allocation.h"

#include <algorithm>
#include <cstring>

RgbaImage RgbaImage::filled(int width, int height, std::uint32_t colour)
{
    RgbaImage image;
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > 0x7FFFFFFF)
        return image;
    if (!gotMemory([&] { image.pixels.assign(std::size_t(width) * std::size_t(height), colour); }))
        return image;
    image.width = width;
    image.height = height;
    return image;
}

BoxFit fitIntoBox(int width, int height, int box)
{
    const int side = std::max(width, height);
    if (width <= 0 || height <= 0 || box <= 0)
        return {0, 0, 0};
    if (side <= box) {
        const int factor = box / side;
        return {factor, width * factor, height * factor};
    }
    // The longer side becomes the box's; the other keeps the proportion.
    const std::int64_t narrowed = std::int64_t(box) * std::min(width, height) / side;
    return width >= height ? BoxFit{0, box, int(narrowed)} : BoxFit{0, int(narrowed), box};
}

IndexedImage scaledImage(const IndexedImage &image, int factor)
{
    if (factor <= 1 || image.isNull())
        return image;
    const std::int64_t width = std::int64_t(image.width()) * factor;
    const std::int64_t height = std::int64_t(image.height()) * factor;
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return IndexedImage(0, 0);
    IndexedImage result = image.blankLike(int(width), int(height));
    if (result.isNull())
        return result;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t *source = image.constScanLine(y);
        std::uint8_t *first = result.scanLine(y * factor);
        for (int x = 0; x < image.width(); ++x)
            std::memset(first + std::size_t(x) * std::size_t(factor), source[x],
                        std::size_t(factor));
        for (int copy = 1; copy < factor; ++copy)
            std::memcpy(result.scanLine(y * factor + copy), first, std::size_t(width));
    }
    return result;
}

namespace {

// The old pixels under each new pixel along one side, with their weights: old
// pixel i covers [i * to, (i + 1) * to) and new pixel o covers [o * from,
// (o + 1) * from), so the weights of every new pixel add up to `from`. New
// pixel o's weights are weights[begin[o]] to weights[begin[o + 1] - 1], for
// old pixels first[o], first[o] + 1, ... All in three arrays, not a list per
// pixel, so that the shrink walks them without chasing pointers.
struct Spans
{
    std::vector<int> first;
    std::vector<std::size_t> begin; // one more than there are new pixels
    std::vector<std::int64_t> weights;
};

Spans spans(int from, int to)
{
    Spans result;
    result.first.resize(std::size_t(to));
    result.begin.resize(std::size_t(to) + 1);
    for (int o = 0; o < to; ++o) {
        const std::int64_t start = std::int64_t(o) * from;
        const std::int64_t end = start + from;
        result.first[std::size_t(o)] = int(start / to);
        result.begin[std::size_t(o)] = result.weights.size();
        for (std::int64_t i = start / to; i * to < end; ++i)
            result.weights.push_back(std::min(end, (i + 1) * to) - std::max(start, i * to));
    }
    result.begin[std::size_t(to)] = result.weights.size();
    return result;
}

std::uint32_t channel(std::uint32_t colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

int distance(std::uint32_t a, std::uint32_t b)
{
    const int red = int(channel(a, 16)) - int(channel(b, 16));
    const int green = int(channel(a, 8)) - int(channel(b, 8));
    const int blue = int(channel(a, 0)) - int(channel(b, 0));
    return red * red + green * green + blue * blue;
}

// The picture as an indexed one over the image's table, each pixel the
// nearest colour. Colours are looked up by their top five bits per channel, so
// each of the few thousand blends that a shrink makes is matched against the
// table once.
IndexedImage withNearestColours(const RgbaImage &rgb, const IndexedImage &palette)
{
    IndexedImage result = palette.blankLike(rgb.width, rgb.height);
    const std::vector<std::uint32_t> &table = palette.colorTable();
    if (result.isNull() || table.empty())
        return IndexedImage(0, 0);
    std::vector<std::int16_t> nearest(std::size_t(1) << 15, -1);
    for (int y = 0; y < rgb.height; ++y) {
        const std::uint32_t *source = rgb.row(y);
        std::uint8_t *target = result.scanLine(y);
        for (int x = 0; x < rgb.width; ++x) {
            const std::uint32_t colour = source[x];
            const std::size_t key =
                std::size_t(channel(colour, 16) >> 3 << 10 | channel(colour, 8) >> 3 << 5 |
                            channel(colour, 0) >> 3);
            if (nearest[key] < 0) {
                int best = 0;
                int bestDistance = distance(table[0], colour);
                for (std::size_t i = 1; i < table.size(); ++i) {
                    const int d = distance(table[i], colour);
                    if (d < bestDistance) {
                        best = int(i);
                        bestDistance = d;
                    }
                }
                nearest[key] = std::int16_t(best);
            }
            target[x] = std::uint8_t(nearest[key]);
        }
    }
    return result;
}

} // namespace

RgbaImage smoothScaled(const RgbaImage &premultiplied, int width, int height)
{
    const RgbaImage &source = premultiplied;
    if (source.isNull() || width <= 0 || height <= 0)
        return RgbaImage();
    RgbaImage result = RgbaImage::filled(width, height, 0);
    if (result.isNull())
        return result;
    Spans columns, rows;
    if (!gotMemory([&] {
            columns = spans(source.width, width);
            rows = spans(source.height, height);
        }))
        return RgbaImage();
    // The weights of a new pixel add up to the area of an old picture's width
    // times its height, in units of the new pixels' sides. A channel's sum is
    // at most 255 times that, below 2^40 since a picture has fewer than 2^31
    // pixels. Its rounded quotient is found without an integer division per
    // channel: the product with the whole's reciprocal in doubles lies within
    // one of it, and one step up or down makes it exact.
    const std::int64_t whole = std::int64_t(source.width) * source.height;
    const double reciprocal = 1.0 / double(whole);
    const std::int64_t half = whole / 2;
    const auto rounded = [whole, reciprocal, half](std::int64_t sum) {
        const std::int64_t dividend = sum + half;
        std::int64_t quotient = std::int64_t(double(dividend) * reciprocal);
        const std::int64_t rest = dividend - quotient * whole;
        quotient += (rest >= whole) - (rest < 0);
        return std::uint32_t(quotient);
    };
    for (int y = 0; y < height; ++y) {
        const std::size_t rowBegin = rows.begin[std::size_t(y)];
        const std::size_t rowEnd = rows.begin[std::size_t(y) + 1];
        const int firstRow = rows.first[std::size_t(y)];
        std::uint32_t *target = result.row(y);
        for (int x = 0; x < width; ++x) {
            const std::size_t columnBegin = columns.begin[std::size_t(x)];
            const std::size_t columnEnd = columns.begin[std::size_t(x) + 1];
            const int firstColumn = columns.first[std::size_t(x)];
            // Old row by old row: the row's weighted sums of its pixels under
            // the new one, times the row's weight. The same integers as the
            // sum of every pixel times both its weights.
            std::int64_t sums[4] = {0, 0, 0, 0};
            for (std::size_t j = rowBegin; j < rowEnd; ++j) {
                const std::uint32_t *line = source.row(firstRow + int(j - rowBegin)) + firstColumn;
                std::int64_t line0 = 0, line1 = 0, line2 = 0, line3 = 0;
                for (std::size_t i = columnBegin; i < columnEnd; ++i) {
                    const std::int64_t weight = columns.weights[i];
                    const std::uint32_t colour = line[i - columnBegin];
                    line0 += weight * std::int64_t(channel(colour, 0));
                    line1 += weight * std::int64_t(channel(colour, 8));
                    line2 += weight * std::int64_t(channel(colour, 16));
                    line3 += weight * std::int64_t(channel(colour, 24));
                }
                const std::int64_t rowWeight = rows.weights[j];
                sums[0] += rowWeight * line0;
                sums[1] += rowWeight * line1;
                sums[2] += rowWeight * line2;
                sums[3] += rowWeight * line3;
            }
            target[x] = rounded(sums[0]) | rounded(sums[1]) << 8 | rounded(sums[2]) << 16 |
                        rounded(sums[3]) << 24;
        }
    }
    return result;
}

IndexedImage fittedImage(const IndexedImage &image, int box)
{
    const BoxFit fit = fitIntoBox(image.width(), image.height(), box);
    if (image.isNull() || fit.width <= 0 || fit.height <= 0)
        return IndexedImage(0, 0);
    if (fit.factor > 0)
        return scaledImage(image, fit.factor);
    // Shrunk smoothly, then each pixel given the nearest colour of the image's
    // own table, so that the picture stays a palette image of the map's colours.
    // The table's colours are opaque, so they are premultiplied as they are.
    RgbaImage colours = RgbaImage::filled(image.width(), image.height(), 0);
    if (colours.isNull())
        return IndexedImage(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t *indices = image.constScanLine(y);
        std::uint32_t *row = colours.row(y);
        for (int x = 0; x < image.width(); ++x)
            row[x] = image.color(indices[x]) | 0xFF000000u;
    }
    const RgbaImage shrunk = smoothScaled(colours, fit.width, fit.height);
    if (shrunk.isNull())
        return IndexedImage(0, 0);
    return withNearestColours(shrunk, image);
}

IndexedImage withClearCorners(const IndexedImage &picture, int minimapSide)
{
    const int n = minimapSide / 2;
    if (picture.isNull() || n < 1 || picture.colorCount() >= 256)
        return picture;
    IndexedImage result = picture;
    const auto clear = std::uint8_t(result.addTableEntry(0x00000000u));
    // The minimap's row or column under the centre of the picture's pixel i.
    const auto under = [minimapSide](int i, int pictureSide) {
        return int(std::int64_t(2 * i + 1) * minimapSide / (std::int64_t(2) * pictureSide));
    };
    for (int y = 0; y < result.height(); ++y) {
        const int row = under(y, result.height());
        int first = 2 * n; // an empty span for the last row
        int last = -1;
        if (row <= 2 * n - 2) {
            const int half = row <= n - 1 ? row : 2 * n - 2 - row;
            first = n - 1 - half;
            last = n + half;
        }
        std::uint8_t *pixels = result.scanLine(y);
        for (int x = 0; x < result.width(); ++x) {
            const int column = under(x, result.width());
            if (column < first || column > last)
                pixels[x] = clear;
        }
    }
    return result;
}
