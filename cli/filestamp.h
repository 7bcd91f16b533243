#ifndef ORVINDEL_CLI_FILESTAMP_H
#define ORVINDEL_CLI_FILESTAMP_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A file's size and modification time, to tell whether it changed since an
// earlier run or is newer than another file.
struct FileStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch

    bool operator==(const FileStamp &other) const
    {
        return exists == other.exists && size == other.size && modified == other.modified;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

// The stamp of the file that the path names (following symbolic links);
// `exists` is false when there is none.
FileStamp fileStamp(const QByteArray &path);

// Whether `output` exists and was modified after `input`, so that drawing the
// input again would only write the same picture.
bool isNewerThan(const QString &output, const QString &input);

#endif
