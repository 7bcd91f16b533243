// How written bytes reach the disk: regular files replaced whole, anything else
// written into and left what it was, every failure with the system's reason.

#include "asnobody.h"
#include "files/filecommit.h"
#include "files/pngfile.h"
#include "render/indexedimage.h"
#include "systemfiles.h"
#include "testfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <atomic>
#include <climits>
#include <csignal>
#include <memory>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QByteArray picture("\x89PNG pretend picture bytes", 26);

// Every entry of the folder, hidden ones too: a commit leaves no temporary file.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs the commit in a child process that has given up root, so that the
// folder's permissions apply; returns the reason it failed with.
QString commitAsNobody(const QByteArray &path)
{
    return asNobody([&] {
        QString why = QStringLiteral("committed");
        commitFile(picture, path, Durability::SyncLater, &why);
        return why;
    });
}

} // namespace

class TestFileCommit : public QObject
{
    Q_OBJECT

    TestFolder dir;
    QByteArray path(const char *name) const { return QFile::encodeName(dir.filePath(name)); }

private slots:
    void initTestCase() { std::signal(SIGXFSZ, SIG_IGN); }
    void init() { QVERIFY(dir.make()); }
    void cleanup() { dir.remove(); }

    // A regular file, new or old, ends up holding exactly the bytes, with no
    // temporary file left beside it; a replaced file keeps its permissions.
    void replacesRegularFiles_data()
    {
        QTest::addColumn<QByteArray>("old"); // "-": no file before
        QTest::addColumn<int>("durability");
        QTest::newRow("new file") << QByteArray("-") << int(Durability::SyncEachFile);
        QTest::newRow("existing file") << QByteArray(100000, 'x') << int(Durability::SyncEachFile);
        QTest::newRow("existing file, synced later")
            << QByteArray("old") << int(Durability::SyncLater);
    }
    void replacesRegularFiles()
    {
        QFETCH(QByteArray, old);
        QFETCH(int, durability);
        const QByteArray target = path("map.png");
        if (old != "-") {
            QVERIFY(writeFileAt(target, old));
            QVERIFY(::chmod(target.constData(), 0640) == 0);
        }
        QString why;
        QVERIFY2(commitFile(picture, target, Durability(durability), &why), qPrintable(why));
        QCOMPARE(readFileAt(target), picture);
        QCOMPARE(entries(dir.path()), QStringList{"map.png"});
        struct stat info;
        QVERIFY(::stat(target.constData(), &info) == 0);
        if (old != "-")
            QCOMPARE(info.st_mode & 0777, mode_t(0640));
    }

    // A symbolic link stays a link: the regular file it leads to is replaced,
    // and the file that a dangling link (or a chain of them) leads to is
    // created, as cp does.
    void writesThroughLinks_data()
    {
        QTest::addColumn<QByteArrayList>("links"); // each name a link to the next
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("link to a file")
            << QByteArrayList{"link.png"} << QByteArray("real.png") << true;
        QTest::newRow("dangling link")
            << QByteArrayList{"link.png"} << QByteArray("real.png") << false;
        QTest::newRow("chain of dangling links")
            << QByteArrayList{"link.png", "middle.png"} << QByteArray("real.png") << false;
        QTest::newRow("dangling link into a subfolder")
            << QByteArrayList{"link.png"} << QByteArray("sub/real.png") << false;
    }
    void writesThroughLinks()
    {
        QFETCH(QByteArrayList, links);
        QFETCH(QByteArray, target);
        QFETCH(bool, targetExists);
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        if (targetExists)
            QVERIFY(writeFileAt(path(target), "old"));
        for (int i = 0; i < links.size(); ++i) {
            const QByteArray next = i + 1 < links.size() ? links[i + 1] : target;
            QVERIFY(::symlink(next.constData(), path(links[i]).constData()) == 0);
        }
        QString why;
        QVERIFY2(commitFile(picture, path(links[0]), Durability::SyncEachFile, &why),
                 qPrintable(why));
        for (const QByteArray &link : links)
            QCOMPARE(typeOf(path(link)), mode_t(S_IFLNK));
        QCOMPARE(typeOf(path(target)), mode_t(S_IFREG));
        QCOMPARE(readFileAt(path(target)), picture);
        QCOMPARE(entries(dir.path()).size(), links.size() + (target.contains('/') ? 1 : 2));
    }

