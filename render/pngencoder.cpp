// The PNG container around an indexed image, written by hand: a signature and
// four kinds of chunk (IHDR, PLTE, the optional tRNS, IDAT, IEND), each stored
// as its length, its four-letter type, its data and a CRC-32 of type and data.
// The pixel data is compressed in one piece by libdeflate, which is several
// times quicker than zlib at the same size.

#include "render/pngencoder.h"

#include <QImage>

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const char pngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
constexpr int chunkOverhead = 12; // length, type and CRC around a chunk's data
constexpr int headerDataSize = 13;
constexpr int largestPalette = 256;

// libdeflate's levels run from 1 (quickest) to 12 (smallest).
constexpr int quickestLevel = 1;
constexpr int smallestLevel = 12;

// A compressor holds large tables, so each thread keeps one per level for the
// next image instead of allocating them again for every file of a batch.
class ThreadCompressors
{
public:
    ThreadCompressors() = default;
    ThreadCompressors(const ThreadCompressors &) = delete;
    ThreadCompressors &operator=(const ThreadCompressors &) = delete;
    ~ThreadCompressors()
    {
        for (libdeflate_compressor *compressor : compressors)
            libdeflate_free_compressor(compressor);
    }

    // Null when there is no memory for one. The level is one of libdeflate's.
    libdeflate_compressor *forLevel(int level)
    {
        libdeflate_compressor *&compressor = compressors[size_t(level)];
        if (!compressor)
            compressor = libdeflate_alloc_compressor(level);
        return compressor;
    }

private:
    std::array<libdeflate_compressor *, smallestLevel + 1> compressors{};
};

thread_local ThreadCompressors threadCompressors;

void putBigEndian32(char *at, quint32 value)
{
    at[0] = char(value >> 24);
    at[1] = char(value >> 16);
    at[2] = char(value >> 8);
    at[3] = char(value);
}

// Fills in length, type and CRC of a chunk whose data already stands at
// start + 8, and returns where the next chunk starts.
char *closeChunk(char *start, const char *type, quint32 dataSize)
{
    putBigEndian32(start, dataSize);
    std::memcpy(start + 4, type, 4);
    const quint32 crc = quint32(libdeflate_crc32(0, start + 4, size_t(dataSize) + 4));
    putBigEndian32(start + 8 + dataSize, crc);
    return start + 8 + dataSize + 4;
}

void setEncoderMessage(QString *errorMessage, const QString &text)
{
    if (errorMessage)
        *errorMessage = text;
}

// The largest of the bytes, taken sixteen at a time so that the compiler can
// compare them in vector registers: a byte-by-byte scan costs as much as
// copying the rows.
uchar largestByte(const uchar *bytes, size_t count)
{
    uchar lanes[16] = {};
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
#pragma GCC unroll 16
        for (size_t k = 0; k < 16; ++k)
            lanes[k] = std::max(lanes[k], bytes[i + k]);
    uchar largest = 0;
    for (const uchar lane : lanes)
        largest = std::max(largest, lane);
    for (; i < count; ++i)
        largest = std::max(largest, bytes[i]);
    return largest;
}

// The image rows as PNG scanlines: each row's index bytes after a filter-type
// byte of 0 (none). Palette indices are labels, not quantities, so the
// arithmetic filters only make the data harder to compress (on the minimaps
// every other choice gave larger files). Also yields the largest index in use.
std::vector<uchar> scanlines(const QImage &image, int *largestIndex)
{
    const size_t width = size_t(image.width());
    std::vector<uchar> lines((width + 1) * size_t(image.height()));
    uchar largest = 0;
    uchar *line = lines.data();
    for (int y = 0; y < image.height(); ++y) {
        *line++ = 0;
        std::memcpy(line, image.constScanLine(y), width);
        largest = std::max(largest, largestByte(line, width));
        line += width;
    }
    *largestIndex = largest;
    return lines;
}

} // namespace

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
        return 1;
    case PngCompression::Best:
        return smallestLevel;
    }
    return 1;
}

bool encodePng(const QImage &image, PngCompression compression, QByteArray *png,
               QString *errorMessage)
{
    return encodePngAtLevel(image, pngDeflateLevel(compression), png, errorMessage);
}

