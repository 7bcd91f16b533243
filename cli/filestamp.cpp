/*
 * Stamps files through stat and judges an output against its input by their modification times.
 */
#include "cli/filestamp.h"

#include <QFile>

#include <sys/stat.h>

FileStamp fileStamp(const QByteArray &path)
{
    FileStamp stamp;
    struct stat status;
    // Any stat failure, such as a folder that may not be searched, also reads as absent.
    if (::stat(path.constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(status.st_size);
    stamp.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + qint64(status.st_mtim.tv_nsec);
    return stamp;
}

bool isNewerThan(const QString &output, const QString &input)
{
    const FileStamp made = fileStamp(QFile::encodeName(output));
    const FileStamp source = fileStamp(QFile::encodeName(input));
    // Equal times give false, as does either file missing.
    return made.exists && source.exists && made.modified > source.modified;
}
