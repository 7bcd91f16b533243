#ifndef ORVINDEL_TESTS_APP_BYTEPATHS_H
#define ORVINDEL_TESTS_APP_BYTEPATHS_H

// Files and folders named by their exact bytes, for names that are not valid
// UTF-8: QFile and QTemporaryDir decode such names and cannot make or remove
// them. systemfiles.h writes them.

#include <QByteArray>
#include <QList>

#include <cstdio>

namespace BytePaths {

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
