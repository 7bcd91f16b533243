#include "app/filefollower.h"

#include <QFileInfo>

FileFollower::FileFollower(QObject *parent) : QObject(parent)
{
    quiet.setSingleShot(true);
    // A coarse timer may fire a little early; the quiet period is a promise.
    quiet.setTimerType(Qt::PreciseTimer);
    quiet.setInterval(quietMilliseconds);
    connect(&quiet, &QTimer::timeout, this, &FileFollower::quietPeriodOver);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &FileFollower::noticeFileEvent);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this,
            &FileFollower::noticeFolderEvent);
}

bool FileFollower::Stamp::operator==(const Stamp &other) const
{
    return exists == other.exists && size == other.size && modified == other.modified &&
           statusChanged == other.statusChanged;
}

void FileFollower::follow(const QString &file)
{
    quiet.stop();
    if (!watcher.files().isEmpty())
        watcher.removePaths(watcher.files());
    if (!watcher.directories().isEmpty())
        watcher.removePaths(watcher.directories());
    path = file;
    if (path.isEmpty())
        return;
    followedStamp = stampNow();
    lastSeen = followedStamp;
    // The folder is watched too: a rename over the file replaces the file that
    // the watcher knew, and only the folder sees the new one arrive.
    const QFileInfo info(path);
    if (info.exists())
        watcher.addPath(path);
    if (QFileInfo(info.absolutePath()).isDir())
        watcher.addPath(info.absolutePath());
}

FileFollower::Stamp FileFollower::stampNow() const
{
    const QFileInfo info(path);
    Stamp stamp;
    stamp.exists = info.exists();
    if (stamp.exists) {
        stamp.size = info.size();
        stamp.modified = info.lastModified();
        stamp.statusChanged = info.metadataChangeTime();
    }
    return stamp;
}

// Every write to the file starts the quiet period again.
void FileFollower::noticeFileEvent()
{
    lastSeen = stampNow();
    watchFileAgain();
    quiet.start();
}

// Other files of the folder change too (the game's other saves, the PNG the
// user writes): only a change of the followed file itself counts.
void FileFollower::noticeFolderEvent()
{
    const Stamp stamp = stampNow();
    if (stamp == lastSeen)
        return;
    lastSeen = stamp;
    watchFileAgain();
    quiet.start();
}

void FileFollower::quietPeriodOver()
{
    const Stamp stamp = stampNow();
    watchFileAgain();
    // A file that is gone is waited for: the game may still be renaming the new
    // one into place, and then the folder reports it.
    if (!stamp.exists || stamp == followedStamp)
        return;
    followedStamp = stamp;
    lastSeen = stamp;
    emit changed(path);
}

void FileFollower::watchFileAgain()
{
    if (!path.isEmpty() && !watcher.files().contains(path) && QFileInfo::exists(path))
        watcher.addPath(path);
}
