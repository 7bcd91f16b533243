#include "render/pngfile.h"

#include <QImage>
#include <QSaveFile>

namespace {
void setMessage(QString *errorMessage, const QString &text)
{
    if (errorMessage)
        *errorMessage = text;
}
} // namespace

bool savePng(const QImage &image, const QString &path, QString *errorMessage,
             PngCompression compression)
{
    // The whole file is encoded before anything is opened, so an image that
    // cannot be written does not even touch an existing file of that name.
    QByteArray png;
    if (!encodePng(image, compression, &png, errorMessage))
        return false;

    return saveFileWhole(png, path, errorMessage);
}

bool saveFileWhole(const QByteArray &bytes, const QString &path, QString *errorMessage)
{
    // QSaveFile writes to a temporary file next to the target and renames it over
    // the target only on commit(), so the target is replaced whole or not at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setMessage(errorMessage, file.errorString());
        return false;
    }
    // QSaveFile buffers what it is handed, and a write that fails when the
    // buffer goes out (a full disk, a size limit) does not stop commit() from
    // renaming the truncated file over the target. So the buffer is flushed here
    // and the device's error state decides before anything is committed.
    const bool written =
        file.write(bytes) == bytes.size() && file.flush() && file.error() == QFileDevice::NoError;
    if (!written) {
        const QString why = file.error() != QFileDevice::NoError
                                ? file.errorString()
                                : QStringLiteral("the file could not be written whole");
        file.cancelWriting();
        setMessage(errorMessage, why);
        return false;
    }
    if (!file.commit()) {
        setMessage(errorMessage, file.errorString());
        return false;
    }
    return true;
}
