#include "render/filecommit.h"

#include <QList>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failWith(QString *why, int error)
{
    if (why)
        *why = systemReason(error);
    return false;
}

// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : value(fd) {}
    ~Descriptor()
    {
        if (value >= 0)
            ::close(value);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return value; }
    // Closes now; false with errno set when the close reports a late write error.
    bool close()
    {
        const int fd = value;
        value = -1;
        return ::close(fd) == 0;
    }

private:
    int value;
};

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

// The folder part and the name part of a path ("." for a bare name).
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// A name for the temporary file, hidden and next to the target. A name that
// would pass the system's limit on one name falls back to a short one.
QByteArray temporaryName(const QByteArray &targetName, bool shortForm)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(8, '\0');
    for (char &c : suffix)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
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

// A regular file, or a name not yet taken: the bytes go to a temporary file in
// the same folder, which is renamed over the target once it is complete. The
// folder is opened once and everything after goes relative to it, so only each
// name, not the whole path, has to fit the system's limits.
bool replaceAtomically(const QByteArray &bytes, const QByteArray &path, const struct stat *existing,
                       Durability durability, QString *why)
{
    const QByteArray name = nameOf(path);
    if (name.isEmpty())
        return failWith(why, EISDIR);
    const Descriptor folder(::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return failWith(why, errno);

    QByteArray temporary;
    Descriptor file(createTemporary(folder.get(), name, 0666, &temporary));
    if (file.get() < 0)
        return failWith(why, errno);
    auto discard = [&](int error) {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return failWith(why, error);
    };
    // A replaced file keeps its permissions; a new one gets 0666 less the umask.
    if (existing && ::fchmod(file.get(), existing->st_mode & 07777) != 0)
        return discard(errno);
    if (!writeAll(file.get(), bytes))
        return discard(errno);
    if (durability == Durability::SyncEachFile && ::fdatasync(file.get()) != 0)
        return discard(errno);
    if (!file.close())
        return discard(errno);
    if (::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
        return discard(errno);
    // The rename itself is durable once the folder is synced.
    if (durability == Durability::SyncEachFile && ::fsync(folder.get()) != 0 && errno != EINVAL)
        return failWith(why, errno);
    return true;
}

// Any existing target that is not a regular file: written into, never renamed
// over. O_NONBLOCK makes opening a FIFO without a reader fail (ENXIO) instead
// of waiting; writing then blocks as usual.
bool writeInto(const QByteArray &bytes, const QByteArray &path, QString *why)
{
    const Descriptor file(::open(path.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return failWith(why, errno);
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return failWith(why, errno);
    if (!writeAll(file.get(), bytes))
        return failWith(why, errno);
    return true;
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

} // namespace

QString systemReason(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof(buffer)));
}

bool commitFile(const QByteArray &bytes, const QByteArray &path, Durability durability,
                QString *why)
{
    if (path.isEmpty() || path.contains('\0'))
        return failWith(why, ENOENT);
    struct stat target;
    if (::stat(path.constData(), &target) != 0) {
        // A dangling link or a name not yet taken is created; anything else
        // (a loop of links, a folder that may not be searched) is the reason.
        if (errno != ENOENT)
            return failWith(why, errno);
        return replaceAtomically(bytes, path, nullptr, durability, why);
    }
    if (S_ISDIR(target.st_mode))
        return failWith(why, EISDIR);
    if (!S_ISREG(target.st_mode))
        return writeInto(bytes, path, why);
    return replaceAtomically(bytes, resolvedPath(path), &target, durability, why);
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
        const QByteArray folder = folderOf(path);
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
