#ifndef ORVINDEL_APP_FILEFOLLOWER_H
#define ORVINDEL_APP_FILEFOLLOWER_H

#include "app/pathwatcher.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

// Watches the file on show and says when it has changed on disk and then stayed
// quiet for a while, so that it is read once the game has finished saving. The
// game may write the file in place or write a new file and rename it over the
// old one; both count as a change. When the file's folder goes (removed, or
// renamed away) and a new one is made under its name, the file in the new
// folder is followed.
//
// The path is text as argumentText gives it, and the file is watched by its
// exact bytes: a name that is not valid UTF-8 is followed like any other.
class FileFollower : public QObject
{
    Q_OBJECT

public:
    static constexpr int quietMilliseconds = 500;

    explicit FileFollower(QObject *parent = nullptr);

    // Follows `path` from now on, as it is at this moment; an empty path
    // follows nothing.
    void follow(const QString &path);
    QString followed() const { return path; }

signals:
    // The followed file differs from what it was at follow() (or at the last
    // changed()) and has not been touched for quietMilliseconds.
    void changed(const QString &path);
    // The system refuses to watch the file's folder (too many watches, no
    // permission), so changes of `path` are no longer seen; `reason` says why.
    void stopped(const QString &path, const QString &reason);

private:
    // What tells one state of the file from another without reading it.
    struct Stamp
    {
        bool exists = false;
        qint64 size = 0;
        qint64 modified = 0;      // nanoseconds
        qint64 statusChanged = 0; // nanoseconds; also moves when a file is renamed into place
        quint64 device = 0;
        quint64 inode = 0; // a new file renamed over the old one has another
        bool operator==(const Stamp &other) const;
        bool operator!=(const Stamp &other) const { return !(*this == other); }
    };
    Stamp stampNow() const;
    // Watches the file's folder or, while that is gone, the nearest folder
    // above it that exists, to see the folder made again.
    void watchNearestFolder();
    void noticeEvent(const QByteArray &entry);
    // Watches the file itself too, so that writes through a link to a file
    // elsewhere are seen; again whenever another file has taken its name.
    void watchFile();
    void noticeFileEvent();
    // The file may have changed while nothing watched it: look.
    void noticeIfChanged();
    void quietPeriodOver();

    QString path;             // the followed file as given; empty when none
    QByteArray folder;        // its folder, absolute, by its bytes
    QByteArray name;          // its name in the folder, by its bytes
    PathWatcher watcher;      // the folder, or the nearest one above it that exists
    PathWatcher fileWatcher;  // the file, or what it links to
    quint64 watchedInode = 0; // of the file that fileWatcher watches
    QTimer quiet;             // runs from the newest change
    Stamp followedStamp;      // the file as the window last read it
    Stamp lastSeen;           // the file at the newest event
};

#endif
