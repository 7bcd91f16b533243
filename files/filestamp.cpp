/*
 * Turns one stat call into a comparable stamp, and judges an output current by comparing two such
 * stamps.
 */
#include "files/filestamp.h"

#include <sys/stat.h>

FileStamp fileStamp(const QByteArray &path)
{
    FileStamp stamp;
    struct stat status;
    // Any failure, not just a missing file, gives the default stamp.
    if (::stat(path.constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(status.st_size);
    // Widened before multiplying: 2 s and 5 ns give 2000000005.
    stamp.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + qint64(status.st_mtim.tv_nsec);
    stamp.changed = qint64(status.st_ctim.tv_sec) * 1000000000 + qint64(status.st_ctim.tv_nsec);
    stamp.inode = quint64(status.st_ino);
    return stamp;
}

bool isUpToDate(const QByteArray &output, const QByteArray &input)
{
    const FileStamp made = fileStamp(output);
    const FileStamp source = fileStamp(input);
    // Without the existence checks, two missing files would pass as 0 >= 0.
    return made.exists && source.exists && made.modified >= source.modified;
}
