#ifndef ORVINDEL_FILES_INPUTFILE_H
#define ORVINDEL_FILES_INPUTFILE_H

#include <QByteArray>
#include <QString>

class ByteSource;

// Opening a game file. A path travels as the exact bytes the system knows it by
// (argv, readdir, or QFile::encodeName of a QString), so a name that is not
// valid UTF-8 opens as given.

// Which inputs a caller takes.
enum class InputKinds
{
    Any,        // also pipes, devices and process substitutions (the command line)
    RegularOnly // regular files alone; opening never waits (the window)
};

// Inputs are read whole into memory; past this they fail.
constexpr qint64 largestStreamedInput = qint64(64) << 20;

// Opens the file read-only and hands out its bytes, read whole into memory
// first (a MemoryByteSource), from a regular file as from a pipe or a device,
// so that reading it later costs no calls to the system and the same bytes give
// the same picture wherever they come from. A regular file that the system
// fails to read is handed over as the open file instead, and fails where it is
// read. Null on failure, with the reason in `why` (the system's words, e.g.
// "Permission denied"). With `regular`, whether the bytes came from a regular
// file, which can be opened again by its path, unlike a pipe. The caller owns
// the source.
ByteSource *openGameFile(const QByteArray &path, InputKinds kinds, QString *why,
                         bool *regular = nullptr);

// The same for a descriptor already open for reading, which the source takes
// over (closed with it, or at once on failure). A FIFO opened without waiting
// for a writer must have O_NONBLOCK cleared first.
ByteSource *adoptGameFile(int fd, QString *why, bool *regular = nullptr);

#endif