    // A dangling link whose file would go into a missing folder fails with the
    // system's reason and stays as it was.
    void danglingLinkIntoAMissingFolderFails()
    {
        QVERIFY(::symlink("missing/real.png", path("link.png").constData()) == 0);
        QString why;
        QVERIFY(!commitFile(picture, path("link.png"), Durability::SyncEachFile, &why));
        QCOMPARE(why, QStringLiteral("No such file or directory"));
        QCOMPARE(entries(dir.path()), QStringList{"link.png"});
    }

    // The streaming form: the pieces end up in order as the whole file, which
    // appears at the name only with commit(); before it the old file stays.
    void streamsPiecesIntoTheFile()
    {
        const QByteArray target = path("anim.png");
        QVERIFY(writeFileAt(target, "old"));
        {
            FileCommit file(target, Durability::SyncEachFile);
            QVERIFY(file.write("first "));
            QVERIFY(file.write(QByteArray(100000, 'm')));
            QVERIFY(file.write(" last"));
            QCOMPARE(readFileAt(target), QByteArray("old"));
            QString why;
            QVERIFY2(file.commit(&why), qPrintable(why));
        }
        QCOMPARE(readFileAt(target), "first " + QByteArray(100000, 'm') + " last");
        QCOMPARE(entries(dir.path()), QStringList{"anim.png"});
    }

    // A new file has no name at all before commit(): the folder holds nothing
    // of it while it is written, and then the file at the name alone, with the
    // bytes, the time it was given and the permissions of a new file.
    void newFileHasNoNameBeforeCommit_data()
    {
        QTest::addColumn<bool>("inFolder");
        QTest::addColumn<bool>("eachFile");
        QTest::newRow("path, synced later") << false << false;
        QTest::newRow("path, synced on its own") << false << true;
        QTest::newRow("inside a folder, synced later") << true << false;
        QTest::newRow("inside a folder, synced on its own") << true << true;
    }
    void newFileHasNoNameBeforeCommit()
    {
        QFETCH(bool, inFolder);
        QFETCH(bool, eachFile);
        if (!makesUnnamedFiles(QFile::encodeName(dir.path())))
            QSKIP("this file system makes no files without a name (O_TMPFILE), or /proc is "
                  "missing");
        const Durability durability = eachFile ? Durability::SyncEachFile : Durability::SyncLater;
        const int folder =
            ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        const qint64 modified = qint64(1500000000) * 1000000000 + 123456789;
        QString why;
        bool committed = false;
        {
            std::unique_ptr<FileCommit> file =
                inFolder ? std::make_unique<FileCommit>(folder, "new.png", durability)
                         : std::make_unique<FileCommit>(path("new.png"), durability);
            file->setModified(modified);
            QVERIFY(file->write(picture));
            QCOMPARE(entries(dir.path()), QStringList());
            committed = file->commit(&why);
        }
        ::close(folder);
        QVERIFY2(committed, qPrintable(why));
        QCOMPARE(entries(dir.path()), QStringList{"new.png"});
        QCOMPARE(readFileAt(path("new.png")), picture);
        struct stat info;
        QVERIFY(::stat(path("new.png").constData(), &info) == 0);
        QCOMPARE(qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, modified);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(info.st_mode & 07777, mode_t(0666 & ~mask));
    }

