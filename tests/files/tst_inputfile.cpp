// Opening a game file by the exact bytes of its path: regular files as they
// are, pipes and devices read whole, every failure in the system's words.

#include "asnobody.h"
#include "explode/bytesource.h"
#include "files/inputfile.h"
#include "systemfiles.h"
#include "testfolder.h"

#include <QTest>

#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes that differ from position to position, so that a lost or doubled
// block shows.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The bytes from the source's position on, at most `count`.
QByteArray readFrom(ByteSource &source, qint64 count = -1)
{
    const qint64 left = source.size() - source.position();
    QByteArray bytes(qsizetype(count < 0 || count > left ? left : count), '\0');
    const qint64 got = source.read(reinterpret_cast<unsigned char *>(bytes.data()), bytes.size());
    bytes.truncate(qsizetype(got < 0 ? 0 : got));
    return bytes;
}

// Opens the path in a child that has given up root, and returns its reason.
QString openAsNobody(const QByteArray &path)
{
    return asNobody([&] {
        QString why = QStringLiteral("opened");
        delete openGameFile(path, InputKinds::Any, &why);
        return why;
    });
}

} // namespace

class TestInputFile : public QObject
{
    Q_OBJECT

    TestFolder dir;
    QByteArray path(const QByteArray &name) const { return dir.bytes() + name; }

private slots:
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
    void init() { QVERIFY(dir.make()); }
    void cleanup() { dir.remove(); }

