// Following the shown file: the follower waits for the file to be quiet,
// notices a write in place and a rename over the file, and ignores the rest of
// the folder; it follows names that are not valid UTF-8 and a folder made
// again; the window reloads, keeping zoom and scroll position, and keeps the
// last good picture when a reload fails.

#include "app/filefollower.h"
#include "app/orvindel.h"
#include "app/zoomableview.h"
#include "bytepaths.h"
#include "files/pathtext.h"
#include "files/systemreason.h"
#include "hostilenames.h"
#include "systemfiles.h"
#include "testfolder.h"
#include "windowdriver.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Writes a new file beside `path` and renames it over `path`, as the game does
// when it saves.
bool renameOver(const QString &path, const QByteArray &bytes)
{
    const QString fresh = path + QStringLiteral(".new");
    return writeFile(fresh, bytes) && ::rename(qPrintable(fresh), qPrintable(path)) == 0;
}

QByteArray savedGameBytes(qint32 mapSize, quint8 climate)
{
    return GameFileBuilder::savedGame(TestFiles::map(mapSize, climate));
}

} // namespace

class TestFollowing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void waitsUntilFileIsQuiet();
    void noticesRenameOver();
    void ignoresRestOfFolder();
    void waitsForDeletedFileToReturn();
    void followsFileByExactBytes_data();
    void followsFileByExactBytes();
    void followsLinkedFile();
    void followsFolderMadeAgain_data();
    void followsFolderMadeAgain();
    void saysWhenItCannotFollow();
    void reloadKeepsZoomAndScroll_data();
    void reloadKeepsZoomAndScroll();
    void failedReloadKeepsPicture();

private:
    TestFolder dir;
    std::unique_ptr<ModalAnswerer> answerer;
};

void TestFollowing::init()
{
    forgetSettings();
    QVERIFY(dir.make());
    answerer = std::make_unique<ModalAnswerer>();
}

void TestFollowing::cleanup()
{
    QVERIFY2(answerer->allAnswered(), "an expected dialog never appeared");
    QCOMPARE(answerer->unexpected(), 0);
    answerer.reset();
    dir.remove();
}

void TestFollowing::waitsUntilFileIsQuiet()
{
    const QString path = dir.filePath("city.sav");
    QVERIFY(writeFile(path, savedGameBytes(40, 0)));
    FileFollower follower;
    follower.follow(path);
    QSignalSpy changed(&follower, &FileFollower::changed);

    // The game writes in several goes; the follower speaks once, half a second
    // after the last of them.
    QElapsedTimer sinceLastWrite;
    const QByteArray bytes = savedGameBytes(50, 1);
    for (int part = 1; part <= 4; ++part) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(bytes.left(bytes.size() * part / 4)) > 0);
        file.close();
        sinceLastWrite.start();
        QTest::qWait(100);
        QCOMPARE(changed.count(), 0);
    }
    QVERIFY(changed.wait(5000));
    QVERIFY(sinceLastWrite.elapsed() >= FileFollower::quietMilliseconds);
    QCOMPARE(changed.takeFirst().at(0).toString(), path);
    QTest::qWait(700);
    QCOMPARE(changed.count(), 0);
}

void TestFollowing::noticesRenameOver()
{
    const QString path = dir.filePath("city.sav");
    QVERIFY(writeFile(path, savedGameBytes(40, 0)));
    FileFollower follower;
    follower.follow(path);
    QSignalSpy changed(&follower, &FileFollower::changed);

    // Twice: after the first rename the follower must watch the new file.
    for (int save = 0; save < 2; ++save) {
        QVERIFY(renameOver(path, savedGameBytes(42 + save, 1)));
        QVERIFY2(changed.wait(5000), qPrintable(QStringLiteral("save %1").arg(save)));
        QCOMPARE(changed.takeFirst().at(0).toString(), path);
    }
}

