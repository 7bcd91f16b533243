#ifndef ORVINDEL_FILES_FILECOMMIT_H
#define ORVINDEL_FILES_FILECOMMIT_H

#include <QByteArray>
#include <QString>

struct stat;

// How finished bytes reach the disk. A path travels as the exact bytes the
// system knows it by (QFile::encodeName of a QString path), so names that are
// not valid UTF-8 are written as given.

// What the caller knows of the target's name before writing.
enum class TargetName
{
    Unknown, // the name is looked at first, to tell a name not yet taken, a
             // regular file, a link and the rest apart
    // Seen not taken by a look of the caller's just before (a batch looks at
    // every output while it plans): not looked at again. The bytes go to a
    // file without a name, linked in at commit(); a name that was taken
    // meanwhile is looked at then and handled as with Unknown, the bytes
    // copied to what it calls for. Where the file system has no files without
    // a name, the same as Unknown.
    NotTaken
};

// When the written data is made durable.
enum class Durability
{
    SyncEachFile, // before commitFile returns (the window's Save)
    SyncLater     // by the caller, once for many files (syncFileSystems)
};

// Writes a file whole, in as many pieces as the caller has, at `path`:
// - a regular file, or nothing yet, is replaced atomically: the bytes go to a
//   temporary file in the same folder that commit() renames over the target,
//   so the target is whole or untouched, never half written; a replaced file
//   keeps its permissions. For a name not yet taken the temporary file has no
//   name at all where the file system allows (O_TMPFILE): commit() links it
//   in under the target's name, one change to the folder instead of a
//   creation and a rename, each of which waits for the folder's lock while
//   other writers change the folder;
// - a symbolic link stays a link: the file it leads to is replaced, or, when
//   the link dangles, created (as POSIX cp does);
// - any other existing target (a device, a FIFO, a socket; also through a
//   symbolic link) is written into directly, as cp does, and never renamed
//   over. A FIFO without a reader fails at once instead of waiting for one.
//   What was opened is checked again: a target that became a regular file
//   meanwhile is replaced atomically like any other regular file.
// A write past the file-size limit fails with "File too large" when the
// program ignores SIGXFSZ, as every Orvindel program does. Failures are sticky:
// after the first one, write() and commit() return false, and commit() gives
// the first reason. Without a successful commit() nothing of the new file
// stays (the temporary file is removed when the object goes).
class FileCommit
{
public:
    FileCommit(const QByteArray &path, Durability durability,
               TargetName name = TargetName::Unknown);
    // The same for `name`, one name without a slash, inside an already opened
    // folder, which must stay open until the object is gone. A symbolic link at
    // `name` is never followed: it is a failure that names it. Everything goes
    // relative to the folder (openat with O_NOFOLLOW, renameat, unlinkat).
    FileCommit(int folderFd, const QByteArray &name, Durability durability);
    ~FileCommit();
    FileCommit(const FileCommit &) = delete;
    FileCommit &operator=(const FileCommit &) = delete;

    // Appends the bytes; false after the first failure.
    bool write(const QByteArray &bytes);
    // The modification time, in nanoseconds since the epoch, that the file
    // gets when it is replaced; a device or FIFO written into keeps its own.
    void setModified(qint64 nanoseconds);
    // The file whole at the name, or the old one left as it was; false with
    // the reason otherwise. Call it once.
    bool commit(QString *why = nullptr);

private:
    bool fail(int errorNumber);
    bool failed() const;
    void open(const QByteArray &path);
    bool openUnnamedFor(const QByteArray &path);
    void lookAtTakenName();
    void copyFrom(int from);
    void openInFolder(int folder, const QByteArray &name);
    void replace(const QByteArray &path, const struct stat *existing);
    void replaceInFolder(const QByteArray &name, const struct stat *existing);
    bool becameRegular(int fd, struct stat *opened);
    void writeInto(int fd);
    bool openUnnamed();
    bool linkUnnamed();
    bool nameUnnamedTemporarily();
    bool settle();
    void discard();

    Durability when;           // when the written data is made durable
    int folderDescriptor = -1; // the folder that holds the target
    bool ownsFolder = false;   // whether folderDescriptor was opened here and is closed here
    QByteArray targetName;     // the target's name inside folderDescriptor
    QByteArray temporaryName;  // the temporary file's name, empty when writing into the target
    int fileDescriptor = -1;   // where write() puts the bytes
    bool unnamed = false;      // fileDescriptor is a file without a name, linked in by commit()
    QByteArray unlookedPath;   // the path of a name not looked at (TargetName::NotTaken), if any
    bool namedOnly = false;    // temporary files get a name from the start
    int error = 0;             // the first failure's errno, 0 while all is well
    QString failure;           // the first failure's reason when errno cannot say it
    bool finished = false;     // commit() has been called
    qint64 modified = -1;      // the replaced file's modification time; -1: when written
};

// Writes the bytes as the file at `path` (see FileCommit). On failure returns
// false and, when `why` is given, the system's reason.
bool commitFile(const QByteArray &bytes, const QByteArray &path, Durability durability,
                QString *why = nullptr);

// Writes the bytes to standard output, whole; false with the reason otherwise.
bool writeToStandardOutput(const QByteArray &bytes, QString *why = nullptr);

// Makes everything written to the file systems that hold these files durable,
// each file system once. False with the first reason if any sync failed.
bool syncFileSystems(const QList<QByteArray> &paths, QString *why = nullptr);

#endif