bool encodePngAtLevel(const QImage &image, int deflateLevel, QByteArray *png, QString *errorMessage)
{
    png->clear();
    if (deflateLevel < quickestLevel || deflateLevel > smallestLevel) {
        setEncoderMessage(errorMessage,
                          QStringLiteral("compression level %1 is not one of %2 to %3")
                              .arg(QString::number(deflateLevel), QString::number(quickestLevel),
                                   QString::number(smallestLevel)));
        return false;
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        setEncoderMessage(errorMessage, QStringLiteral("the image has no pixels"));
        return false;
    }
    if (image.format() != QImage::Format_Indexed8) {
        setEncoderMessage(errorMessage, QStringLiteral("only 8-bit indexed images are written"));
        return false;
    }
    const int colours = image.colorCount();
    if (colours < 1 || colours > largestPalette) {
        setEncoderMessage(errorMessage,
                          QStringLiteral("the colour table has %1 entries; a palette holds 1 to %2")
                              .arg(QString::number(colours), QString::number(largestPalette)));
        return false;
    }

    int largestIndex = 0;
    const std::vector<uchar> lines = scanlines(image, &largestIndex);
    if (largestIndex >= colours) {
        setEncoderMessage(errorMessage,
                          QStringLiteral("a pixel has colour index %1, beyond the %2 colours of "
                                         "the colour table")
                              .arg(QString::number(largestIndex), QString::number(colours)));
        return false;
    }
    libdeflate_compressor *compressor = threadCompressors.forLevel(deflateLevel);
    if (!compressor) {
        setEncoderMessage(errorMessage, QStringLiteral("not enough memory for the PNG encoder"));
        return false;
    }

    // Alpha values are stored up to the last colour that is not fully opaque.
    int alphaCount = 0;
    for (int i = 0; i < colours; ++i) {
        if (qAlpha(image.color(i)) != 255)
            alphaCount = i + 1;
    }

    const size_t compressedBound = libdeflate_zlib_compress_bound(compressor, lines.size());
    const size_t fileBound = sizeof pngSignature + chunkOverhead + headerDataSize + chunkOverhead +
                             3 * size_t(colours) + (alphaCount ? chunkOverhead + alphaCount : 0) +
                             chunkOverhead + compressedBound + chunkOverhead;
    png->resize(qsizetype(fileBound));
    char *at = png->data();
    std::memcpy(at, pngSignature, sizeof pngSignature);
    at += sizeof pngSignature;

    char *data = at + 8;
    putBigEndian32(data, quint32(image.width()));
    putBigEndian32(data + 4, quint32(image.height()));
    data[8] = 8;  // bits per index
    data[9] = 3;  // colour type: palette
    data[10] = 0; // deflate compression
    data[11] = 0; // adaptive filtering, a filter-type byte per row
    data[12] = 0; // not interlaced
    at = closeChunk(at, "IHDR", headerDataSize);

    data = at + 8;
    for (int i = 0; i < colours; ++i) {
        const QRgb colour = image.color(i);
        *data++ = char(qRed(colour));
        *data++ = char(qGreen(colour));
        *data++ = char(qBlue(colour));
    }
    at = closeChunk(at, "PLTE", quint32(3 * colours));

    if (alphaCount) {
        data = at + 8;
        for (int i = 0; i < alphaCount; ++i)
            data[i] = char(qAlpha(image.color(i)));
        at = closeChunk(at, "tRNS", quint32(alphaCount));
    }

    const size_t compressed =
        libdeflate_zlib_compress(compressor, lines.data(), lines.size(), at + 8, compressedBound);
    if (compressed == 0 || compressed > 0x7fffffff) {
        png->clear();
        setEncoderMessage(errorMessage, QStringLiteral("the image data could not be compressed"));
        return false;
    }
    at = closeChunk(at, "IDAT", quint32(compressed));
    at = closeChunk(at, "IEND", 0);
    png->truncate(qsizetype(at - png->constData()));
    return true;
}

QByteArray PngContainer::signature()
{
    return QByteArray(pngSignature, sizeof pngSignature);
}

void PngContainer::appendChunk(QByteArray *png, const char *type, const QByteArray &data)
{
    const qsizetype start = png->size();
    png->resize(start + chunkOverhead + data.size());
    char *at = png->data() + start;
    if (!data.isEmpty())
        std::memcpy(at + 8, data.constData(), size_t(data.size()));
    closeChunk(at, type, quint32(data.size()));
}

QByteArray PngContainer::zlibStream(const uchar *data, size_t size, PngCompression compression)
{
    libdeflate_compressor *compressor = threadCompressors.forLevel(pngDeflateLevel(compression));
    if (!compressor)
        return QByteArray();
    const size_t bound = libdeflate_zlib_compress_bound(compressor, size);
    if (bound > size_t(std::numeric_limits<qsizetype>::max()))
        return QByteArray();
    QByteArray stream(qsizetype(bound), Qt::Uninitialized);
    const size_t compressed =
        libdeflate_zlib_compress(compressor, data, size, stream.data(), bound);
    stream.truncate(qsizetype(compressed));
    return stream;
}
