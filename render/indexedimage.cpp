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
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return;
    auto found = colourMap.constFind(colour);
    int index;
    if (found != colourMap.constEnd()) {
        index = found.value();
    } else {
        index = int(colourMap.size());
        // A 257th colour has no index to go to: the pixel keeps what it has and
        // the colour stays unregistered. The climate palettes never get this far.
        if (index >= maximumColours)
            return;
        colourMap.insert(colour, index);
        setColorCount(index + 1);
        setColor(index, colour | 0xFF000000u);
    }
    scanLine(y)[x] = uchar(index);
}
