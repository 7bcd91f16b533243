#include "files/gamefilesearch.h"

#include "files/systemreason.h"

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// What a folder entry or an input turned out to be.
enum class Kind
{
    file,
    folder,
    other,
    unreadable
};

// A folder's identity: a folder reached through a link is the same folder.
using FolderId = std::pair<dev_t, ino_t>;

struct Entry
{
    QByteArray path;
    Kind kind;
    QString problem; // for unreadable entries
    FolderId id;     // for folders
};

Entry entryFor(const QByteArray &path, const struct stat &status)
{
    const Kind kind = S_ISDIR(status.st_mode)   ? Kind::folder
                      : S_ISREG(status.st_mode) ? Kind::file
                                                : Kind::other;
    return {path, kind, QString(), {status.st_dev, status.st_ino}};
}

Entry unreadable(const QByteArray &path, int error)
{
    return {path, Kind::unreadable, systemReason(error), {}};
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The entries of one folder that the search goes on with, in byte order of their
// names: subfolders, and files and other things with a game file's name. On
// failure the result is empty and problem says why.
QVector<Entry> listFolder(const QByteArray &folder, QString *problem)
{
    DIR *dir = opendir(folder.constData());
    if (!dir) {
        *problem = systemReason(errno);
        return {};
    }
    QVector<QByteArray> names;
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
        errno = 0;
    }
    const int readError = errno;
    std::sort(names.begin(), names.end()); // QByteArray compares bytes, unsigned

    QVector<Entry> entries;
    for (const QByteArray &name : std::as_const(names)) {
        struct stat status;
        // Follows symbolic links: a link counts as what it points to.
        if (fstatat(dirfd(dir), name.constData(), &status, 0) != 0) {
            if (isGameFileName(name))
                entries.append(unreadable(joined(folder, name), errno));
            continue;
        }
        if (S_ISDIR(status.st_mode) || isGameFileName(name))
            entries.append(entryFor(joined(folder, name), status));
    }
    closedir(dir);
    if (readError != 0)
        *problem = systemReason(readError);
    return entries;
}

} // namespace

QVector<FoundGameFile> findGameFiles(const QList<QByteArray> &inputs)
{
    QVector<FoundGameFile> found;
    QSet<FolderId> walked;
    // Depth first without recursion: the stack holds what is still to be taken,
    // the next entry on top.
    QVector<Entry> pending;
    for (auto input = inputs.crbegin(); input != inputs.crend(); ++input) {
        struct stat status;
        if (stat(input->constData(), &status) != 0)
            pending.append(unreadable(*input, errno));
        else if (S_ISDIR(status.st_mode))
            pending.append(entryFor(*input, status));
        else
            pending.append({*input, Kind::file, QString(), {}});
    }

    while (!pending.isEmpty()) {
        const Entry entry = pending.takeLast();
        switch (entry.kind) {
        case Kind::file:
            found.append({entry.path, QString()});
            break;
        case Kind::unreadable:
            found.append({entry.path, entry.problem});
            break;
        case Kind::other:
            found.append({entry.path, QStringLiteral("not a regular file or folder")});
            break;
        case Kind::folder: {
            if (walked.contains(entry.id))
                break;
            walked.insert(entry.id);
            QString problem;
            const QVector<Entry> entries = listFolder(entry.path, &problem);
            if (!problem.isEmpty())
                found.append({entry.path, problem});
            for (auto e = entries.crbegin(); e != entries.crend(); ++e)
                pending.append(*e);
            break;
        }
        }
    }
    return found;
}

bool isGameFileName(const QByteArray &name)
{
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QByteArray suffix = name.mid(dot).toLower();
    return suffix == ".map" || suffix == ".sav" || suffix == ".svx" || suffix == ".mapx";
}
