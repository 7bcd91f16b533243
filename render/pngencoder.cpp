// The PNG container, written by hand: a signature and a few kinds of chunk
// (IHDR, PLTE, the optional tRNS, IDAT, IEND, and for an animation acTL, fcTL
// and fdAT), each stored as its length, its four-letter type, its data and a
// CRC-32 of type and data. The pixel data is compressed in one piece by the
// compressor that the program hands in.

#include "render/pngencoder.h"

#include "render/allocation.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t chunkOverhead = 12; // length, type and CRC around a chunk's data
constexpr std::size_t headerDataSize = 13;
constexpr int largestPalette = 256;

// The CRC-32 of PNG, reflected, with the polynomial 0xEDB88320, worked eight
// bytes at a time ("slicing by 8"): table k gives the CRC of a byte followed by
// k zero bytes, so eight look-ups replace eight rounds of the byte-wise loop.
struct CrcTables
{
    std::uint32_t table[8][256];

    constexpr CrcTables() : table()
    {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t crc = n;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            table[0][n] = crc;
        }
        for (std::uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k)
                table[k][n] = (table[k - 1][n] >> 8) ^ table[0][table[k - 1][n] & 0xFF];
    }
};

constexpr CrcTables crcTables;

void putBigEndian32(std::uint8_t *at, std::uint32_t value)
{
    at[0] = std::uint8_t(value >> 24);
    at[1] = std::uint8_t(value >> 16);
    at[2] = std::uint8_t(value >> 8);
    at[3] = std::uint8_t(value);
}

// Fills in length, type and CRC of a chunk whose data already stands at
// start + 8, and returns where the next chunk starts.
std::uint8_t *closeChunk(std::uint8_t *start, const char *type, std::uint32_t dataSize)
{
    putBigEndian32(start, dataSize);
    std::memcpy(start + 4, type, 4);
    putBigEndian32(start + 8 + dataSize, crc32(0, start + 4, std::size_t(dataSize) + 4));
    return start + 8 + dataSize + 4;
}

void setMessage(std::string *errorMessage, const std::string &text)
{
    if (errorMessage)
        *errorMessage = text;
}

bool levelTaken(int level, std::string *errorMessage)
{
    if (level >= quickestDeflateLevel && level <= smallestDeflateLevel)
        return true;
    setMessage(errorMessage, "compression level " + std::to_string(level) + " is not one of " +
                                 std::to_string(quickestDeflateLevel) + " to " +
                                 std::to_string(smallestDeflateLevel));
    return false;
}

// The largest of the bytes, taken sixteen at a time so that the compiler can
// compare them in vector registers: a byte-by-byte scan costs as much as
// copying the rows. The inner loop is written so that the compiler makes it
// one vector comparison: unrolled by hand, or through std::max, which hands
// back a reference, it stayed sixteen byte comparisons.
std::uint8_t largestByte(const std::uint8_t *bytes, std::size_t count)
{
    std::uint8_t lanes[16] = {};
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16)
        for (std::size_t k = 0; k < 16; ++k)
            lanes[k] = lanes[k] < bytes[i + k] ? bytes[i + k] : lanes[k];
    std::uint8_t largest = 0;
    for (const std::uint8_t lane : lanes)
        largest = std::max(largest, lane);
    for (; i < count; ++i)
        largest = std::max(largest, bytes[i]);
    return largest;
}