    // A new file given up before commit() leaves nothing in the folder, in
    // each way of naming it.
    void abandonedNewFileLeavesNothing_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("path") << "path";
        QTest::newRow("inside a folder") << "folder";
        QTest::newRow("path seen free") << "free";
    }
    void abandonedNewFileLeavesNothing()
    {
        QFETCH(QString, form);
        const int folder =
            ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        {
            std::unique_ptr<FileCommit> file =
                form == "folder"
                    ? std::make_unique<FileCommit>(folder, "new.png", Durability::SyncLater)
                    : std::make_unique<FileCommit>(path("new.png"), Durability::SyncLater,
                                                   form == "free" ? TargetName::NotTaken
                                                                  : TargetName::Unknown);
            QVERIFY(file->write(picture));
        }
        ::close(folder);
        QCOMPARE(entries(dir.path()), QStringList());
    }

    // A new name that another writer takes before commit() is replaced whole,
    // as a regular file at the name always is; nothing else stays beside it.
    void nameTakenMeanwhileIsReplacedWhole_data()
    {
        QTest::addColumn<bool>("inFolder");
        QTest::newRow("path") << false;
        QTest::newRow("inside a folder") << true;
    }
    void nameTakenMeanwhileIsReplacedWhole()
    {
        QFETCH(bool, inFolder);
        const int folder =
            ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        QString why;
        bool committed = false;
        {
            std::unique_ptr<FileCommit> file =
                inFolder ? std::make_unique<FileCommit>(folder, "new.png", Durability::SyncLater)
                         : std::make_unique<FileCommit>(path("new.png"), Durability::SyncLater);
            QVERIFY(file->write(picture));
            QVERIFY(writeFileAt(path("new.png"), "another writer's bytes"));
            committed = file->commit(&why);
        }
        ::close(folder);
        QVERIFY2(committed, qPrintable(why));
        QCOMPARE(readFileAt(path("new.png")), picture);
        QCOMPARE(entries(dir.path()), QStringList{"new.png"});
    }

    // A name that the caller saw free is not looked at before writing; what
    // takes it before commit() is handled as when it is there from the start:
    // a regular file is replaced whole with its permissions kept, a FIFO is
    // written into, a link keeps leading to the file it leads to, now holding
    // the bytes, and a folder is a failure. Nothing else stays in the folder.
    void nameSeenFreeIsLookedAtWhenTaken_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("reason"); // empty: committed
        QTest::newRow("still free") << "nothing" << QString();
        QTest::newRow("a regular file") << "regular" << QString();
        QTest::newRow("a FIFO with a reader") << "fifo" << QString();
        QTest::newRow("a link to a file") << "link" << QString();
        QTest::newRow("a folder") << "folder"
                                  << "Is a directory";
    }
    void nameSeenFreeIsLookedAtWhenTaken()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, reason);
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QByteArray target = path("out/new.png");
        const QByteArray linked = path("linked.png");
        const qint64 modified = qint64(1600000000) * 1000000000;
        int reader = -1;
        QString why;
        bool committed = false;
        {
            FileCommit file(target, Durability::SyncLater, TargetName::NotTaken);
            file.setModified(modified);
            QVERIFY(file.write(picture.left(10)));
            QVERIFY(file.write(picture.mid(10)));
            if (meanwhile == "regular") {
                QVERIFY(writeFileAt(target, "another writer's bytes"));
                QVERIFY(::chmod(target.constData(), 0640) == 0);
            } else if (meanwhile == "fifo") {
                QVERIFY(::mkfifo(target.constData(), 0666) == 0);
                reader = ::open(target.constData(), O_RDONLY | O_NONBLOCK);
                QVERIFY(reader >= 0);
            } else if (meanwhile == "link") {
                QVERIFY(writeFileAt(linked, "old"));
                QVERIFY(::symlink(linked.constData(), target.constData()) == 0);
            } else if (meanwhile == "folder") {
                QVERIFY(::mkdir(target.constData(), 0755) == 0);
            }
            committed = file.commit(&why);
        }
        const QByteArray received = reader >= 0 ? drainAndClose(reader) : QByteArray();
        QCOMPARE(committed, reason.isEmpty());
        QCOMPARE(why, reason);
        QCOMPARE(entries(dir.filePath("out")), QStringList{"new.png"});
        struct stat info;
        if (meanwhile == "nothing" || meanwhile == "regular" || meanwhile == "link") {
            const QByteArray written = meanwhile == "link" ? linked : target;
            QCOMPARE(readFileAt(written), picture);
            QVERIFY(::stat(written.constData(), &info) == 0);
            QCOMPARE(qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, modified);
        }
        if (meanwhile == "regular")
            QCOMPARE(info.st_mode & 07777, mode_t(0640));
        if (meanwhile == "fifo") {
            QCOMPARE(received, picture);
            QCOMPARE(typeOf(target), mode_t(S_IFIFO));
        }
        if (meanwhile == "link")
            QCOMPARE(typeOf(target), mode_t(S_IFLNK));
        if (meanwhile == "folder")
            QCOMPARE(typeOf(target), mode_t(S_IFDIR));
    }

    // Without commit(), or when a piece fails, nothing of the new file stays:
    // the old file is as it was and no temporary file is left; after the first
    // failure every later write and the commit fail with its reason.
    void abandonedOrFailedStreamsLeaveTheOldFile_data()
    {
        QTest::addColumn<bool>("commits");
        QTest::addColumn<bool>("overLimit");
        QTest::newRow("never committed") << false << false;
        QTest::newRow("piece past the file-size limit") << true << true;
        QTest::newRow("piece past the limit, never committed") << false << true;
    }
    void abandonedOrFailedStreamsLeaveTheOldFile()
    {
        QFETCH(bool, commits);
        QFETCH(bool, overLimit);
        const QByteArray target = path("anim.png");
        QVERIFY(writeFileAt(target, "old"));
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        {
            FileCommit file(target, Durability::SyncLater);
            QVERIFY(file.write("0123456789"));
            if (overLimit) {
                rlimit limit = saved;
                limit.rlim_cur = 20;
                QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
                const bool written = file.write(QByteArray(100, 'x'));
                ::setrlimit(RLIMIT_FSIZE, &saved);
                QVERIFY(!written);
                QVERIFY(!file.write("more"));
            }
            QCOMPARE(entries(dir.path()).size(), 2);
            if (commits) {
                QString why;
                QVERIFY(!file.commit(&why));
                QCOMPARE(why, QStringLiteral("File too large"));
            }
        }
        QCOMPARE(readFileAt(target), QByteArray("old"));
        QCOMPARE(entries(dir.path()), QStringList{"anim.png"});
    }

    // A FIFO that is swapped for a regular file between the look at the name
    // and the opening is never written into: the regular file is replaced
    // whole, so the file swapped in keeps every byte of its own.
    void fifoSwappedForARegularFileIsNotWrittenInto()
    {
        const QByteArray target = path("out.png");
        const QByteArray victim = path("victim");
        const QByteArray original(4096, 'v');
        QVERIFY(writeFileAt(victim, original));
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            const QByteArray link = path("link"), fifo = path("fifo");
            while (!stop) {
                ::unlink(link.constData());
                if (::link(victim.constData(), link.constData()) == 0)
                    ::rename(link.constData(), target.constData());
                if (::mkfifo(fifo.constData(), 0666) == 0)
                    ::rename(fifo.constData(), target.constData());
            }
        });
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1500 && readFileAt(victim) == original)
            commitFile(picture, target, Durability::SyncLater);
        stop = true;
        swapper.join();
        QCOMPARE(readFileAt(victim), original);
    }

    // The folder form writes only relative to the folder it was given: a new
    // or regular file is replaced whole (keeping its permissions), a FIFO is
    // written into, and a symbolic link at the name, whether it leads to a
    // file, a FIFO or nowhere, is a failure that names it and is left as it
    // was, with what it leads to untouched.
    void writesInsideAnOpenedFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // empty: committed
        QTest::newRow("new file") << "new" << QString();
        QTest::newRow("regular file") << "regular" << QString();
        QTest::newRow("FIFO with a reader") << "fifo" << QString();
        QTest::newRow("link to a file")
            << "link"
            << "page.html is a symbolic link, which is not followed here";
        QTest::newRow("link to a FIFO")
            << "fifolink"
            << "page.html is a symbolic link, which is not followed here";
        QTest::newRow("dangling link")
            << "dangling"
            << "page.html is a symbolic link, which is not followed here";
        QTest::newRow("folder") << "folder"
                                << "Is a directory";
    }
    void writesInsideAnOpenedFolder()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QVERIFY(QDir(dir.path()).mkdir("gallery"));
        const QByteArray name("page.html");
        const QByteArray target = path("gallery/page.html");
        const QByteArray outside = path("notes.txt");
        QVERIFY(writeFileAt(outside, "my notes"));
        if (kind == "regular") {
            QVERIFY(writeFileAt(target, "old"));
            QVERIFY(::chmod(target.constData(), 0604) == 0);
        } else if (kind == "fifo") {
            QVERIFY(::mkfifo(target.constData(), 0666) == 0);
        } else if (kind == "link") {
            QVERIFY(::symlink(outside.constData(), target.constData()) == 0);
        } else if (kind == "fifolink") {
            QVERIFY(::mkfifo(path("fifo").constData(), 0666) == 0);
            QVERIFY(::symlink(path("fifo").constData(), target.constData()) == 0);
        } else if (kind == "dangling") {
            QVERIFY(::symlink(path("created.txt").constData(), target.constData()) == 0);
        } else if (kind == "folder") {
            QVERIFY(::mkdir(target.constData(), 0755) == 0);
        }
        // A FIFO's reader, so that the write can go through; for a link to a
        // FIFO it shows that nothing was written through the link.
        const QByteArray fifo = kind == "fifo" ? target : path("fifo");
        const int reader =
            kind.contains("fifo") ? ::open(fifo.constData(), O_RDONLY | O_NONBLOCK) : -1;
        const int folder = ::open(path("gallery").constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        QString why;
        bool committed = false;
        {
            FileCommit file(folder, name, Durability::SyncEachFile);
            file.write(picture);
            committed = file.commit(&why);
        }
        ::close(folder);
        const QByteArray received = reader >= 0 ? drainAndClose(reader) : QByteArray();
        QCOMPARE(committed, reason.isEmpty());
        QCOMPARE(why, reason);
        QCOMPARE(readFileAt(outside), QByteArray("my notes"));
        QVERIFY(!QFile::exists(dir.filePath("created.txt")));
        QCOMPARE(entries(dir.filePath("gallery")), QStringList{"page.html"});
        if (kind == "new" || kind == "regular")
            QCOMPARE(readFileAt(target), picture);
        if (kind == "regular") {
            struct stat info;
            QVERIFY(::stat(target.constData(), &info) == 0);
            QCOMPARE(info.st_mode & 0777, mode_t(0604));
        }
        if (kind == "fifo") {
            QCOMPARE(received, picture);
            QCOMPARE(typeOf(target), mode_t(S_IFIFO));
        }
        if (kind == "fifolink")
            QCOMPARE(received, QByteArray());
        if (kind.contains("link") || kind == "dangling")
            QCOMPARE(typeOf(target), mode_t(S_IFLNK));
    }

    // The folder form takes one name, never a path through other folders.
    void folderFormTakesOneName()
    {
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        const int folder =
            ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        QString why;
        FileCommit file(folder, "sub/page.html", Durability::SyncLater);
        QVERIFY(!file.write(picture));
        QVERIFY(!file.commit(&why));
        ::close(folder);
        QCOMPARE(why, QStringLiteral("Invalid argument"));
        QCOMPARE(entries(dir.filePath("sub")), QStringList());
    }

    // A FIFO, a device node or a link to one is written into and stays what it
    // was; nothing is renamed over it.
    void writesIntoNonRegularTargets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO with a reader") << "fifo";
        QTest::newRow("link to a FIFO") << "link";
        QTest::newRow("device node") << "device";
    }
    void writesIntoNonRegularTargets()
    {
        QFETCH(QString, kind);
        const QByteArray node = path("node");
        if (kind == "device") {
            // A null device of our own (major 1, minor 3); the system's is never touched.
            if (::geteuid() != 0)
                QSKIP("making a device node needs root");
            QVERIFY(::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        } else {
            QVERIFY(::mkfifo(node.constData(), 0666) == 0);
        }
        const QByteArray target = kind == "link" ? path("link") : node;
        if (kind == "link")
            QVERIFY(::symlink("node", target.constData()) == 0);

        // A reader that holds the FIFO open; the bytes wait in the pipe's buffer.
        const int reader = kind != "device" ? ::open(node.constData(), O_RDONLY | O_NONBLOCK) : -1;
        if (kind != "device")
            QVERIFY(reader >= 0);
        QString why;
        const bool written = commitFile(picture, target, Durability::SyncEachFile, &why);
        const QByteArray received = reader >= 0 ? drainAndClose(reader) : QByteArray();
        QVERIFY2(written, qPrintable(why));
        if (kind != "device")
            QVERIFY(received.endsWith(picture));
        QCOMPARE(typeOf(node), mode_t(kind == "device" ? S_IFCHR : S_IFIFO));
        if (kind == "link")
            QCOMPARE(typeOf(target), mode_t(S_IFLNK));
        QCOMPARE(entries(dir.path()).size(), kind == "link" ? 2 : 1);
    }

    // A failed commit gives the system's own words and leaves what was there.
    void failuresGiveTheSystemsReason_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO without a reader") << "fifo"
                                               << "No such device or address";
        QTest::newRow("socket") << "socket"
                                << "No such device or address";
        QTest::newRow("folder") << "folder"
                                << "Is a directory";
        QTest::newRow("missing folder") << "missing"
                                        << "No such file or directory";
        QTest::newRow("file as folder") << "notdir"
                                        << "Not a directory";
        QTest::newRow("loop of links") << "loop"
                                       << "Too many levels of symbolic links";
        QTest::newRow("full device") << "full"
                                     << "No space left on device";
        QTest::newRow("file-size limit") << "limit"
                                         << "File too large";
        QTest::newRow("folder not writable") << "denied"
                                             << "Permission denied";
    }
    void failuresGiveTheSystemsReason()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QByteArray target = path("target");
        int socket = -1;
        rlimit savedLimit{};
        if (kind == "fifo") {
            QVERIFY(::mkfifo(target.constData(), 0666) == 0);
        } else if (kind == "socket") {
            QVERIFY(makeSocket(target, &socket));
        } else if (kind == "folder") {
            QVERIFY(QDir(dir.path()).mkdir("target"));
        } else if (kind == "missing") {
            target = path("missing/target");
        } else if (kind == "notdir") {
            QVERIFY(writeFileAt(path("plain"), "x"));
            target = path("plain/target");
        } else if (kind == "loop") {
            QVERIFY(::symlink("target", target.constData()) == 0);
        } else if (kind == "full") {
            if (::geteuid() == 0) {
                QVERIFY(::mknod(target.constData(), S_IFCHR | 0666, makedev(1, 7)) == 0);
            } else if (QFile::exists("/dev/full")) {
                target = "/dev/full";
            } else {
                QSKIP("no full device here");
            }
        } else if (kind == "limit") {
            QVERIFY(writeFileAt(target, "old"));
            ::getrlimit(RLIMIT_FSIZE, &savedLimit);
            rlimit limit = savedLimit;
            limit.rlim_cur = 10;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
        } else if (kind == "denied") {
            QVERIFY(QDir(dir.path()).mkdir("locked"));
            QVERIFY(::chmod(path("locked").constData(), 0555) == 0);
            target = path("locked/target");
        }
        const QStringList before = entries(dir.path());

        QString why;
        bool committed = false;
        if (kind == "denied" && ::geteuid() == 0) {
            why = commitAsNobody(target);
        } else {
            committed = commitFile(picture, target, Durability::SyncEachFile, &why);
        }
        if (kind == "limit")
            ::setrlimit(RLIMIT_FSIZE, &savedLimit);
        if (socket >= 0)
            ::close(socket);
        QVERIFY(!committed);
        QCOMPARE(why, reason);
        QCOMPARE(entries(dir.path()), before);
        if (kind == "fifo")
            QCOMPARE(typeOf(target), mode_t(S_IFIFO));
        if (kind == "socket")
            QCOMPARE(typeOf(target), mode_t(S_IFSOCK));
        if (kind == "limit")
            QCOMPARE(readFileAt(target), QByteArray("old"));
    }

    // Names at the system's limits still get written: the temporary file falls
    // back to a short name, and only each name, not the whole path, has to fit.
    void namesAtTheLimits_data()
    {
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<int>("pathLength");
        QTest::newRow("longest name") << NAME_MAX << 0;
        QTest::newRow("path just under PATH_MAX") << 20 << PATH_MAX - 1;
        QTest::newRow("both") << NAME_MAX << PATH_MAX - 1;
    }
    void namesAtTheLimits()
    {
        QFETCH(int, nameLength);
        QFETCH(int, pathLength);
        QByteArray folder = QFile::encodeName(dir.path());
        // Folders of long names until the name fits exactly into the length.
        while (pathLength > 0 && folder.size() + 1 + nameLength < pathLength) {
            const int room = pathLength - int(folder.size()) - 1 - nameLength - 1;
            const QByteArray part(qBound(1, room, 200), 'd');
            folder += '/' + part;
            QVERIFY2(::mkdir(folder.constData(), 0755) == 0, folder.constData());
        }
        const QByteArray name = QByteArray(nameLength - 4, 'n') + ".png";
        const QByteArray target = folder + '/' + name;
        if (pathLength > 0)
            QCOMPARE(int(target.size()), pathLength);
        QString why;
        QVERIFY2(commitFile(picture, target, Durability::SyncEachFile, &why), qPrintable(why));
        const int fd = ::open(target.constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        ::close(fd);
        QCOMPARE(QByteArray(buffer, int(n)), picture);
        // Nothing but the target in its folder (read through a descriptor, since
        // the folder's path may be too long to name).
        DIR *listing = ::fdopendir(::open(folder.constData(), O_RDONLY | O_DIRECTORY));
        QVERIFY(listing);
        QList<QByteArray> names;
        while (const dirent *entry = ::readdir(listing))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names.append(entry->d_name);
        ::closedir(listing);
        QCOMPARE(names, QList<QByteArray>{name});
    }

    // The window's Save goes the same way: saving onto a FIFO (here with a
    // reader) writes the PNG into it and leaves it a FIFO.
    void savePngWritesIntoAFifo()
    {
        const QByteArray fifo = path("minimap.png");
        QVERIFY(::mkfifo(fifo.constData(), 0666) == 0);
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        IndexedImage image(6, 4);
        image.fill(0);
        image.setPixelColour(2, 1, qRgb(10, 200, 30));
        QString why;
        const bool saved = savePng(image, QFile::decodeName(fifo), &why);
        const QByteArray received = drainAndClose(reader);
        QVERIFY2(saved, qPrintable(why));
        QCOMPARE(typeOf(fifo), mode_t(S_IFIFO));
        const QImage back = QImage::fromData(received, "png");
        QCOMPARE(back.size(), QSize(image.width(), image.height()));
        QCOMPARE(back.pixel(2, 1), qRgb(10, 200, 30));
    }

    // The batch's single sync: every file system of the outputs once; a
    // folder that is gone is a failure with the system's reason.
    void syncsFileSystems()
    {
        QVERIFY(writeFileAt(path("a.png"), "a"));
        QVERIFY(writeFileAt(path("b.png"), "b"));
        QString why;
        QVERIFY(syncFileSystems({path("a.png"), path("b.png"), "relative.png"}, &why));
        QVERIFY(!syncFileSystems({path("a.png"), path("gone/c.png")}, &why));
        QCOMPARE(why, QStringLiteral("No such file or directory"));
    }
};

QTEST_GUILESS_MAIN(TestFileCommit)
#include "tst_filecommit.moc"
