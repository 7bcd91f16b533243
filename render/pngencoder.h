#ifndef ORVINDEL_RENDER_PNGENCODER_H
#define ORVINDEL_RENDER_PNGENCODER_H

#include <QByteArray>
#include <QString>

class QImage;

// How hard the encoder works on the image data. Every choice gives the same
// picture; they differ only in file size and time.
enum class PngCompression
{
    Fast,    // the same level as Default, kept for the scripts that name it
    Default, // the quickest: about 1% above zlib's usual size in a quarter of its time
    Best     // the smallest files, about 16% below Default's, at many times its time
};

// Encodes an 8-bit indexed image as the bytes of an 8-bit palette PNG file: the
// colour table becomes the palette entry for entry and in order (even when it
// holds only black, or grey steps), each pixel's byte its palette index, and a
// transparency chunk is added only when some colour is not fully opaque.
// Images of other formats, without pixels, without a colour table or with a
// pixel beyond the table are refused: the result is false, png is left empty
// and, when errorMessage is given, it says why. Safe to call from several
// threads at once.
bool encodePng(const QImage &image, PngCompression compression, QByteArray *png,
               QString *errorMessage = nullptr);

// libdeflate's level for each choice, from 1 (quickest) to 12 (smallest).
int pngDeflateLevel(PngCompression compression);

// encodePng at any of libdeflate's levels, 1 to 12, for the benchmark that
// measures them all; a level outside them is refused like a bad image.
bool encodePngAtLevel(const QImage &image, int deflateLevel, QByteArray *png,
                      QString *errorMessage = nullptr);

// The pieces of the PNG container, for writers of other kinds of PNG file (the
// animated PNG of a timelapse), so that every PNG comes from the same chunk code.
namespace PngContainer {
// The eight bytes that open every PNG file.
QByteArray signature();
// Appends one chunk: its length, its four-letter type, its data and the CRC-32
// of type and data.
void appendChunk(QByteArray *png, const char *type, const QByteArray &data);
// The data as one zlib stream at the level asked for, by the calling thread's
// compressor; empty when there is no memory for it.
QByteArray zlibStream(const uchar *data, size_t size, PngCompression compression);
} // namespace PngContainer

#endif