void TestFollowing::ignoresRestOfFolder()
{
    const QString path = dir.filePath("city.sav");
    QVERIFY(writeFile(path, savedGameBytes(40, 0)));
    FileFollower follower;
    follower.follow(path);
    QSignalSpy changed(&follower, &FileFollower::changed);

    QVERIFY(writeFile(dir.filePath("other.sav"), savedGameBytes(30, 0)));
    QVERIFY(writeFile(dir.filePath("city.png"), "picture"));
    QVERIFY(renameOver(dir.filePath("other.sav"), savedGameBytes(31, 0)));
    QTest::qWait(FileFollower::quietMilliseconds + 500);
    QCOMPARE(changed.count(), 0);

    // Following another file (or none) forgets the first.
    follower.follow(QString());
    QVERIFY(writeFile(path, savedGameBytes(41, 0)));
    QTest::qWait(FileFollower::quietMilliseconds + 500);
    QCOMPARE(changed.count(), 0);
}

void TestFollowing::waitsForDeletedFileToReturn()
{
    const QString path = dir.filePath("city.sav");
    QVERIFY(writeFile(path, savedGameBytes(40, 0)));
    FileFollower follower;
    follower.follow(path);
    QSignalSpy changed(&follower, &FileFollower::changed);

    QVERIFY(QFile::remove(path));
    QTest::qWait(FileFollower::quietMilliseconds + 500);
    QCOMPARE(changed.count(), 0);
    QVERIFY(writeFile(path, savedGameBytes(44, 2)));
    QVERIFY(changed.wait(5000));
}

void TestFollowing::followsFileByExactBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const HostileName &name : nonUtf8Names())
        QTest::newRow(name.row) << name.bytes;
}

// A folder and a file whose names are not valid UTF-8: a write in place and a
// rename over the file are both seen, and the file is named as it was given.
void TestFollowing::followsFileByExactBytes()
{
    QFETCH(QByteArray, name);
    BytePaths::RemovedAtEnd made;
    const QByteArray folder = made << QFile::encodeName(dir.path()) + '/' + name;
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    const QByteArray file = made << folder + '/' + name + ".sav";
    const QByteArray fresh = made << file + ".new";
    QVERIFY(writeFileAt(file, savedGameBytes(40, 0)));
    FileFollower follower;
    follower.follow(argumentText(file));
    QSignalSpy changed(&follower, &FileFollower::changed);

    QVERIFY(writeFileAt(file, savedGameBytes(41, 0)));
    QVERIFY2(changed.wait(5000), "a write in place was not seen");
    QCOMPARE(argumentBytes(changed.takeFirst().at(0).toString()), file);
    QVERIFY(writeFileAt(fresh, savedGameBytes(42, 1)));
    QVERIFY(::rename(fresh.constData(), file.constData()) == 0);
    QVERIFY2(changed.wait(5000), "a rename over the file was not seen");
    QCOMPARE(argumentBytes(changed.takeFirst().at(0).toString()), file);
}

// The followed name is a symbolic link to a save in another folder: the game's
// saves there, in place and by a rename over the file, are both seen.
void TestFollowing::followsLinkedFile()
{
    QVERIFY(QDir(dir.path()).mkpath("game"));
    const QString target = dir.filePath("game/city.sav");
    const QString link = dir.filePath("current.sav");
    QVERIFY(writeFile(target, savedGameBytes(40, 0)));
    QVERIFY(QFile::link(target, link));
    FileFollower follower;
    follower.follow(link);
    QSignalSpy changed(&follower, &FileFollower::changed);

    QVERIFY(writeFile(target, savedGameBytes(41, 0)));
    QVERIFY2(changed.wait(5000), "a write in place was not seen");
    QCOMPARE(changed.takeFirst().at(0).toString(), link);
    for (int save = 0; save < 2; ++save) {
        QVERIFY(renameOver(target, savedGameBytes(42 + save, 1)));
        QVERIFY2(changed.wait(5000), qPrintable(QStringLiteral("rename %1").arg(save)));
        QCOMPARE(changed.takeFirst().at(0).toString(), link);
    }
}