    // A regular file opens as a seekable device; a name that is not valid
    // UTF-8 opens by its exact bytes.
    void opensRegularFilesByExactBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain name") << QByteArray("rome.sav");
        QTest::newRow("Latin-1 byte") << QByteArray("lat\xe9.sav");
        QTest::newRow("newline and escape") << QByteArray("a\nb\x1b[31m.sav");
    }
    void opensRegularFilesByExactBytes()
    {
        QFETCH(QByteArray, name);
        const QByteArray bytes = pattern(5000);
        QVERIFY(writeFileAt(path(name), bytes));
        QString why;
        const std::unique_ptr<ByteSource> device(openGameFile(path(name), InputKinds::Any, &why));
        QVERIFY2(device, qPrintable(why));
        QVERIFY(device->seek(4000));
        QCOMPARE(readFrom(*device), bytes.mid(4000));
        // The file stands under the exact bytes of its name.
        QCOMPARE(::unlink(path(name).constData()), 0);
    }

    // What cannot seek is read whole and then behaves as the same bytes in a
    // regular file: seekable, same size, same contents.
    void readsPipesWhole_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("less than a block") << 100;
        QTest::newRow("many blocks, odd size") << 700001;
        QTest::newRow("exactly the bound") << int(largestStreamedInput);
    }
    void readsPipesWhole()
    {
        QFETCH(int, size);
        const QByteArray bytes = pattern(size);
        const QByteArray fifo = path("fifo");
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        std::thread writer([&] {
            const int fd = ::open(fifo.constData(), O_WRONLY);
            for (qsizetype done = 0; fd >= 0 && done < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.constData() + done,
                                          size_t(qMin<qsizetype>(bytes.size() - done, 3000)));
                if (n <= 0)
                    break;
                done += n;
            }
            ::close(fd);
        });
        QString why;
        const std::unique_ptr<ByteSource> device(openGameFile(fifo, InputKinds::Any, &why));
        writer.join();
        QVERIFY2(device, qPrintable(why));
        QCOMPARE(device->size(), qint64(size));
        QCOMPARE(readFrom(*device), bytes);
    }

    // A regular file is read whole too, up to the same bound as a stream;
    // past it, it fails at once with the same reason. The files are sparse.
    void readsRegularFilesWholeUpToTheBound_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("opens");
        QTest::newRow("empty") << qint64(0) << true;
        QTest::newRow("exactly the bound") << largestStreamedInput << true;
        QTest::newRow("a byte past the bound") << largestStreamedInput + 1 << false;
        QTest::newRow("2 GB") << (qint64(2) << 30) << false;
    }
    void readsRegularFilesWholeUpToTheBound()
    {
        QFETCH(qint64, size);
        QFETCH(bool, opens);
        const QByteArray name = path("big.sav");
        const QByteArray tail("end!");
        QVERIFY(writeFileAt(name, QByteArray()));
        QVERIFY(::truncate(name.constData(), size) == 0);
        if (size >= tail.size()) {
            const int fd = ::open(name.constData(), O_WRONLY);
            QVERIFY(::pwrite(fd, tail.constData(), 4, size - 4) == 4);
            ::close(fd);
        }
        QString why;
        const std::unique_ptr<ByteSource> device(openGameFile(name, InputKinds::RegularOnly, &why));
        if (!opens) {
            QVERIFY(!device);
            QCOMPARE(why, QStringLiteral("the input is larger than 64 MiB, more than any game "
                                         "file holds"));
            return;
        }
        QVERIFY2(device, qPrintable(why));
        // Held in memory: the file may go, its bytes stay.
        QCOMPARE(::unlink(name.constData()), 0);
        QCOMPARE(device->size(), size);
        if (size >= tail.size()) {
            QVERIFY(device->seek(size - 4));
            QCOMPARE(readFrom(*device, 4), tail);
        }
    }

    // Past the bound a stream fails with a reason instead of filling memory.
    void streamPastTheBoundFails()
    {
        const QByteArray fifo = path("fifo");
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        std::thread writer([&] {
            const int fd = ::open(fifo.constData(), O_WRONLY);
            const QByteArray block(1 << 20, 'x');
            for (qint64 done = 0; fd >= 0 && done <= largestStreamedInput; done += block.size())
                if (::write(fd, block.constData(), size_t(block.size())) != block.size())
                    break;
            ::close(fd);
        });
        QString why;
        const std::unique_ptr<ByteSource> device(openGameFile(fifo, InputKinds::Any, &why));
        writer.join();
        QVERIFY(!device);
        QCOMPARE(why, QStringLiteral("the input is larger than 64 MiB, more than any game file "
                                     "holds"));
    }

    // The window takes regular files alone, and never waits in the open: a
    // FIFO without a writer is refused at once.
    void regularOnlyRefusesOthersAtOnce()
    {
        const QByteArray fifo = path("fifo");
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        QString why;
        QVERIFY(!openGameFile(fifo, InputKinds::RegularOnly, &why));
        QCOMPARE(why, QStringLiteral("not a regular file"));
        QVERIFY(writeFileAt(path("rome.sav"), "bytes"));
        const std::unique_ptr<ByteSource> device(
            openGameFile(path("rome.sav"), InputKinds::RegularOnly, &why));
        QVERIFY(device);
        QCOMPARE(readFrom(*device), QByteArray("bytes"));
    }

    // Every failure in the system's own words.
    void failuresGiveTheSystemsReason_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing"
                                 << "No such file or directory";
        QTest::newRow("folder") << "folder"
                                << "Is a directory";
        QTest::newRow("loop of links") << "loop"
                                       << "Too many levels of symbolic links";
        QTest::newRow("file as folder") << "notdir"
                                        << "Not a directory";
        QTest::newRow("no read permission") << "denied"
                                            << "Permission denied";
        QTest::newRow("empty name") << "empty"
                                    << "No such file or directory";
    }
    void failuresGiveTheSystemsReason()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QByteArray target = path("target");
        if (kind == "folder")
            QVERIFY(::mkdir(target.constData(), 0755) == 0);
        else if (kind == "loop")
            QVERIFY(::symlink("target", target.constData()) == 0);
        else if (kind == "notdir") {
            QVERIFY(writeFileAt(target, "x"));
            target += "/inside.sav";
        } else if (kind == "denied") {
            QVERIFY(writeFileAt(target, "x"));
            QVERIFY(::chmod(target.constData(), 0) == 0);
        } else if (kind == "empty")
            target.clear();
        QString why;
        if (kind == "denied" && ::geteuid() == 0) {
            why = openAsNobody(target);
        } else {
            const std::unique_ptr<ByteSource> device(openGameFile(target, InputKinds::Any, &why));
            QVERIFY(!device);
        }
        QCOMPARE(why, reason);
    }
};

QTEST_GUILESS_MAIN(TestInputFile)
#include "tst_inputfile.moc"
