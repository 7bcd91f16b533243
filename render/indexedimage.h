#ifndef ORVINDEL_RENDER_INDEXEDIMAGE_H
#define ORVINDEL_RENDER_INDEXEDIMAGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// An 8-bit indexed image whose colour table grows as colours are drawn: each new
// colour takes the next free index, and index 0 is always opaque black. The
// pixels are one index byte each, row after row with no padding, so a row is
// exactly width() bytes. Colours are 0xAARRGGBB; the drawing code hands in
// palette values without alpha and the table holds them opaque.
//
// A plain value: a copy has pixels and colours of its own.
class IndexedImage
{
public:
    // One pixel to paint.
    struct Pixel
    {
        int x;
        int y;
        std::uint32_t colour;
    };

    // Every pixel index 0. A side of 0 or less gives an image without pixels
    // (null), whose colour table is empty and on which nothing is drawn; so does
    // one of more than 2^31 - 1 pixels, or one whose memory cannot be had.
    IndexedImage(int width, int height);

    int width() const { return columns; }
    int height() const { return rowCount; }
    bool isNull() const { return columns == 0; }
    // Bytes from one row to the next: the width, as rows have no padding.
    int bytesPerLine() const { return columns; }

    const std::uint8_t *constBits() const { return indices.data(); }
    std::uint8_t *bits() { return indices.data(); }
    const std::uint8_t *constScanLine(int y) const { return constBits() + rowStart(y); }
    std::uint8_t *scanLine(int y) { return bits() + rowStart(y); }
    // The index at (x, y), which must lie inside the image.
    int pixelIndex(int x, int y) const { return constScanLine(y)[x]; }
    // The colour-table entry of the pixel at (x, y), which must lie inside.
    std::uint32_t pixel(int x, int y) const { return table[std::size_t(pixelIndex(x, y))]; }
    // Sets every pixel to the index, without registering anything.
    void fill(std::uint8_t index);

    // The colour table in the order of first use. Every colour registered by
    // drawing is opaque; addTableEntry may add others.
    const std::vector<std::uint32_t> &colorTable() const { return table; }
    int colorCount() const { return int(table.size()); }
    std::uint32_t color(int i) const { return table[std::size_t(i)]; }

    // An image of this size with this image's colour table, its colours known
    // for drawing as here, and every pixel index 0: the start of a scaled copy.
    // Null as the constructor gives it.
    IndexedImage blankLike(int width, int height) const;
    // An image of this size whose colour table is exactly the entries given,
    // alpha included, with every pixel index 0: a picture read back from a
    // palette file. Drawing on it finds an entry only by its whole value. Null
    // when a side is 0 or less or the table holds no entry or more than 256.
    static IndexedImage withColorTable(int width, int height,
                                       const std::vector<std::uint32_t> &entries);
    // Appends the entry to the colour table exactly as given, alpha included,
    // for a colour that no drawing registers (a transparent background); its
    // index, or -1 when the table is full.
    int addTableEntry(std::uint32_t entry);

    // The same size, colour table and pixel indices.
    bool operator==(const IndexedImage &other) const
    {
        return columns == other.columns && rowCount == other.rowCount && table == other.table &&
               indices == other.indices;
    }
    bool operator!=(const IndexedImage &other) const { return !(*this == other); }

    // Paints one pixel, registering the colour on first use; outside the image
    // nothing happens and the colour is not registered.
    void setPixelColour(int x, int y, std::uint32_t colour);
    // Paints the pixels in order, exactly as setPixelColour would one by one.
    void setPixelColours(const Pixel *pixels, int count);

private:
    std::size_t rowStart(int y) const { return std::size_t(y) * std::size_t(columns); }

    // The index of the colour as drawn, giving a new colour the next free one;
    // -1 when the colour table is full.
    int indexOf(std::uint32_t colour);

    // The colours drawn so far by their value as drawn (the whole 32 bits, so
    // two values differing only in the unused top byte are two colours), in an
    // open-addressed table twice the size of the largest colour table, so that
    // a look-up is one probe most of the time and never finds it full.
    static constexpr int slotCount = 512;
    struct Slot
    {
        std::uint32_t colour = 0;
        std::int16_t index = -1; // -1: empty
    };
    static std::size_t slotOf(std::uint32_t colour)
    {
        return std::size_t((colour * 0x9E3779B1u) >> 23); // the top 9 bits: 0 to 511
    }

    int columns;
    int rowCount;
    std::vector<std::uint8_t> indices;       // rowCount rows of columns bytes
    std::vector<std::uint32_t> table;        // colour table, 0xAARRGGBB, in order of first use
    std::array<Slot, slotCount> colourSlots; // colour as drawn -> index
};

#endif
