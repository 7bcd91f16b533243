#ifndef ORVINDEL_TESTS_APP_SLOWGAME_H
#define ORVINDEL_TESTS_APP_SLOWGAME_H

// A saved game that takes long to load: its graphic grid is a compressed chunk
// of `copies` copies of 518 bytes from 1 byte back (three bytes of stream
// each), after eight literal zeros and before the end-of-stream code, all of
// which the job decodes: 20 million copies are 57 MiB of file, within what the
// program reads, and 10 GB of decoding. This makes "a load is still running" a
// state that lasts, in the way a user meets it.

#include "files/heldgamefile.h"
#include "gamefile/gamefilereader.h"
#include "gamefilebuilder.h"
#include "job/minimapjob.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QString>
#include <QThread>

#include <memory>

namespace SlowGame {

// A game that is not `complete` ends after the long chunk, so its load fails.
inline bool write(const QString &path, qint64 copies, bool complete)
{
    using namespace GameFileBuilder;
    // The header (literals, a window of 4096 bytes), eight 9-bit literal zeros,
    // and then the copies: each a 1, the length code 0000000 with 254 in 8
    // bits, the distance code 11 and 6 bits of 0, which is 01 fe 03.
    const QByteArray start = QByteArray::fromHex("0006") + QByteArray(9, '\0');
    const QByteArray copy = QByteArray::fromHex("01fe03");
    const QByteArray end = QByteArray::fromHex("01ff");
    const qint64 length = start.size() + 3 * copies + end.size();
    if (copies < 0 || length > 0x7FFFFFFF)
        return false;
    const QVector<QByteArray> items = savedGameItems(TestMap::patterned());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool ok = file.write(items[0] + items[1] + int32(qint32(length)) + start) > 0;
    const QByteArray block = copy.repeated(1 << 16);
    for (qint64 done = 0; ok && done < copies; done += 1 << 16) {
        const qint64 n = qMin<qint64>(copies - done, 1 << 16);
        ok = file.write(block.constData(), 3 * n) == 3 * n;
    }
    ok = ok && file.write(end) == end.size();
    for (int i = 3; complete && ok && i < items.size(); ++i)
        ok = file.write(items[i]) == items[i].size();
    return ok;
}

// How long a load of the file takes when nothing stops it, in milliseconds, or
// `atMost` for a load still running then, which is stopped there: a bound that
// only needs to know whether the load takes `atMost` or longer does not wait
// for all of it (the sanitizer build decodes some twenty times slower).
inline qint64 loadTime(const QString &path, qint64 atMost)
{
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<QThread> load(QThread::create([path] {
        HeldGameFile reader(path);
        const QThread *self = QThread::currentThread();
        reader.stopWhen([self] { return self->isInterruptionRequested(); });
        createMinimap(reader);
    }));
    load->start();
    if (load->wait(QDeadlineTimer(atMost)))
        return clock.elapsed();
    load->requestInterruption();
    load->wait();
    return atMost;
}

// The system's numbers of this process's threads that run a load now. A load
// runs on a Caesar3Thread, and Qt names the thread after its class.
inline QSet<QString> loads()
{
    QSet<QString> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Caesar3Thread")
            found.insert(task);
    }
    return found;
}

} // namespace SlowGame

#endif
