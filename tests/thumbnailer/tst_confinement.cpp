// The thumbnailer's confinement: after it a process keeps the descriptors it
// holds, its threads, its memory and its exit, and can no longer open a file,
// reach the network or start a process.

#include "thumbnailer/confinement.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What one action ended with: 0 when it worked, else its errno.
int outcomeOf(const QByteArray &action, const QByteArray &folder, int held)
{
    // The parent makes this file before the fork, so opening, removing or renaming it would
    // normally work and a failure points to the confinement.
    const QByteArray existing = folder + "/existing";
    if (action == "open for reading")
        return ::open(existing.constData(), O_RDONLY) >= 0 ? 0 : errno;
    if (action == "openat")
        return ::openat(AT_FDCWD, existing.constData(), O_RDONLY) >= 0 ? 0 : errno;
    if (action == "create")
        return ::open((folder + "/new").constData(), O_WRONLY | O_CREAT, 0644) >= 0 ? 0 : errno;
    if (action == "remove")
        return ::unlink(existing.constData()) == 0 ? 0 : errno;
    if (action == "rename")
        return ::rename(existing.constData(), (folder + "/moved").constData()) == 0 ? 0 : errno;
    if (action == "network socket")
        return ::socket(AF_INET, SOCK_STREAM, 0) >= 0 ? 0 : errno;
    if (action == "local socket")
        return ::socket(AF_UNIX, SOCK_STREAM, 0) >= 0 ? 0 : errno;
    if (action == "fork") {
        // The grandchild, if there is one, leaves at once. Going on from here it would return an
        // outcome of its own and write a second answer into the pipe.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        return child > 0 ? 0 : errno;
    }
    if (action == "execute") {
        char *const arguments[] = {const_cast<char *>("true"), nullptr};
        ::execv("/bin/true", arguments);
        // Reached only when execv failed. On success the new program replaces the child, nothing
        // is written to the pipe, and the parent's check of `received` fails.
        return errno;
    }
    // Signal 0 delivers nothing and only asks whether sending is permitted, so the test process,
    // which is the parent, is unharmed even when this works.
    if (action == "signal another process")
        return ::kill(::getppid(), 0) == 0 ? 0 : errno;
    if (action == "signal itself")
        return ::kill(::getpid(), 0) == 0 ? 0 : errno;
    if (action == "thread") {
        bool ran = false;
        // The join comes before `ran` is read, so the flag needs no lock.
        std::thread([&ran] { ran = true; }).join();
        return ran ? 0 : -1;
    }
    if (action == "read a held file") {
        char byte = 0;
        // The offset is given because the parent's write left the shared file position at 1, where
        // a plain read would find the end of the file.
        return ::pread(held, &byte, 1, 0) == 1 && byte == 'x' ? 0 : errno;
    }
    if (action == "write a held file")
        return ::pwrite(held, "y", 1, 1) == 1 ? 0 : errno;
    if (action == "memory") {
        // 64 MiB, or 67108864 bytes. Filling the block makes the system really provide its pages,
        // and the first and last byte read back must add up to 1 + 1 = 2.
        const size_t size = size_t(64) << 20;
        char *block = static_cast<char *>(std::malloc(size));
        if (!block)
            return ENOMEM;
        std::memset(block, 1, size);
        const int sum = block[0] + block[size - 1];
        std::free(block);
        return sum == 2 ? 0 : -1;
    }
    // An action name that matches nothing above gives -1, which is neither 0 nor an errno, so a
    // misspelt row fails.
    return -1;
}

} // namespace

// Each row names an action and the outcome expected of it. A forked child confines itself, tries
// the action and sends the outcome through a pipe as an int; the parent, still unconfined,
// compares it and then looks at the folder and the held file for side effects.
class TestConfinement : public QObject
{
    Q_OBJECT

private slots:
    void keepsWhatItHoldsAndLosesTheRest_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<int>("result"); // 0: it works; else the errno it fails with
        QTest::newRow("open a file") << QByteArray("open for reading") << EPERM;
        QTest::newRow("open a file relative to a folder") << QByteArray("openat") << EPERM;
        QTest::newRow("create a file") << QByteArray("create") << EPERM;
        QTest::newRow("remove a file") << QByteArray("remove") << EPERM;
        QTest::newRow("rename a file") << QByteArray("rename") << EPERM;
        QTest::newRow("network socket") << QByteArray("network socket") << EPERM;
        QTest::newRow("local socket") << QByteArray("local socket") << EPERM;
        QTest::newRow("new process") << QByteArray("fork") << EPERM;
        QTest::newRow("another program") << QByteArray("execute") << EPERM;
        QTest::newRow("signal to another process") << QByteArray("signal another process") << EPERM;
        QTest::newRow("signal to itself") << QByteArray("signal itself") << 0;
        QTest::newRow("thread") << QByteArray("thread") << 0;
        QTest::newRow("read a file it holds") << QByteArray("read a held file") << 0;
        QTest::newRow("write a file it holds") << QByteArray("write a held file") << 0;
        QTest::newRow("memory") << QByteArray("memory") << 0;
    }
    // Each action runs in a child that confined itself first, since the
    // confinement lasts for the rest of a process's life.
    void keepsWhatItHoldsAndLosesTheRest()
    {
        QFETCH(QByteArray, action);
        QFETCH(int, result);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray folder = QFile::encodeName(dir.path());
        // Opened before the fork, so the child inherits the descriptor and holds it already when
        // it confines itself.
        const int held = ::open((folder + "/existing").constData(), O_RDWR | O_CREAT, 0644);
        QVERIFY(held >= 0);
        QCOMPARE(::write(held, "x", 1), ssize_t(1));
        int channel[2];
        QVERIFY(::pipe(channel) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(channel[0]);
            QString why;
            // -2 says that the confinement itself failed, apart from any errno or the -1 of an
            // action.
            const int outcome = confineToOpenFiles(&why) ? outcomeOf(action, folder, held) : -2;
            const bool sent = ::write(channel[1], &outcome, sizeof(outcome)) == sizeof(outcome);
            ::_exit(sent ? 0 : 1);
        }
        ::close(channel[1]);
        // Stays -3 when nothing arrives. With the parent's writing end closed, a child that dies
        // early ends the read with 0 bytes instead of leaving it waiting.
        int outcome = -3;
        const bool received = ::read(channel[0], &outcome, sizeof(outcome)) == sizeof(outcome);
        ::close(channel[0]);
        // The child is reaped before the checks, since a failing QVERIFY or QCOMPARE returns from
        // the function at once.
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(received);
        QCOMPARE(outcome, result);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // What was refused left no trace.
        QVERIFY(QFile::exists(dir.filePath("existing")));
        if (result != 0) {
            QVERIFY(!QFile::exists(dir.filePath("new")));
            QVERIFY(!QFile::exists(dir.filePath("moved")));
        }
        char second = 0;
        // The file holds one byte, so reading at offset 1 gives 0 bytes unless the child's write
        // of "y" there went in, which makes it 1.
        QCOMPARE(::pread(held, &second, 1, 1), ssize_t(action == "write a held file" ? 1 : 0));
        ::close(held);
    }
};

QTEST_GUILESS_MAIN(TestConfinement)
#include "tst_confinement.moc"
