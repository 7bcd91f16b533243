#ifndef ORVINDEL_APP_PATHWATCHER_H
#define ORVINDEL_APP_PATHWATCHER_H

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Watches one folder or file, named by its exact bytes, with the kernel's
// inotify. QFileSystemWatcher takes its paths as text and encodes them
// lossily, so a folder or file whose name is not valid UTF-8 could not be
// watched with it.
class PathWatcher : public QObject
{
    Q_OBJECT

public:
    enum Events
    {
        Entries,          // a folder: entries that come, go or are renamed
        EntriesAndWrites, // and writes to the entries and changes of their status
        Writes            // a file (or what a link leads to): writes and changes of status
    };

    explicit PathWatcher(QObject *parent = nullptr);
    ~PathWatcher() override;
    PathWatcher(const PathWatcher &) = delete;
    PathWatcher &operator=(const PathWatcher &) = delete;

    // Watches `path` from now on, in place of whatever was watched before.
    // False when the system refuses (the errno value is in error()); then
    // nothing is watched.
    bool watch(const QByteArray &path, Events events);
    void stop();
    bool isWatching() const { return watchId >= 0; }
    QByteArray path() const { return watched; }
    int error() const { return lastError; }

    // Takes the events that the system holds for us now, emitting changed()
    // for each, without waiting for the event loop to notice them.
    void readEvents();

signals:
    // Something happened to the entry `name` of the watched folder; an empty
    // name means the watched path itself (a watched file was written to, or
    // the folder or file went or was renamed and is no longer watched, or so
    // much happened that the events were lost).
    void changed(const QByteArray &name);

private:
    int descriptor = -1; // the inotify instance; -1 when it could not be made
    int watchId = -1;    // the folder's watch; -1 when none
    QByteArray watched;
    int lastError = 0;
    QSocketNotifier *notifier = nullptr;
};

#endif
