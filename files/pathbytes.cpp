/*
 * Takes paths apart and joins them at the byte '/', as plain strings: "..", symbolic links and
 * inner double slashes stay as they are. Only absolutePathBytes asks the system, for the working
 * folder.
 */
#include "files/pathbytes.h"

#include "files/pathtext.h"

#include <cstdlib>

#include <unistd.h>

QByteArray absolutePathBytes(const QString &path)
{
    QByteArray bytes = argumentBytes(path);
    if (!bytes.startsWith('/')) {
        // The working folder by its own bytes: QDir::currentPath() decodes it.
        char *here = ::getcwd(nullptr, 0);
        // If getcwd fails, the path stays relative.
        if (here) {
            bytes = joinedPath(QByteArray(here), bytes);
            std::free(here);
        }
    }
    // An empty path is by now the working folder plus a slash, which goes here.
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    return bytes;
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    // Only the last slash is cut off: "a//b" gives "a/".
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray lastNameOf(const QByteArray &path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name.
    return path.mid(path.lastIndexOf('/') + 1);
}

QString lastNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QByteArray folderPartOf(const QByteArray &path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

QByteArray joinedPath(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}
