#include "files/inputfile.h"

#include "explode/bytesource.h"
#include "files/descriptor.h"
#include "files/systemreason.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ByteSource *failWith(QString *why, const QString &reason)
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

// A regular file that the system failed to read whole, read where the reader
// asks, so that the failure shows in the item being read, in the system's
// words.
class DescriptorSource : public SeekableByteSource
{
public:
    // Takes the descriptor over.
    DescriptorSource(Descriptor &fd, std::int64_t size) : SeekableByteSource(size)
    {
        file.take(fd);
    }

    std::int64_t read(unsigned char *dest, std::int64_t count) override
    {
        std::int64_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(file.get(), dest + done, size_t(count - done), at + done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failure = errno;
                if (done == 0)
                    return -1;
                break;
            }
            if (got == 0)
                break;
            done += got;
        }
        at += done;
        return done;
    }
    std::string errorString() const override
    {
        return failure ? systemReason(failure).toStdString() : std::string();
    }

private:
    Descriptor file;
    int failure = 0; // errno of the last read that failed
};

// Everything the descriptor delivers, up to the bound, in a buffer that starts
// at sizeHint bytes (a regular file's size) and grows when the input holds
// more. Null on failure, with the reason in `why`, and `error` set when the
// system failed to read. The descriptor stays open.
ByteSource *readWhole(int fd, qint64 sizeHint, QString *why, int *error)
{
    // One byte more than the hint, so that the end shows in the second read.
    const qint64 first = std::clamp<qint64>(sizeHint, 65536, largestStreamedInput) + 1;
    std::vector<unsigned char> bytes(static_cast<size_t>(first));
    qint64 filled = 0;
    for (;;) {
        if (filled == qint64(bytes.size())) {
            if (filled > largestStreamedInput)
                return failWith(why, tooLarge());
            bytes.resize(size_t(std::min(2 * filled, largestStreamedInput + 1)));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - size_t(filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return failWith(why, systemReason(*error));
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > largestStreamedInput)
        return failWith(why, tooLarge());
    bytes.resize(size_t(filled));
    return new MemoryByteSource(std::move(bytes));
}

} // namespace

ByteSource *openGameFile(const QByteArray &path, InputKinds kinds, QString *why, bool *regular)
{
    if (regular)
        *regular = false;
    if (path.isEmpty() || path.contains('\0'))
        return failWith(why, systemReason(ENOENT));
    // Without O_NONBLOCK a FIFO without a writer would hold the open; the window
    // takes regular files only and must never wait.
    const int flags =
        O_RDONLY | O_NOCTTY | O_CLOEXEC | (kinds == InputKinds::RegularOnly ? O_NONBLOCK : 0);
    const int fd = ::open(path.constData(), flags);
    if (fd < 0)
        return failWith(why, systemReason(errno));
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

ByteSource *adoptGameFile(int fd, QString *why, bool *regular)
{
    if (regular)
        *regular = false;
    Descriptor adopted{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return failWith(why, systemReason(errno));
    if (S_ISDIR(info.st_mode))
        return failWith(why, systemReason(EISDIR));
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
    if (ByteSource *bytes = readWhole(fd, info.st_size, why, &error))
        return bytes;
    // A file that the system fails to read is read as a file after all, so
    // that the failure shows where it happens, in the item being read.
    if (error == 0)
        return nullptr;
    return new DescriptorSource(adopted, info.st_size);
}
