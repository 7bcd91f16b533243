#include "app/pathwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <climits>

#include <sys/inotify.h>
#include <unistd.h>

PathWatcher::PathWatcher(QObject *parent) : QObject(parent)
{
    descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        lastError = errno;
        return;
    }
    notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &PathWatcher::readEvents);
}

PathWatcher::~PathWatcher()
{
    delete notifier;
    if (descriptor >= 0)
        ::close(descriptor);
}

bool PathWatcher::watch(const QByteArray &path, Events events)
{
    stop();
    if (descriptor < 0)
        return false; // lastError says why there is no inotify instance
    uint32_t mask = IN_DELETE_SELF | IN_MOVE_SELF;
    if (events != Writes)
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
    if (events != Entries)
        mask |= IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
    const int id = inotify_add_watch(descriptor, path.constData(), mask);
    if (id < 0) {
        lastError = errno;
        return false;
    }
    watchId = id;
    watched = path;
    lastError = 0;
    return true;
}

void PathWatcher::stop()
{
    if (watchId >= 0)
        inotify_rm_watch(descriptor, watchId);
    watchId = -1;
    watched.clear();
}

void PathWatcher::readEvents()
{
    if (descriptor < 0)
        return;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return; // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                emit changed(QByteArray());
                continue;
            }
            // Events of a watch that was stopped or replaced are still queued
            // for a moment; they concern another folder.
            if (watchId < 0 || event->wd != watchId)
                continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                // The folder or file is gone from its path (or the system
                // ended the watch): what the path names now is another matter.
                if (!(event->mask & IN_IGNORED))
                    inotify_rm_watch(descriptor, watchId);
                watchId = -1;
                watched.clear();
                emit changed(QByteArray());
                continue;
            }
            emit changed(event->len > 0 ? QByteArray(event->name) : QByteArray());
        }
    }
}
