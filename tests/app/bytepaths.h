#ifndef ORVINDEL_TESTS_APP_BYTEPATHS_H
#define ORVINDEL_TESTS_APP_BYTEPATHS_H

// Files and folders named by their exact bytes, for names that are not valid
// UTF-8: QFile and QTemporaryDir decode such names and cannot make or remove
// them.

#include <QByteArray>
#include <QList>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace BytePaths {

inline bool write(const QByteArray &path, const QByteArray &bytes)
{
    const int file = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (file < 0)
        return false;
    const bool written = ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(file) == 0 && written;
}

// Removes the paths handed to it, newest first, when it goes out of scope.
class RemovedAtEnd
{
public:
    RemovedAtEnd() = default;
    RemovedAtEnd(const RemovedAtEnd &) = delete;
    RemovedAtEnd &operator=(const RemovedAtEnd &) = delete;
    ~RemovedAtEnd()
    {
        for (auto path = paths.crbegin(); path != paths.crend(); ++path)
            std::remove(path->constData());
    }
    const QByteArray &operator<<(const QByteArray &path)
    {
        paths.append(path);
        return paths.last();
    }

private:
    QList<QByteArray> paths;
};

} // namespace BytePaths

#endif
