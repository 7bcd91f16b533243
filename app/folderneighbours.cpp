#include "app/folderneighbours.h"

#include "files/gamefilesearch.h"
#include "files/pathbytes.h"
#include "files/pathtext.h"

#include <QLocale>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace {

QCollator fileManagerOrder()
{
    // The C locale (no LANG set) compares code points and ignores the numeric
    // mode, so take a real language's order there.
    const QLocale locale =
        QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

bool isDirectory(const QByteArray &path)
{
    struct stat status;
    return ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The game files of `folder` by their exact bytes, as argumentText gives them:
// regular files only (a folder named "x.sav" is no game file, a link counts as
// what it points to), hidden ones left out as a file manager does.
QStringList gameFilesIn(const QByteArray &folder)
{
    QStringList found;
    DIR *listing = ::opendir(folder.constData());
    if (!listing)
        return found;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.') || !isGameFileName(name))
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status;
            regular = ::fstatat(::dirfd(listing), entry->d_name, &status, 0) == 0 &&
                      S_ISREG(status.st_mode);
        }
        if (regular)
            found.append(argumentText(name));
    }
    ::closedir(listing);
    return found;
}

} // namespace

FolderNeighbours::FolderNeighbours(QObject *parent) : QObject(parent), collator(fileManagerOrder())
{
    connect(&watcher, &PathWatcher::changed, this, [this] { upToDate = false; });
}

FolderNeighbours::Place FolderNeighbours::placeOf(const QString &path)
{
    const QByteArray bytes = absolutePathBytes(path);
    Place place;
    if (isDirectory(bytes)) {
        place.folder = bytes;
    } else {
        place.folder = parentOf(bytes);
        place.current = argumentText(lastNameOf(bytes));
    }
    update(place.folder);
    return place;
}

void FolderNeighbours::update(const QByteArray &folder)
{
    // Changes made before this call count, even if the event loop has not
    // yet seen them.
    watcher.readEvents();
    if (upToDate && folder == listed)
        return;
    // Watched before it is listed, so that a change during the listing is not
    // missed. When the folder cannot be watched it is listed on every step.
    upToDate = watcher.watch(folder, PathWatcher::Entries);
    listed = folder;
    files = gameFilesIn(folder);
    std::sort(files.begin(), files.end(),
              [this](const QString &a, const QString &b) { return before(a, b); });
}

// Names that the collator holds equal ("Rome.sav", "rome.sav") still need one
// order, so that stepping through them visits each once.
bool FolderNeighbours::before(const QString &a, const QString &b) const
{
    const int order = collator.compare(a, b);
    return order != 0 ? order < 0 : a < b;
}

QString FolderNeighbours::pathOf(const QString &name) const
{
    return argumentText(joinedPath(listed, argumentBytes(name)));
}

QString FolderNeighbours::next(const QString &path)
{
    const Place place = placeOf(path);
    if (files.isEmpty())
        return QString();
    if (place.current.isEmpty())
        return pathOf(files.first());
    const auto after =
        std::upper_bound(files.cbegin(), files.cend(), place.current,
                         [this](const QString &a, const QString &b) { return before(a, b); });
    return after == files.cend() ? QString() : pathOf(*after);
}

QString FolderNeighbours::previous(const QString &path)
{
    const Place place = placeOf(path);
    if (place.current.isEmpty())
        return QString();
    const auto first =
        std::lower_bound(files.cbegin(), files.cend(), place.current,
                         [this](const QString &a, const QString &b) { return before(a, b); });
    return first == files.cbegin() ? QString() : pathOf(*(first - 1));
}

QString FolderNeighbours::first(const QString &path)
{
    placeOf(path);
    return files.isEmpty() ? QString() : pathOf(files.first());
}

QString FolderNeighbours::last(const QString &path)
{
    placeOf(path);
    return files.isEmpty() ? QString() : pathOf(files.last());
}

FolderNeighbours::Position FolderNeighbours::position(const QString &path)
{
    const Place place = placeOf(path);
    Position position;
    position.count = int(files.size());
    if (place.current.isEmpty())
        return position;
    const auto found =
        std::lower_bound(files.cbegin(), files.cend(), place.current,
                         [this](const QString &a, const QString &b) { return before(a, b); });
    if (found != files.cend() && *found == place.current)
        position.place = int(found - files.cbegin()) + 1;
    return position;
}

QStringList FolderNeighbours::names(const QString &path)
{
    placeOf(path);
    return files;
}
