#include "files/filecommit.h"

#include "files/descriptor.h"
#include "files/pathbytes.h"
#include "files/pathtext.h"
#include "files/systemreason.h"

#include <QList>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failWith(QString *why, int error)
{
    if (why)
        *why = systemReason(error);
    return false;
}

// Writes all bytes, through short writes and interrupted calls. False with
// errno set on failure (for instance EFBIG past the file-size limit, whose
// signal the programs ignore).
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *next = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

// A name for the temporary file, hidden and next to the target. A name that
// would pass the system's limit on one name falls back to a short one.
// The suffix's random bytes come from the system, eight at a call (2 us):
// Qt's global generator first seeds a state of 2.5 KB from the processor's
// own random numbers (200 us, some 3% of a one-file run).
QByteArray temporaryName(const QByteArray &targetName, bool shortForm)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8];
    if (::getrandom(random, sizeof(random), GRND_NONBLOCK) != ssize_t(sizeof(random))) {
        const quint64 drawn = QRandomGenerator::global()->generate64();
        std::memcpy(random, &drawn, sizeof(random));
    }
    QByteArray suffix(8, '\0');
    for (int i = 0; i < suffix.size(); ++i)
        suffix[i] = letters[random[i] % (sizeof(letters) - 1)];
    if (!shortForm && targetName.size() + 1 + 1 + suffix.size() <= NAME_MAX)
        return '.' + targetName + '.' + suffix;
    return ".orvindel-" + suffix;
}

// Creates the temporary file in the folder; -1 with errno set on failure.
int createTemporary(int folder, const QByteArray &targetName, mode_t mode, QByteArray *name)
{
    bool shortForm = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = temporaryName(targetName, shortForm);
        const int fd = ::openat(folder, name->constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno == ENAMETOOLONG && !shortForm)
            shortForm = true;
        else if (errno != EEXIST && errno != EINTR)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// The file that a symbolic link leads to, so that replacing it keeps the link.
QByteArray resolvedPath(const QByteArray &path)
{
    struct stat link;
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr),
                                                           &std::free);
    return real ? QByteArray(real.get()) : path;
}

// The name at the end of a chain of symbolic links that leads nowhere: the
// file to create so that the links stay and lead to it. Empty with errno set
// when a link cannot be read.
QByteArray danglingTarget(const QByteArray &path)
{
    QByteArray current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length =
            ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return {};
        if (length >= target.size()) {
            errno = ENAMETOOLONG;
            return {};
        }
        target.truncate(length);
        current = target.startsWith('/') ? target : parentOf(current) + '/' + target;
    }
    errno = ELOOP;
    return {};
}

// The reason for a symbolic link where none is followed.
QString linkNotFollowed(const QByteArray &name)
{
    return QStringLiteral("%1 is a symbolic link, which is not followed here")
        .arg(displayPath(name));
}

// A bare name inside a folder: no slash, no NUL, not empty.
bool isBareName(const QByteArray &name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\0');
}

} // namespace

FileCommit::FileCommit(const QByteArray &path, Durability durability, TargetName name)
    : when(durability)
{
    if (name == TargetName::NotTaken && openUnnamedFor(path))
        return;
    open(path);
}

FileCommit::FileCommit(int folderFd, const QByteArray &name, Durability durability)
    : when(durability)
{
    if (!isBareName(name)) {
        fail(EINVAL);
        return;
    }
    openInFolder(folderFd, name);
}

FileCommit::~FileCommit()
{
    discard();
    if (ownsFolder && folderDescriptor >= 0)
        ::close(folderDescriptor);
}

bool FileCommit::fail(int errorNumber)
{
    if (error == 0 && failure.isEmpty())
        error = errorNumber;
    return false;
}

bool FileCommit::failed() const
{
    return error != 0 || !failure.isEmpty();
}

