#ifndef ORVINDEL_APP_FILEFOLLOWER_H
#define ORVINDEL_APP_FILEFOLLOWER_H

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Watches the file on show and says when it has changed on disk and then stayed
// quiet for a while, so that it is read once the game has finished saving. The
// game may write the file in place or write a new file and rename it over the
// old one; both count as a change.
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

private:
    // What tells one state of the file from another without reading it.
    struct Stamp
    {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        QDateTime statusChanged; // also moves when a file is renamed into place
        bool operator==(const Stamp &other) const;
        bool operator!=(const Stamp &other) const { return !(*this == other); }
    };
    Stamp stampNow() const;
    void noticeFileEvent();
    void noticeFolderEvent();
    void quietPeriodOver();
    // A file replaced by a rename is a new file: watch it again.
    void watchFileAgain();

    QString path;               // the followed file; empty when none
    QFileSystemWatcher watcher; // the file and its folder
    QTimer quiet;               // runs from the newest change
    Stamp followedStamp;        // the file as the window last read it
    Stamp lastSeen;             // the file at the newest event
};

#endif
