#ifndef ORVINDEL_RENDER_INDEXEDIMAGE_H
#define ORVINDEL_RENDER_INDEXEDIMAGE_H

#include <QHash>
#include <QImage>

#include <array>

// An 8-bit indexed image whose colour table grows as colours are drawn: each new
// colour takes the next free index, and index 0 is always opaque black.
class IndexedImage : public QImage
{
public:
    // One pixel to paint.
    struct Pixel
    {
        int x;
        int y;
        QRgb colour;
    };

    IndexedImage(int width, int height);
    ~IndexedImage() override;

    // Paints one pixel, registering the colour on first use; outside the image
    // nothing happens and the colour is not registered.
    void setPixelColour(int x, int y, QRgb colour);
    // Paints the pixels in order, exactly as setPixelColour would one by one. A
    // minimap has tens of thousands of pixels: taking the image's size and
    // buffer once for a whole run keeps the per-pixel work to a table look-up.
    void setPixelColours(const Pixel *pixels, int count);

private:
    // A colour of the colour map with its index.
    struct RecentColour
    {
        QRgb colour = 0; // black, which always has index 0
        int index = 0;
    };
    static constexpr int recentSlotCount = 256;

    // Where a colour is remembered in front of the colour map: the top bits of a
    // multiplicative hash, so that nearby palette values spread over the slots.
    static int recentSlot(QRgb colour) { return int((colour * 0x9E3779B1u) >> 24); }

    // The colour's index from the colour map, which gives a new colour the next
    // free index; the pair then goes into the colour's slot. -1 when the colour
    // table is full.
    int registerColour(QRgb colour);

    QHash<QRgb, int> colourMap; // colour as drawn -> colour table index
    // Colours of the colour map, each in the slot of its hash, so that a colour
    // drawn again mostly skips the hash look-up. Every slot holds a pair that is
    // in the colour map; at the start all of them hold black.
    std::array<RecentColour, recentSlotCount> recentColours;
};

#endif