void FileCommit::open(const QByteArray &path)
{
    if (path.isEmpty() || path.contains('\0')) {
        fail(ENOENT);
        return;
    }
    // Most targets are a name not yet taken or a regular file: one look that
    // follows no link tells them apart from a link, which the looks below
    // follow. On tmpfs each look at a name not yet taken waits for the
    // folder's lock while other workers create and rename files in it.
    struct stat named;
    if (::lstat(path.constData(), &named) != 0) {
        if (errno == ENOENT)
            replace(path, nullptr);
        else
            fail(errno);
        return;
    }
    if (S_ISREG(named.st_mode)) {
        replace(path, &named);
        return;
    }
    if (S_ISDIR(named.st_mode)) {
        fail(EISDIR);
        return;
    }
    struct stat target;
    if (::stat(path.constData(), &target) != 0) {
        // A name not yet taken is created; so is the file that a dangling link
        // leads to, the link staying as it is. Anything else (a loop of links,
        // a folder that may not be searched) is the reason.
        if (errno != ENOENT) {
            fail(errno);
            return;
        }
        const QByteArray created = danglingTarget(path);
        if (created.isEmpty()) {
            fail(errno);
            return;
        }
        replace(created, nullptr);
        return;
    }
    if (S_ISDIR(target.st_mode)) {
        fail(EISDIR);
        return;
    }
    if (S_ISREG(target.st_mode)) {
        replace(resolvedPath(path), &target);
        return;
    }
    // O_NONBLOCK makes opening a FIFO without a reader fail (ENXIO) instead of
    // waiting; writing then blocks as usual.
    const int fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(errno);
        return;
    }
    struct stat opened;
    if (becameRegular(fd, &opened))
        replace(resolvedPath(path), &opened);
}