// Writes the whole file around the scanlines into png: signature, IHDR, the
// chunks between (PLTE, tRNS), one IDAT of the compressed scanlines and IEND.
bool writeFile(const std::vector<std::uint8_t> &header,
               const std::vector<std::vector<std::uint8_t>> &between, const char *const *types,
               const std::vector<std::uint8_t> &lines, int level, ZlibCompressor &compressor,
               std::vector<std::uint8_t> *png, std::string *errorMessage)
{
    const std::size_t compressedBound = compressor.bound(lines.size(), level);
    std::size_t fileBound = PngChunks::signature().size() + chunkOverhead + header.size() +
                            chunkOverhead + compressedBound + chunkOverhead;
    for (const std::vector<std::uint8_t> &chunk : between)
        fileBound += chunkOverhead + chunk.size();
    if (!gotMemory([&] { png->resize(fileBound); })) {
        png->clear();
        setMessage(errorMessage, "not enough memory for the PNG encoder");
        return false;
    }
    std::uint8_t *at = png->data();
    std::memcpy(at, PngChunks::signature().data(), PngChunks::signature().size());
    at += PngChunks::signature().size();
    std::memcpy(at + 8, header.data(), header.size());
    at = closeChunk(at, "IHDR", std::uint32_t(header.size()));
    for (std::size_t i = 0; i < between.size(); ++i) {
        if (!between[i].empty())
            std::memcpy(at + 8, between[i].data(), between[i].size());
        at = closeChunk(at, types[i], std::uint32_t(between[i].size()));
    }
    const std::size_t compressed =
        compressor.compress(lines.data(), lines.size(), at + 8, compressedBound, level);
    if (compressed == 0 || compressed > 0x7fffffff) {
        png->clear();
        setMessage(errorMessage, "the image data could not be compressed");
        return false;
    }
    at = closeChunk(at, "IDAT", std::uint32_t(compressed));
    at = closeChunk(at, "IEND", 0);
    png->resize(std::size_t(at - png->data()));
    return true;
}

} // namespace

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t *bytes, std::size_t size)
{
    const auto &t = crcTables.table;
    crc = ~crc;
    for (; size >= 8; size -= 8, bytes += 8) {
        const std::uint32_t low =
            crc ^ (std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                   std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    }
    for (; size > 0; --size, ++bytes)
        crc = (crc >> 8) ^ t[0][(crc ^ *bytes) & 0xFF];
    return ~crc;
}

// Measured by orvindel-png-bench on the minimaps of real game files: level 1's
// files are 1.2% larger than level 6's (zlib's usual level) in 0.27 of its
// time, and levels 2 to 5 are both slower and larger than 1, so the default is
// the quickest level, within 2% of level 6's size, and fast, once quicker than
// the default, names the same one. Level 12's files are 16% smaller than level
// 1's, smaller than optipng's, at about 90 times the time.
int pngDeflateLevel(PngCompression compression)
{
    switch (compression) {
    case PngCompression::Fast:
    case PngCompression::Default:
        return quickestDeflateLevel;
    case PngCompression::Best:
        return smallestDeflateLevel;
    }
    return quickestDeflateLevel;
}

const std::array<std::uint8_t, 8> &PngChunks::signature()
{
    static const std::array<std::uint8_t, 8> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes;
}

void PngChunks::putBigEndian32(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    const std::size_t at = out.size();
    out.resize(at + 4);
    ::putBigEndian32(out.data() + at, value);
}

void PngChunks::putBigEndian16(std::vector<std::uint8_t> &out, std::uint16_t value)
{
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

void PngChunks::appendChunk(std::vector<std::uint8_t> &png, const char *type,
                            const std::uint8_t *data, std::size_t size)
{
    const std::size_t start = png.size();
    png.resize(start + chunkOverhead + size);
    std::uint8_t *at = png.data() + start;
    if (size > 0)
        std::memcpy(at + 8, data, size);
    closeChunk(at, type, std::uint32_t(size));
}

void PngChunks::appendChunk(std::vector<std::uint8_t> &png, const char *type,
                            const std::vector<std::uint8_t> &data)
{
    appendChunk(png, type, data.data(), data.size());
}

std::vector<std::uint8_t> PngChunks::header(std::uint32_t width, std::uint32_t height,
                                            ColourType type)
{
    std::vector<std::uint8_t> data;
    data.reserve(headerDataSize);
    putBigEndian32(data, width);
    putBigEndian32(data, height);
    data.push_back(8); // bits per sample (per index for a palette)
    data.push_back(std::uint8_t(type));
    data.push_back(0); // deflate compression
    data.push_back(0); // adaptive filtering, a filter-type byte per row
    data.push_back(0); // not interlaced
    return data;
}

std::vector<std::uint8_t> PngChunks::animationControl(std::uint32_t frames, std::uint32_t plays)
{
    std::vector<std::uint8_t> data;
    putBigEndian32(data, frames);
    putBigEndian32(data, plays);
    return data;
}

std::vector<std::uint8_t> PngChunks::frameControl(std::uint32_t sequence, std::uint32_t width,
                                                  std::uint32_t height, std::uint16_t delayMs)
{
    std::vector<std::uint8_t> data;
    putBigEndian32(data, sequence);
    putBigEndian32(data, width);
    putBigEndian32(data, height);
    putBigEndian32(data, 0); // x offset
    putBigEndian32(data, 0); // y offset
    putBigEndian16(data, delayMs);
    putBigEndian16(data, 1000); // the delay counts milliseconds
    data.push_back(0);          // dispose: leave the frame as it is
    data.push_back(0);          // blend: replace what was there
    return data;
}

std::vector<std::uint8_t> PngChunks::zlibStream(ZlibCompressor &compressor,
                                                const std::uint8_t *data, std::size_t size,
                                                int level)
{
    std::vector<std::uint8_t> stream;
    if (!gotMemory([&] { stream.resize(compressor.bound(size, level)); }))
        return {};
    stream.resize(compressor.compress(data, size, stream.data(), stream.size(), level));
    return stream;
}

bool encodePng(const IndexedImage &image, int level, ZlibCompressor &compressor,
               std::vector<std::uint8_t> *png, std::string *errorMessage)
{
    png->clear();
    if (!levelTaken(level, errorMessage))
        return false;
    if (image.isNull()) {
        setMessage(errorMessage, "the image has no pixels");
        return false;
    }
    const int colours = image.colorCount();
    if (colours < 1 || colours > largestPalette) {
        setMessage(errorMessage, "the colour table has " + std::to_string(colours) +
                                     " entries; a palette holds 1 to " +
                                     std::to_string(largestPalette));
        return false;
    }

    // The rows as PNG scanlines: each row's index bytes after a filter-type
    // byte of 0 (none). Palette indices are labels, not quantities, so the
    // arithmetic filters only make the data harder to compress (on the
    // minimaps every other choice gave larger files).
    const std::size_t width = std::size_t(image.width());
    std::vector<std::uint8_t> lines;
    if (!gotMemory([&] { lines.resize((width + 1) * std::size_t(image.height())); })) {
        setMessage(errorMessage, "not enough memory for the PNG encoder");
        return false;
    }
    std::uint8_t largest = 0;
    std::uint8_t *line = lines.data();
    for (int y = 0; y < image.height(); ++y) {
        *line++ = 0;
        std::memcpy(line, image.constScanLine(y), width);
        largest = std::max(largest, largestByte(line, width));
        line += width;
    }
    if (largest >= colours) {
        setMessage(errorMessage, "a pixel has colour index " + std::to_string(largest) +
                                     ", beyond the " + std::to_string(colours) +
                                     " colours of the colour table");
        return false;
    }

    std::vector<std::vector<std::uint8_t>> between(1);
    std::vector<std::uint8_t> &palette = between[0];
    // Alpha values are stored up to the last colour that is not fully opaque.
    int alphaCount = 0;
    for (int i = 0; i < colours; ++i) {
        const std::uint32_t colour = image.color(i);
        palette.push_back(std::uint8_t(colour >> 16));
        palette.push_back(std::uint8_t(colour >> 8));
        palette.push_back(std::uint8_t(colour));
        if ((colour >> 24) != 255)
            alphaCount = i + 1;
    }
    if (alphaCount > 0) {
        between.emplace_back();
        for (int i = 0; i < alphaCount; ++i)
            between.back().push_back(std::uint8_t(image.color(i) >> 24));
    }
    static const char *const types[] = {"PLTE", "tRNS"};
    return writeFile(PngChunks::header(std::uint32_t(image.width()), std::uint32_t(image.height()),
                                       PngChunks::ColourType::Palette),
                     between, types, lines, level, compressor, png, errorMessage);
}

bool encodeRgbaPng(const RgbaImage &picture, int level, ZlibCompressor &compressor,
                   std::vector<std::uint8_t> *png, std::string *errorMessage)
{
    png->clear();
    if (!levelTaken(level, errorMessage))
        return false;
    if (picture.isNull()) {
        setMessage(errorMessage, "the image has no pixels");
        return false;
    }
    // Filter type 0 again: the thumbnails' flat areas compress well enough
    // as they are, and the bytes are red, green, blue and alpha in order.
    const std::size_t rowSize = 1 + 4 * std::size_t(picture.width);
    std::vector<std::uint8_t> lines;
    if (!gotMemory([&] { lines.resize(rowSize * std::size_t(picture.height)); })) {
        setMessage(errorMessage, "not enough memory for the PNG encoder");
        return false;
    }
    std::uint8_t *out = lines.data();
    for (int y = 0; y < picture.height; ++y) {
        *out++ = 0;
        const std::uint32_t *row = picture.row(y);
        for (int x = 0; x < picture.width; ++x) {
            *out++ = std::uint8_t(row[x] >> 16);
            *out++ = std::uint8_t(row[x] >> 8);
            *out++ = std::uint8_t(row[x]);
            *out++ = std::uint8_t(row[x] >> 24);
        }
    }
    return writeFile(PngChunks::header(std::uint32_t(picture.width), std::uint32_t(picture.height),
                                       PngChunks::ColourType::Rgba),
                     {}, nullptr, lines, level, compressor, png, errorMessage);
}