void TestFollowing::followsFolderMadeAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("folder removed") << "remove";
    QTest::newRow("folder renamed away") << "rename";
    QTest::newRow("folder above removed too") << "remove above";
}

// The shown file's folder goes and a new one is made under its name, with the
// game's next save in it: the window shows that save.
void TestFollowing::followsFolderMadeAgain()
{
    QFETCH(QString, how);
    const QString above = dir.filePath("game");
    const QString saves = above + "/saves";
    QVERIFY(QDir().mkpath(saves));
    const QString path = TestFiles::savedGame(QDir(saves), "city.sav", 40, 0);
    QVERIFY(!path.isEmpty());
    Orvindel window;
    window.show();
    WindowView view(&window);
    answerer->expect(chooseFile(path));
    QVERIFY(callSlot(&window, "open"));
    QVERIFY(QTest::qWaitFor([&] { return view.status() == "Done"; }, 10000));

    if (how == "remove")
        QVERIFY(QDir(saves).removeRecursively());
    else if (how == "rename")
        QVERIFY(QDir().rename(saves, above + "/saves.old"));
    else
        QVERIFY(QDir(above).removeRecursively());
    // The new folder comes a while later (a backup put back, a game that
    // makes its save folder again), after any quiet period has passed.
    QTest::qWait(FileFollower::quietMilliseconds + 300);
    QVERIFY(QDir().mkpath(saves));
    QVERIFY(writeFile(path, savedGameBytes(50, 2)));

    QVERIFY2(QTest::qWaitFor([&] { return view.status() == "Reloaded"; }, 10000),
             qPrintable(view.status()));
    QCOMPARE(view.shownImage(), rgb32(*TestFiles::minimapOf(path)));
    QCOMPARE(view.title(), QStringLiteral("city.sav - Orvindel"));

    // And the one after that, written in place.
    QVERIFY(writeFile(path, savedGameBytes(60, 1)));
    QVERIFY(QTest::qWaitFor([&] { return view.shownImage() == rgb32(*TestFiles::minimapOf(path)); },
                            10000));
}

