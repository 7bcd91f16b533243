#include "files/pngfile.h"

#include "files/filecommit.h"

#include <QFile>
#include <QImage>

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
    return commitFile(bytes, QFile::encodeName(path), Durability::SyncEachFile, errorMessage);
}
