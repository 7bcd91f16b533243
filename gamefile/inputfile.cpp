#include "gamefile/inputfile.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemWords(int error)
{
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof(buffer)));
}

QIODevice *failWith(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return nullptr;
}

QString tooLarge()
{
    return QStringLiteral("the input is larger than %1 MiB, more than any game file holds")
        .arg(largestStreamedInput >> 20);
}

// Closes a descriptor when it goes out of scope, also when allocating the
// buffer throws std::bad_alloc on the way out to the caller.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Everything the descriptor delivers, up to the bound, in a buffer that starts
// at sizeHint bytes (a regular file's size) and grows when the input holds
// more. Null on failure, with the reason in `why`, and `error` set when the
// system failed to read. The descriptor stays open.
QIODevice *readWhole(int fd, qint64 sizeHint, QString *why, int *error)
{
    // One byte more than the hint, so that the end shows in the second read.
    const qint64 first = std::clamp<qint64>(sizeHint, 65536, largestStreamedInput) + 1;
    QByteArray bytes(qsizetype(first), Qt::Uninitialized);
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > largestStreamedInput)
                return failWith(why, tooLarge());
            bytes.resize(qsizetype(std::min(2 * filled, largestStreamedInput + 1)));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return failWith(why, systemWords(*error));
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > largestStreamedInput)
        return failWith(why, tooLarge());
    bytes.truncate(qsizetype(filled));
    auto *buffer = new QBuffer;
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

} // namespace

QIODevice *openGameFile(const QByteArray &path, InputKinds kinds, QString *why, bool *regular)
{
    if (regular)
        *regular = false;
    if (path.isEmpty() || path.contains('\0'))
        return failWith(why, systemWords(ENOENT));
    // Without O_NONBLOCK a FIFO without a writer would hold the open; the window
    // takes regular files only and must never wait.
    const int flags =
        O_RDONLY | O_NOCTTY | O_CLOEXEC | (kinds == InputKinds::RegularOnly ? O_NONBLOCK : 0);
    const int fd = ::open(path.constData(), flags);
    if (fd < 0)
        return failWith(why, systemWords(errno));
    if (kinds == InputKinds::RegularOnly) {
        struct stat info;
        if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
            ::close(fd);
            return failWith(why, QStringLiteral("not a regular file"));
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return adoptGameFile(fd, why, regular);
}

QIODevice *adoptGameFile(int fd, QString *why, bool *regular)
{
    if (regular)
        *regular = false;
    Descriptor adopted{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return failWith(why, systemWords(errno));
    if (S_ISDIR(info.st_mode))
        return failWith(why, systemWords(EISDIR));
    if (!S_ISREG(info.st_mode)) {
        int error = 0;
        return readWhole(fd, 0, why, &error);
    }
    if (regular)
        *regular = true;
    if (info.st_size > largestStreamedInput)
        return failWith(why, tooLarge());
    // Read whole at once: the reader goes from item to item by seeks, and in a
    // file each of them would cost calls to the system.
    int error = 0;
    if (QIODevice *buffer = readWhole(fd, info.st_size, why, &error))
        return buffer;
    // A file that the system fails to read is read as a file after all, so
    // that the failure shows where it happens, in the item being read.
    if (error == 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        return nullptr;
    auto *file = new QFile;
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = file->errorString();
        delete file;
        return failWith(why, reason);
    }
    adopted.fd = -1; // the file closes it
    return file;
}
