#ifndef ORVINDEL_TESTS_SUPPORT_SYSTEMFILES_H
#define ORVINDEL_TESTS_SUPPORT_SYSTEMFILES_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Files that the tests make and look at through the system's own calls: by the
// exact bytes of a name (which QFile cannot open when they are not valid
// UTF-8), and the kinds of file that are not regular ones.

// The whole file at the exact bytes of the path; empty when it cannot be read.
inline QByteArray readFileAt(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// Writes the bytes as the whole file at the exact bytes of the path, made or
// emptied first; false when any of them did not go in.
inline bool writeFileAt(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// What stands at the path, as the type bits of its mode, a link itself and not
// what it points at; 0 when there is nothing.
inline mode_t typeOf(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}
inline mode_t typeOf(const QString &path)
{
    return typeOf(QFile::encodeName(path));
}

// Whether the folder's file system makes files without a name (O_TMPFILE) that
// can be linked in through /proc, as a new file is written there.
inline bool makesUnnamedFiles(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return ::access("/proc/self/fd", X_OK) == 0;
}
inline bool makesUnnamedFiles(const QString &folder)
{
    return makesUnnamedFiles(QFile::encodeName(folder));
}

// Binds a Unix socket at the path; its descriptor goes to *fd, for the caller
// to close, also when the bind fails.
inline bool makeSocket(const QByteArray &path, int *fd)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    *fd = -1;
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    *fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    return *fd >= 0 && ::bind(*fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
}

// Everything that waits in a FIFO for its reader, opened with O_NONBLOCK, which
// is closed afterwards: the reading stops where nothing more waits.
inline QByteArray drainAndClose(int reader)
{
    QByteArray received;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof(buffer))) > 0;)
        received.append(buffer, n);
    ::close(reader);
    return received;
}

#endif
