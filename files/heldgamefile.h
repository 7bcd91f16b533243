#ifndef ORVINDEL_FILES_HELDGAMEFILE_H
#define ORVINDEL_FILES_HELDGAMEFILE_H

#include "files/inputfile.h"
#include "gamefile/gamefilereader.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Owns the game file of one load: its bytes as openGameFile hands them out.
class FileHolder
{
public:
    // Opens the file read-only and reads it whole (see openGameFile); whether
    // that worked is judged later, by the job.
    FileHolder(const QByteArray &path, InputKinds kinds);
    // Takes over a source already filled (a memory source in tests and fuzzers).
    explicit FileHolder(ByteSource *bytes);
    ~FileHolder();
    FileHolder(const FileHolder &) = delete;
    FileHolder &operator=(const FileHolder &) = delete;

protected:
    std::unique_ptr<ByteSource> held; // the file's bytes; null when it could not be opened
    QString whyNotOpened;             // why it could not be opened, in the system's words
};

// A game file opened by its path and held for one load, with the reader over
// its bytes.
class HeldGameFile : private FileHolder, public GameFileReader
{
public:
    explicit HeldGameFile(const QString &path);
    // The same by the exact bytes of the path.
    HeldGameFile(const QByteArray &path, InputKinds kinds);
    // Takes over a source already filled.
    explicit HeldGameFile(ByteSource *bytes);
};

#endif