// A window that the system gives no means to watch files (here: made when no
// file descriptor was left) says so in the status bar with the load's result.
void TestFollowing::saysWhenItCannotFollow()
{
    const QString path = TestFiles::savedGame(QDir(dir.path()), "city.sav", 40, 0);
    QVERIFY(!path.isEmpty());
    // What the program loads once (fonts, style) is loaded first, so that only
    // the new window's own watches are refused.
    {
        Orvindel first;
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
    }
    rlimit saved;
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit low = saved;
    low.rlim_cur = qMin<rlim_t>(saved.rlim_cur, 256);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
    // Nothing between here and the restored limit may return early.
    QList<int> taken;
    for (int file; (file = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken << file;
    const int error = errno;
    auto window = std::make_unique<Orvindel>();
    for (int file : std::as_const(taken))
        ::close(file);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
    QCOMPARE(error, EMFILE);

    window->show();
    WindowView view(window.get());
    answerer->expect(chooseFile(path));
    QVERIFY(callSlot(window.get(), "open"));
    const QString expected =
        QStringLiteral("Done, but the file's next saves are not followed: ") + systemReason(EMFILE);
    QVERIFY2(QTest::qWaitFor([&] { return view.status() == expected; }, 10000),
             qPrintable(view.status()));
}

void TestFollowing::reloadKeepsZoomAndScroll_data()
{
    QTest::addColumn<bool>("byRename");
    QTest::newRow("written in place") << false;
    QTest::newRow("renamed over") << true;
}

void TestFollowing::reloadKeepsZoomAndScroll()
{
    QFETCH(bool, byRename);
    const QString path = TestFiles::savedGame(QDir(dir.path()), "city.sav", 100, 0);
    QVERIFY(!path.isEmpty());
    Orvindel window;
    window.resize(400, 300);
    window.show();
    WindowView view(&window);
    answerer->expect(chooseFile(path));
    QVERIFY(callSlot(&window, "open"));
    QVERIFY(QTest::qWaitFor([&] { return view.status() == "Done"; }, 10000));
    // The first picture sized the window to it.
    window.resize(400, 300);

    // Zoomed and scrolled into the picture.
    auto *zoomView = window.findChild<ZoomableView *>();
    zoomView->setZoom(3);
    QTRY_VERIFY2(zoomView->horizontalScrollBar()->maximum() > 150 &&
                     zoomView->verticalScrollBar()->maximum() > 120,
                 qPrintable(QStringLiteral("window %3x%4 viewport %5x%6 scroll ranges %1, %2")
                                .arg(zoomView->horizontalScrollBar()->maximum())
                                .arg(zoomView->verticalScrollBar()->maximum())
                                .arg(window.width())
                                .arg(window.height())
                                .arg(zoomView->viewport()->width())
                                .arg(zoomView->viewport()->height()) +
                            QStringLiteral(" picture %1x%2 zoom %3")
                                .arg(view.shownImage().width())
                                .arg(view.shownImage().height())
                                .arg(zoomView->zoom())));
    zoomView->horizontalScrollBar()->setValue(150);
    zoomView->verticalScrollBar()->setValue(120);

    // The next save: the same map in another climate.
    const QByteArray next = savedGameBytes(100, 1);
    QElapsedTimer sinceSave;
    sinceSave.start();
    QVERIFY(byRename ? renameOver(path, next) : writeFile(path, next));
    QVERIFY(QTest::qWaitFor([&] { return view.status() == "Reloaded"; }, 10000));
    QVERIFY(sinceSave.elapsed() >= FileFollower::quietMilliseconds);
    const QImage expected = *TestFiles::minimapOf(path);
    QCOMPARE(view.shownImage(), blownUp(expected, 3));
    QCOMPARE(view.title(), QStringLiteral("city.sav - Orvindel"));
    QVERIFY(view.canSave());
    QCOMPARE(zoomView->zoom(), 3);
    QTest::qWait(50);
    QCOMPARE(zoomView->horizontalScrollBar()->value(), 150);
    QCOMPARE(zoomView->verticalScrollBar()->value(), 120);
}

void TestFollowing::failedReloadKeepsPicture()
{
    const QString path = TestFiles::savedGame(QDir(dir.path()), "city.sav", 60, 2);
    QVERIFY(!path.isEmpty());
    Orvindel window;
    window.show();
    WindowView view(&window);
    answerer->expect(chooseFile(path));
    QVERIFY(callSlot(&window, "open"));
    QVERIFY(QTest::qWaitFor([&] { return view.status() == "Done"; }, 10000));
    const QImage shown = view.shownImage();

    // A save cut short: no error box (the answerer would count it), the
    // picture stays, and the status bar says why.
    const QByteArray whole = savedGameBytes(60, 2);
    QVERIFY(writeFile(path, whole.left(whole.size() / 3)));
    QVERIFY(QTest::qWaitFor([&] { return view.status().startsWith("Reload failed"); }, 10000));
    QVERIFY2(view.status().startsWith("Reload failed, showing the last good picture: ") &&
                 view.status().size() > 48,
             qPrintable(view.status()));
    QCOMPARE(view.shownImage(), shown);
    QCOMPARE(view.title(), QStringLiteral("city.sav - Orvindel"));
    QVERIFY(view.canSave());

    // The save after that is read again.
    QVERIFY(writeFile(path, savedGameBytes(70, 0)));
    QVERIFY(QTest::qWaitFor([&] { return view.status() == "Reloaded"; }, 10000));
    QCOMPARE(view.shownImage(), rgb32(*TestFiles::minimapOf(path)));
}

int main(int argc, char *argv[])
{
    QTemporaryDir settings;
    prepareFileDialogs(settings);
    prepareSettings(settings);
    QApplication application(argc, argv);
    TestFollowing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_following.moc"