void FileCommit::openInFolder(int folder, const QByteArray &name)
{
    folderDescriptor = folder;
    struct stat target;
    if (::fstatat(folder, name.constData(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            replaceInFolder(name, nullptr);
        else
            fail(errno);
        return;
    }
    if (S_ISLNK(target.st_mode)) {
        failure = linkNotFollowed(name);
        return;
    }
    if (S_ISDIR(target.st_mode)) {
        fail(EISDIR);
        return;
    }
    if (S_ISREG(target.st_mode)) {
        replaceInFolder(name, &target);
        return;
    }
    const int fd = ::openat(folder, name.constData(),
                            O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            failure = linkNotFollowed(name);
        else
            fail(errno);
        return;
    }
    struct stat opened;
    if (becameRegular(fd, &opened))
        replaceInFolder(name, &opened);
}

// The target opened at `fd`, looked at again: one swapped for a regular file
// since the first look is closed and true is returned, so that the caller
// replaces it (described in `opened`), never writing into it; anything else is
// written into, or the failure kept.
bool FileCommit::becameRegular(int fd, struct stat *opened)
{
    if (::fstat(fd, opened) != 0) {
        fail(errno);
        ::close(fd);
        return false;
    }
    if (S_ISREG(opened->st_mode)) {
        ::close(fd);
        return true;
    }
    writeInto(fd);
    return false;
}

// A regular file, or a name not yet taken: the bytes go to a temporary file in
// the same folder, which is renamed over the target once it is complete. The
// folder is opened once and everything after goes relative to it, so only each
// name, not the whole path, has to fit the system's limits.
void FileCommit::replace(const QByteArray &path, const struct stat *existing)
{
    const QByteArray name = lastNameOf(path);
    if (name.isEmpty()) {
        fail(EISDIR);
        return;
    }
    folderDescriptor = ::open(parentOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0) {
        fail(errno);
        return;
    }
    ownsFolder = true;
    replaceInFolder(name, existing);
}

void FileCommit::replaceInFolder(const QByteArray &name, const struct stat *existing)
{
    targetName = name;
    if (!existing && !namedOnly && openUnnamed())
        return;
    QByteArray temporary;
    fileDescriptor = createTemporary(folderDescriptor, name, 0666, &temporary);
    if (fileDescriptor < 0) {
        fail(errno);
        return;
    }
    temporaryName = temporary;
    // A replaced file keeps its permissions; a new one gets 0666 less the umask.
    if (existing && ::fchmod(fileDescriptor, existing->st_mode & 07777) != 0)
        fail(errno);
}

namespace {

// The path by which linkat() reaches an open file, /proc/self/fd/N, in a
// buffer of the caller's: no allocation between the open and the link.
const char *openFilePath(int fd, char (&buffer)[40])
{
    std::snprintf(buffer, sizeof(buffer), "/proc/self/fd/%d", fd);
    return buffer;
}

// Whether an open file can be linked in by its /proc path: not where /proc is
// missing (a chroot, a container without it), asked once.
bool openFilesCanBeLinked()
{
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

} // namespace

// A file without a name in the folder for the bytes of a new target, readable
// too so that its bytes can be copied when it cannot be linked in; false where
// the file system or the system has no such files, which then take a named
// temporary file.
bool FileCommit::openUnnamed()
{
    if (!openFilesCanBeLinked())
        return false;
    const int fd = ::openat(folderDescriptor, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    fileDescriptor = fd;
    unnamed = true;
    return true;
}

// Links the file without a name in as the target; false with errno set when
// the name is taken meanwhile or the link cannot be made.
bool FileCommit::linkUnnamed()
{
    char buffer[40];
    return ::linkat(AT_FDCWD, openFilePath(fileDescriptor, buffer), folderDescriptor,
                    targetName.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// The file without a name gets a temporary name in the folder instead, as the
// named temporary file it stands for, to be renamed over the target: by a link
// where one can be made, else as a copy of its bytes. False with the failure
// kept.
bool FileCommit::nameUnnamedTemporarily()
{
    const int from = std::exchange(fileDescriptor, -1);
    unnamed = false;
    bool shortForm = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = ::temporaryName(targetName, shortForm);
        char buffer[40];
        if (::linkat(AT_FDCWD, openFilePath(from, buffer), folderDescriptor, name.constData(),
                     AT_SYMLINK_FOLLOW) == 0) {
            temporaryName = name;
            fileDescriptor = from;
            return true;
        }
        if (errno == ENAMETOOLONG && !shortForm)
            shortForm = true;
        else if (errno != EEXIST && errno != EINTR)
            break;
    }
    // No link: the bytes are copied into a named temporary file.
    QByteArray name;
    const int to = createTemporary(folderDescriptor, targetName, 0666, &name);
    if (to < 0) {
        fail(errno);
        ::close(from);
        return false;
    }
    temporaryName = name;
    fileDescriptor = to;
    copyFrom(from);
    ::close(from);
    return !failed() && settle();
}

// For a name seen not taken: the file without a name in the path's folder,
// with the look at the name left to commit(), which needs it only when the
// name was taken meanwhile. False where no such file can be made.
bool FileCommit::openUnnamedFor(const QByteArray &path)
{
    const QByteArray name = lastNameOf(path);
    if (path.isEmpty() || path.contains('\0') || name.isEmpty())
        return false;
    const int folder = ::open(parentOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    folderDescriptor = folder;
    targetName = name;
    if (openUnnamed()) {
        ownsFolder = true;
        unlookedPath = path;
        return true;
    }
    ::close(folder);
    folderDescriptor = -1;
    targetName.clear();
    return false;
}

// The name seen not taken was taken meanwhile, or the file could not be linked
// in: the name is looked at now, as any target is when the file is opened, and
// the bytes written so far are copied to what that calls for (a named
// temporary file, or the FIFO or device written into).
void FileCommit::lookAtTakenName()
{
    const int from = std::exchange(fileDescriptor, -1);
    unnamed = false;
    const QByteArray path = std::exchange(unlookedPath, QByteArray());
    if (ownsFolder)
        ::close(folderDescriptor);
    ownsFolder = false;
    folderDescriptor = -1;
    targetName.clear();
    namedOnly = true;
    open(path);
    if (!failed())
        copyFrom(from);
    ::close(from);
    if (!failed() && !temporaryName.isEmpty())
        settle();
}

// Appends every byte of the file open at `from`, from its start, to the file
// being written; the failure is kept.
void FileCommit::copyFrom(int from)
{
    QByteArray piece(1 << 16, '\0');
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(from, piece.data(), size_t(piece.size()), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0)
                fail(errno);
            return;
        }
        if (!writeAll(fileDescriptor, QByteArray::fromRawData(piece.constData(), got))) {
            fail(errno);
            return;
        }
        offset += got;
    }
}

// Any existing target that is not a regular file: written into, never renamed
// over, with writes that block as usual.
void FileCommit::writeInto(int fd)
{
    fileDescriptor = fd;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        fail(errno);
}

bool FileCommit::write(const QByteArray &bytes)
{
    if (failed() || finished)
        return false;
    return writeAll(fileDescriptor, bytes) || fail(errno);
}

void FileCommit::setModified(qint64 nanoseconds)
{
    modified = nanoseconds;
}

// Gives the written file its modification time and, when each file is made
// durable on its own, its data to the disk; false with the failure kept.
bool FileCommit::settle()
{
    if (modified >= 0) {
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {time_t(modified / 1000000000), long(modified % 1000000000)}};
        if (::futimens(fileDescriptor, times) != 0)
            return fail(errno);
    }
    if (when == Durability::SyncEachFile && ::fdatasync(fileDescriptor) != 0)
        return fail(errno);
    return true;
}

bool FileCommit::commit(QString *why)
{
    if (finished)
        fail(EINVAL);
    finished = true;
    if (!failed() && (unnamed || !temporaryName.isEmpty())) {
        settle();
        if (!failed() && unnamed && linkUnnamed()) {
            unnamed = false;
            if (::close(std::exchange(fileDescriptor, -1)) != 0) {
                // What was linked in may not hold all its bytes: it goes again.
                fail(errno);
                ::unlinkat(folderDescriptor, targetName.constData(), 0);
            } else if (when == Durability::SyncEachFile && ::fsync(folderDescriptor) != 0 &&
                       errno != EINVAL) {
                fail(errno); // the link itself is durable once the folder is synced
            }
        } else if (!failed() && unnamed && !unlookedPath.isEmpty()) {
            lookAtTakenName();
        } else if (!failed() && unnamed) {
            // The name was taken meanwhile, or no link could be made: the file
            // is renamed over the target as a named temporary file is.
            nameUnnamedTemporarily();
        }
        if (!failed() && temporaryName.isEmpty() && fileDescriptor >= 0) {
            // A FIFO or device found at a name taken meanwhile, written into.
            if (::close(std::exchange(fileDescriptor, -1)) != 0)
                fail(errno);
        } else if (!temporaryName.isEmpty()) {
            const int fd = std::exchange(fileDescriptor, -1);
            if (!failed() && ::close(fd) != 0)
                fail(errno);
            else if (failed() && fd >= 0)
                ::close(fd);
            if (!failed() && ::renameat(folderDescriptor, temporaryName.constData(),
                                        folderDescriptor, targetName.constData()) != 0)
                fail(errno);
            if (!failed()) {
                temporaryName.clear();
                // The rename itself is durable once the folder is synced.
                if (when == Durability::SyncEachFile && ::fsync(folderDescriptor) != 0 &&
                    errno != EINVAL)
                    fail(errno);
            }
        }
    } else if (!failed() && fileDescriptor >= 0 &&
               ::close(std::exchange(fileDescriptor, -1)) != 0) {
        fail(errno);
    }
    if (!failed())
        return true;
    discard();
    if (why)
        *why = failure.isEmpty() ? systemReason(error) : failure;
    return false;
}

// Closes what is open and removes the temporary file, if any is left.
void FileCommit::discard()
{
    if (fileDescriptor >= 0)
        ::close(std::exchange(fileDescriptor, -1));
    if (!temporaryName.isEmpty()) {
        ::unlinkat(folderDescriptor, temporaryName.constData(), 0);
        temporaryName.clear();
    }
}

bool commitFile(const QByteArray &bytes, const QByteArray &path, Durability durability,
                QString *why)
{
    FileCommit file(path, durability);
    file.write(bytes);
    return file.commit(why);
}

bool writeToStandardOutput(const QByteArray &bytes, QString *why)
{
    if (!writeAll(STDOUT_FILENO, bytes))
        return failWith(why, errno);
    return true;
}

bool syncFileSystems(const QList<QByteArray> &paths, QString *why)
{
    QSet<QByteArray> folders;
    QSet<dev_t> synced;
    bool allSynced = true;
    for (const QByteArray &path : paths) {
        const QByteArray folder = parentOf(path);
        if (folders.contains(folder))
            continue;
        folders.insert(folder);
        const Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info;
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
            if (allSynced)
                failWith(why, errno);
            allSynced = false;
            continue;
        }
        if (synced.contains(info.st_dev))
            continue;
        synced.insert(info.st_dev);
        if (::syncfs(fd.get()) != 0) {
            if (allSynced)
                failWith(why, errno);
            allSynced = false;
        }
    }
    return allSynced;
}
