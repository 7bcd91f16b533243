#ifndef ORVINDEL_RENDER_FILECOMMIT_H
#define ORVINDEL_RENDER_FILECOMMIT_H

#include <QByteArray>
#include <QString>

// How finished bytes reach the disk. A path travels as the exact bytes the
// system knows it by (QFile::encodeName of a QString path), so names that are
// not valid UTF-8 are written as given.

// When the written data is made durable.
enum class Durability
{
    SyncEachFile, // before commitFile returns (the window's Save)
    SyncLater     // by the caller, once for many files (syncFileSystems)
};

// Writes the bytes as the file at `path`:
// - a regular file, or nothing yet, is replaced atomically: the bytes go to a
//   temporary file in the same folder that is then renamed over the target, so
//   the target is whole or untouched, never half written;
// - any other existing target (a device, a FIFO, a socket; also through a
//   symbolic link) is written into directly, as cp does, and never renamed
//   over. A FIFO without a reader fails at once instead of waiting for one.
// On failure returns false and, when `why` is given, the system's reason.
bool commitFile(const QByteArray &bytes, const QByteArray &path, Durability durability,
                QString *why = nullptr);

// Writes the bytes to standard output, whole; false with the reason otherwise.
bool writeToStandardOutput(const QByteArray &bytes, QString *why = nullptr);

// Makes everything written to the file systems that hold these files durable,
// each file system once. False with the first reason if any sync failed.
bool syncFileSystems(const QList<QByteArray> &paths, QString *why = nullptr);

// The system's words for an errno value, e.g. "No space left on device".
QString systemReason(int error);

#endif
