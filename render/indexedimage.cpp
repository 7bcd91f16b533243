#include "render/indexedimage.h"

namespace {
// An 8-bit index reaches 256 colours at most.
constexpr int maximumColours = 256;
} // namespace

IndexedImage::IndexedImage(int width, int height) : QImage(width, height, QImage::Format_Indexed8)
{
    // Index 0 is opaque black from the start, so drawing black never adds a
    // colour and the background fill needs no registration.
    colourMap.insert(0, 0);
    setColorTable({qRgba(0, 0, 0, 255)});
}

IndexedImage::~IndexedImage() = default;

void IndexedImage::setPixelColour(int x, int y, QRgb colour)
{
    const Pixel pixel = {x, y, colour};
    setPixelColours(&pixel, 1);
}

void IndexedImage::setPixelColours(const Pixel *pixels, int count)
{
    // Compared as unsigned numbers, a negative position is beyond the edge too.
    const auto columns = unsigned(width());
    const auto rowCount = unsigned(height());
    const qsizetype lineBytes = bytesPerLine();
    // bits() gives this image a buffer of its own if it shares one with a copy,
    // so a copy taken earlier keeps its pixels. The pointer is not kept beyond
    // this call.
    uchar *lines = nullptr;
    for (const Pixel *pixel = pixels; pixel < pixels + count; ++pixel) {
        const Pixel drawn = *pixel;
        if (unsigned(drawn.x) >= columns || unsigned(drawn.y) >= rowCount)
            continue;
        const RecentColour &recent = recentColours[recentSlot(drawn.colour)];
        int index = recent.index;
        if (recent.colour != drawn.colour) {
            index = registerColour(drawn.colour);
            // Registering may change the colour table, which goes through
            // QImage's detach too: take the buffer again rather than rely on it
            // staying where it was. This is rare, about once per colour drawn.
            lines = nullptr;
            if (index < 0)
                continue;
        }
        if (!lines)
            lines = bits();
        lines[drawn.y * lineBytes + drawn.x] = uchar(index);
    }
}

int IndexedImage::registerColour(QRgb colour)
{
    auto found = colourMap.constFind(colour);
    int index;
    if (found != colourMap.constEnd()) {
        index = found.value();
    } else {
        index = int(colourMap.size());
        // A 257th colour has no index to go to: the pixel keeps what it has and
        // the colour stays unregistered. The climate palettes never get this far.
        if (index >= maximumColours)
            return -1;
        colourMap.insert(colour, index);
        setColorCount(index + 1);
        setColor(index, colour | 0xFF000000u);
    }
    recentColours[recentSlot(colour)] = {colour, index};
    return index;
}
