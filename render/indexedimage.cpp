#include "render/indexedimage.h"

#include "render/allocation.h"

#include <algorithm>

namespace {
// An 8-bit index reaches 256 colours at most.
constexpr int maximumColours = 256;
constexpr std::uint32_t opaque = 0xFF000000u;
constexpr std::int64_t largestPixelCount = 0x7FFFFFFF;
} // namespace

IndexedImage::IndexedImage(int width, int height) : columns(0), rowCount(0)
{
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > largestPixelCount)
        return;
    // Like any image of the program, one without memory comes back null rather
    // than throwing: its callers say "not enough memory" themselves.
    if (!gotMemory([&] {
            indices.assign(std::size_t(width) * std::size_t(height), 0);
            table.reserve(maximumColours);
        })) {
        indices.clear();
        table.clear();
        return;
    }
    columns = width;
    rowCount = height;
    // Index 0 is opaque black from the start, so drawing black never adds a
    // colour and the background needs no registration.
    table.push_back(opaque);
    colourSlots[slotOf(0)] = {0, 0};
}

IndexedImage IndexedImage::blankLike(int width, int height) const
{
    IndexedImage image(width, height);
    if (!image.isNull()) {
        image.table = table;
        image.colourSlots = colourSlots;
    }
    return image;
}

IndexedImage IndexedImage::withColorTable(int width, int height,
                                          const std::vector<std::uint32_t> &entries)
{
    if (entries.empty() || entries.size() > std::size_t(maximumColours))
        return IndexedImage(0, 0);
    IndexedImage image(width, height);
    if (image.isNull())
        return image;
    image.table.clear();
    image.colourSlots = {};
    for (const std::uint32_t entry : entries) {
        // A repeated entry keeps the first index for drawing.
        std::size_t slot = slotOf(entry);
        while (image.colourSlots[slot].index >= 0 && image.colourSlots[slot].colour != entry)
            slot = (slot + 1) % slotCount;
        if (image.colourSlots[slot].index < 0)
            image.colourSlots[slot] = {entry, std::int16_t(image.table.size())};
        image.table.push_back(entry);
    }
    return image;
}

int IndexedImage::addTableEntry(std::uint32_t entry)
{
    if (isNull() || table.size() >= std::size_t(maximumColours))
        return -1;
    table.push_back(entry);
    return int(table.size()) - 1;
}

void IndexedImage::fill(std::uint8_t index)
{
    std::fill(indices.begin(), indices.end(), index);
}

void IndexedImage::setPixelColour(int x, int y, std::uint32_t colour)
{
    const Pixel pixel = {x, y, colour};
    setPixelColours(&pixel, 1);
}

void IndexedImage::setPixelColours(const Pixel *pixels, int count)
{
    // Compared as unsigned numbers, a negative position is beyond the edge too.
    const auto width = unsigned(columns);
    const auto height = unsigned(rowCount);
    std::uint8_t *lines = indices.data();
    for (const Pixel *pixel = pixels; pixel < pixels + count; ++pixel) {
        const Pixel drawn = *pixel;
        if (unsigned(drawn.x) >= width || unsigned(drawn.y) >= height)
            continue;
        const int index = indexOf(drawn.colour);
        if (index >= 0)
            lines[rowStart(drawn.y) + std::size_t(drawn.x)] = std::uint8_t(index);
    }
}

int IndexedImage::indexOf(std::uint32_t colour)
{
    std::size_t slot = slotOf(colour);
    while (colourSlots[slot].index >= 0) {
        if (colourSlots[slot].colour == colour)
            return colourSlots[slot].index;
        slot = (slot + 1) % slotCount;
    }
    // A 257th colour has no index to go to: the pixel keeps what it has and the
    // colour stays unregistered. The climate palettes never get this far.
    const int index = int(table.size());
    if (index >= maximumColours)
        return -1;
    colourSlots[slot] = {colour, std::int16_t(index)};
    table.push_back(colour | opaque);
    return index;
}
