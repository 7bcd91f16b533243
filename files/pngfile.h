#ifndef ORVINDEL_FILES_PNGFILE_H
#define ORVINDEL_FILES_PNGFILE_H

#include "render/indexedimage.h"
#include "render/pngencoder.h"
#include "render/scaledimage.h"

#include <QByteArray>
#include <QString>

// The PNG files of the native programs: the core's encoding with the calling
// thread's libdeflate compressor (see threadDeflateCompressor), into Qt's
// bytes, and the durable writing of the file.

// An 8-bit palette PNG of the image (see the core's encodePng), at the choice
// or at any of libdeflate's levels, 1 to 12 (for the benchmark that measures
// them all). False with png empty and the reason when it is refused.
bool encodePng(const IndexedImage &image, PngCompression compression, QByteArray *png,
               QString *errorMessage = nullptr);
bool encodePngAtLevel(const IndexedImage &image, int deflateLevel, QByteArray *png,
                      QString *errorMessage = nullptr);
// An 8-bit RGBA PNG of the picture (see encodeRgbaPng), at the default level.
bool encodeRgbaPng(const RgbaImage &picture, QByteArray *png, QString *errorMessage = nullptr);

// Writes the image as an 8-bit palette PNG with its colour table in order (see
// encodePng) under exactly this name, durable before the call returns. A
// regular file is replaced whole or not at all: an existing file stays
// untouched when the write fails; anything else (a device, a FIFO) is written
// into, never replaced (see commitFile). On failure the result is false and,
// when errorMessage is given, it says why.
bool savePng(const IndexedImage &image, const QString &path, QString *errorMessage = nullptr,
             PngCompression compression = PngCompression::Default);

// Writes the bytes as the file under exactly this name as savePng does (see
// commitFile): an existing regular file stays untouched when the write fails.
bool saveFileWhole(const QByteArray &bytes, const QString &path, QString *errorMessage = nullptr);

#endif
