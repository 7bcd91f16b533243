#ifndef ORVINDEL_FILES_PNGFILE_H
#define ORVINDEL_FILES_PNGFILE_H

#include "render/pngencoder.h"

#include <QString>

class QImage;

// Writes an 8-bit indexed image as an 8-bit palette PNG with its colour table in
// order (see encodePng) under exactly this name, durable before the call
// returns. A regular file is replaced whole or not at all: an existing file
// stays untouched when the write fails; anything else (a device, a FIFO) is
// written into, never replaced (see commitFile). On failure the result is false
// and, when errorMessage is given, it says why.
bool savePng(const QImage &image, const QString &path, QString *errorMessage = nullptr,
             PngCompression compression = PngCompression::Default);

// Writes the bytes as the file under exactly this name as savePng does (see
// commitFile): an existing regular file stays untouched when the write fails.
bool saveFileWhole(const QByteArray &bytes, const QString &path, QString *errorMessage = nullptr);

#endif
