#ifndef ORVINDEL_RENDER_PNGENCODER_H
#define ORVINDEL_RENDER_PNGENCODER_H

#include "render/indexedimage.h"
#include "render/scaledimage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How hard the encoder works on the image data. Every choice gives the same
// picture; they differ only in file size and time.
enum class PngCompression
{
    Fast,    // the same level as Default, kept for the scripts that name it
    Default, // the quickest: about 1% above zlib's usual size in a quarter of its time
    Best     // the smallest files, about 16% below Default's, at many times its time
};

// The compressor's level for each choice, from 1 (quickest) to 12 (smallest),
// as libdeflate numbers them.
int pngDeflateLevel(PngCompression compression);
constexpr int quickestDeflateLevel = 1;
constexpr int smallestDeflateLevel = 12;

// What makes the zlib streams of PNG files. The core writes the container; the
// program around it brings the compressor (libdeflate in the native programs).
class ZlibCompressor
{
public:
    virtual ~ZlibCompressor() = default;
    // The most bytes that a stream of `size` bytes of data can take at the level.
    virtual std::size_t bound(std::size_t size, int level) = 0;
    // Compresses the data at the level into `out`, which holds `capacity`
    // bytes (bound's at least), as one zlib stream; its length, or 0 when it
    // could not (no memory for the compressor).
    virtual std::size_t compress(const std::uint8_t *data, std::size_t size, std::uint8_t *out,
                                 std::size_t capacity, int level) = 0;
};

// The CRC-32 of PNG and zlib, continued from `crc` (0 to start) over the bytes.
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t *bytes, std::size_t size);

// The pieces of the PNG container, for every PNG the programs write (the
// minimap, the thumbnail and the animated PNG of a timelapse): numbers are
// big-endian, and a chunk is its data's length, its four-letter type, its data
// and the CRC-32 of type and data.
namespace PngChunks {
// The eight bytes that open every PNG file.
const std::array<std::uint8_t, 8> &signature();
void putBigEndian32(std::vector<std::uint8_t> &out, std::uint32_t value);
void putBigEndian16(std::vector<std::uint8_t> &out, std::uint16_t value);
// Appends one whole chunk.
void appendChunk(std::vector<std::uint8_t> &png, const char *type, const std::uint8_t *data,
                 std::size_t size);
void appendChunk(std::vector<std::uint8_t> &png, const char *type,
                 const std::vector<std::uint8_t> &data);
// The data of an IHDR chunk: 8 bits a sample, deflate, a filter-type byte per
// row, not interlaced.
enum class ColourType : std::uint8_t
{
    Rgb = 2,
    Palette = 3,
    Rgba = 6,
};
std::vector<std::uint8_t> header(std::uint32_t width, std::uint32_t height, ColourType type);
// The data of an APNG's acTL: the number of frames and of plays, 0 for ever.
std::vector<std::uint8_t> animationControl(std::uint32_t frames, std::uint32_t plays);
// The data of an APNG's fcTL for a frame of the whole canvas that shows for
// delayMs milliseconds, is left as it is and replaces what was there.
std::vector<std::uint8_t> frameControl(std::uint32_t sequence, std::uint32_t width,
                                       std::uint32_t height, std::uint16_t delayMs);
// The data as one zlib stream at the level; empty when it could not be made.
std::vector<std::uint8_t> zlibStream(ZlibCompressor &compressor, const std::uint8_t *data,
                                     std::size_t size, int level);
} // namespace PngChunks

// Encodes the image as the bytes of an 8-bit palette PNG file: the colour
// table becomes the palette entry for entry and in order (even when it holds
// only black, or grey steps), each pixel's byte its palette index, and a
// transparency chunk is added only when some colour is not fully opaque. An
// image without pixels or with a pixel beyond its table, and a level outside 1
// to 12, are refused: the result is false, png is left empty and, when
// errorMessage is given, it says why. Safe to call from several threads at
// once with a compressor each.
bool encodePng(const IndexedImage &image, int level, ZlibCompressor &compressor,
               std::vector<std::uint8_t> *png, std::string *errorMessage = nullptr);

// Encodes the picture as an 8-bit RGBA PNG file (colour type 6), its colours as
// they are (straight alpha). Refusals as encodePng's.
bool encodeRgbaPng(const RgbaImage &picture, int level, ZlibCompressor &compressor,
                   std::vector<std::uint8_t> *png, std::string *errorMessage = nullptr);

#endif
