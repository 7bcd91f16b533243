#include "app/filefollower.h"

#include "files/pathbytes.h"
#include "files/systemreason.h"

#include <cerrno>

#include <sys/stat.h>

namespace {

// The first folder below `above` on the way to `folder`, which lies inside it.
QByteArray nextOnTheWay(const QByteArray &above, const QByteArray &folder)
{
    const QByteArray rest = folder.mid(above == "/" ? 1 : above.size() + 1);
    const qsizetype slash = rest.indexOf('/');
    return slash < 0 ? rest : rest.left(slash);
}

} // namespace

FileFollower::FileFollower(QObject *parent) : QObject(parent)
{
    quiet.setSingleShot(true);
    // A coarse timer may fire a little early; the quiet period is a promise.
    quiet.setTimerType(Qt::PreciseTimer);
    quiet.setInterval(quietMilliseconds);
    connect(&quiet, &QTimer::timeout, this, &FileFollower::quietPeriodOver);
    connect(&watcher, &PathWatcher::changed, this, &FileFollower::noticeEvent);
    connect(&fileWatcher, &PathWatcher::changed, this, &FileFollower::noticeFileEvent);
}

bool FileFollower::Stamp::operator==(const Stamp &other) const
{
    return exists == other.exists && size == other.size && modified == other.modified &&
           statusChanged == other.statusChanged && device == other.device && inode == other.inode;
}

void FileFollower::follow(const QString &file)
{
    quiet.stop();
    watcher.stop();
    fileWatcher.stop();
    path = file;
    folder.clear();
    name.clear();
    if (path.isEmpty())
        return;
    const QByteArray bytes = absolutePathBytes(path);
    folder = parentOf(bytes);
    name = lastNameOf(bytes);
    followedStamp = stampNow();
    lastSeen = followedStamp;
    watchNearestFolder();
    watchFile();
}

void FileFollower::watchFile()
{
    if (fileWatcher.isWatching() && lastSeen.inode == watchedInode)
        return;
    // A file that is not there (yet) is watched once its folder reports it.
    if (lastSeen.exists && fileWatcher.watch(joinedPath(folder, name), PathWatcher::Writes))
        watchedInode = lastSeen.inode;
    else
        fileWatcher.stop();
}

void FileFollower::noticeFileEvent()
{
    if (path.isEmpty())
        return;
    lastSeen = stampNow();
    watchFile();
    quiet.start();
}

FileFollower::Stamp FileFollower::stampNow() const
{
    Stamp stamp;
    struct stat status;
    if (::stat(joinedPath(folder, name).constData(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = status.st_size;
    stamp.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.statusChanged = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    return stamp;
}

void FileFollower::watchNearestFolder()
{
    // A folder may be made between a failed try and the watch on the folder
    // above it, unseen by either: try again from the file's folder then. A few
    // rounds settle it; a tree that changes faster is looked at on its next
    // event.
    for (int round = 0; round < 8; ++round) {
        QByteArray candidate = folder;
        while (!watcher.watch(candidate, candidate == folder ? PathWatcher::EntriesAndWrites
                                                             : PathWatcher::Entries)) {
            const int error = watcher.error();
            if ((error != ENOENT && error != ENOTDIR) || candidate == "/") {
                emit stopped(path, systemReason(error));
                return;
            }
            candidate = parentOf(candidate);
        }
        if (candidate == folder)
            return;
        // Watching a folder above: is the next folder towards the file there
        // after all?
        const QByteArray below = joinedPath(candidate, nextOnTheWay(candidate, folder));
        struct stat status;
        if (::stat(below.constData(), &status) != 0)
            return;
    }
}

void FileFollower::noticeEvent(const QByteArray &entry)
{
    if (path.isEmpty())
        return;
    const QByteArray watched = watcher.path();
    if (watched == folder) {
        // Other files of the folder change too (the game's other saves, the
        // PNG the user writes): only the followed file itself counts, and
        // each of its events starts the quiet period again. After lost events
        // (an empty name) the file is looked at.
        if (entry.isEmpty()) {
            noticeIfChanged();
            return;
        }
        if (entry != name)
            return;
        lastSeen = stampNow();
        watchFile();
        quiet.start();
        return;
    }
    if (!watched.isEmpty()) {
        // Watching a folder above the file's: only the next folder on the way
        // matters.
        if (!entry.isEmpty() && entry != nextOnTheWay(watched, folder))
            return;
    }
    // The watched folder went, or one on the way to the file's came: watch
    // what is there now, and look at the file, which may have come with it.
    watchNearestFolder();
    noticeIfChanged();
}

void FileFollower::noticeIfChanged()
{
    const Stamp stamp = stampNow();
    if (stamp == lastSeen)
        return;
    lastSeen = stamp;
    watchFile();
    quiet.start();
}

void FileFollower::quietPeriodOver()
{
    const Stamp stamp = stampNow();
    // A file that is gone is waited for: the game may still be renaming the new
    // one into place, and then the folder reports it.
    if (!stamp.exists || stamp == followedStamp)
        return;
    followedStamp = stamp;
    lastSeen = stamp;
    emit changed(path);
}
