/*
 * Encodes images as PNG bytes and writes bytes to disk. The encoding functions let the core fill a
 * std::vector with the calling thread's compressor, then handOver copies the result into Qt's
 * types or passes the reason on. savePng joins both halves: encodePng first, then saveFileWhole,
 * which leaves the writing to commitFile.
 */
#include "files/pngfile.h"

#include "files/deflatecompressor.h"
#include "files/filecommit.h"

#include <QFile>

#include <limits>
#include <string>
#include <vector>

namespace {

// The encoder's outcome in Qt's types.
bool handOver(bool encoded, const std::vector<std::uint8_t> &bytes, const std::string &why,
              QByteArray *png, QString *errorMessage)
{
    // Cleared before the outcome is looked at, so a failed call leaves no bytes of an earlier
    // picture behind.
    png->clear();
    if (!encoded) {
        if (errorMessage)
            *errorMessage = QString::fromStdString(why);
        return false;
    }
    if (bytes.size() > std::size_t(std::numeric_limits<qsizetype>::max()))
        return false;
    *png = QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    return true;
}

} // namespace

bool encodePng(const IndexedImage &image, PngCompression compression, QByteArray *png,
               QString *errorMessage)
{
    return encodePngAtLevel(image, pngDeflateLevel(compression), png, errorMessage);
}

bool encodePngAtLevel(const IndexedImage &image, int deflateLevel, QByteArray *png,
                      QString *errorMessage)
{
    std::vector<std::uint8_t> bytes;
    std::string why;
    // Five arguments with a compressor pick the core's overload, not the four-argument encodePng
    // above, which would call back into this function.
    const bool encoded = encodePng(image, deflateLevel, threadDeflateCompressor(), &bytes, &why);
    return handOver(encoded, bytes, why, png, errorMessage);
}

bool encodeRgbaPng(const RgbaImage &picture, QByteArray *png, QString *errorMessage)
{
    std::vector<std::uint8_t> bytes;
    std::string why;
    const bool encoded = encodeRgbaPng(picture, pngDeflateLevel(PngCompression::Default),
                                       threadDeflateCompressor(), &bytes, &why);
    return handOver(encoded, bytes, why, png, errorMessage);
}

bool savePng(const IndexedImage &image, const QString &path, QString *errorMessage,
             PngCompression compression)
{
    // The whole file is encoded before anything is opened, so an image that
    // cannot be written does not even touch an existing file of that name.
    QByteArray png;
    // On refusal handOver has already set the reason, so it is passed up unchanged.
    if (!encodePng(image, compression, &png, errorMessage))
        return false;
    return saveFileWhole(png, path, errorMessage);
}

bool saveFileWhole(const QByteArray &bytes, const QString &path, QString *errorMessage)
{
    return commitFile(bytes, QFile::encodeName(path), Durability::SyncEachFile, errorMessage);
}
