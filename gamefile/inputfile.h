#ifndef ORVINDEL_GAMEFILE_INPUTFILE_H
#define ORVINDEL_GAMEFILE_INPUTFILE_H

#include <QByteArray>
#include <QString>

class QIODevice;

// Opening a game file. A path travels as the exact bytes the system knows it by
// (argv, readdir, or QFile::encodeName of a QString), so a name that is not
// valid UTF-8 opens as given.

// Which inputs a caller takes.
enum class InputKinds
{
    Any,        // also pipes, devices and process substitutions (the command line)
    RegularOnly // regular files alone; opening never waits (the window)
};

// Inputs that cannot seek are read whole into memory; past this they fail.
constexpr qint64 largestStreamedInput = qint64(64) << 20;

// Opens the file read-only as a device positioned at its start: a regular file
// as it is, anything else (a pipe, a device) read whole into memory first, so
// that the same bytes give the same picture wherever they come from. Null on
// failure, with the reason in `why` (the system's words, e.g. "Permission
// denied"). The caller owns the device.
QIODevice *openGameFile(const QByteArray &path, InputKinds kinds, QString *why);

// The same for a descriptor already open for reading, which the device takes
// over (closed with it, or at once on failure). A FIFO opened without waiting
// for a writer must have O_NONBLOCK cleared first.
QIODevice *adoptGameFile(int fd, QString *why);

#endif
