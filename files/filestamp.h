#ifndef ORVINDEL_FILES_FILESTAMP_H
#define ORVINDEL_FILES_FILESTAMP_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A file's size, times and inode, to tell whether it changed since an earlier
// run or is newer than another file. A file put in its place with the same
// size and modification time (cp -p, touch -r, unpacking an archive) still has
// another inode change time, and usually another inode.
struct FileStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
    qint64 changed = 0;  // the inode's last change, nanoseconds since the epoch
    quint64 inode = 0;

    bool operator==(const FileStamp &other) const
    {
        return exists == other.exists && size == other.size && modified == other.modified &&
               changed == other.changed && inode == other.inode;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

// The stamp of the file that the path names (following symbolic links);
// `exists` is false when there is none.
FileStamp fileStamp(const QByteArray &path);

// Whether `output` exists and was drawn from `input` as it is now: a picture
// carries its game file's modification time from before the reading (see
// renderFile), so one modified at that time or later is up to date, and a game
// file changed since, even while it was drawn, is newer.
bool isUpToDate(const QByteArray &output, const QByteArray &input);

#endif
