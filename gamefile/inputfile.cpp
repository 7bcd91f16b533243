#include "gamefile/inputfile.h"

#include <QBuffer>
#include <QFile>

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

// Everything a descriptor that cannot seek delivers, up to the bound.
QIODevice *readWhole(int fd, QString *why)
{
    QByteArray bytes;
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof(block));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return failWith(why, systemWords(error));
        }
        if (got == 0)
            break;
        if (bytes.size() + got > largestStreamedInput) {
            ::close(fd);
            return failWith(why, QStringLiteral("the input is larger than %1 MiB, more than "
                                                "any game file holds")
                                     .arg(largestStreamedInput >> 20));
        }
        bytes.append(block, qsizetype(got));
    }
    ::close(fd);
    auto *buffer = new QBuffer;
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

} // namespace

QIODevice *openGameFile(const QByteArray &path, InputKinds kinds, QString *why)
{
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
    return adoptGameFile(fd, why);
}

QIODevice *adoptGameFile(int fd, QString *why)
{
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failWith(why, systemWords(error));
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return failWith(why, systemWords(EISDIR));
    }
    if (S_ISREG(info.st_mode)) {
        auto *file = new QFile;
        if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            const QString reason = file->errorString();
            delete file;
            ::close(fd);
            return failWith(why, reason);
        }
        return file;
    }
    return readWhole(fd, why);
}
