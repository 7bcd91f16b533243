// The program on a real X display: orvindel started on the demo saved game
// under Xvfb with Qt's xcb platform shows the minimap unscaled, pixel for
// pixel, in a window titled after the file, also on a screen scaled by 2 where
// one image pixel is still one screen pixel; typed keys (through xdotool) zoom
// the picture and step to the folder's next file.

#include "windowdriver.h"
#include "xwdimage.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void showsDemoMinimapUnscaled_data();
    void showsDemoMinimapUnscaled();
    void zoomsAndStepsWithTypedKeys();

private:
    bool startDisplay();
    // Starts build/orvindel on the test display with `file`, keeping its
    // settings in the test's folder, on a screen scaled by `scaleFactor`.
    // A new user starts in Fit to Window; `newUser` false starts with it off,
    // so that the picture is shown pixel for pixel.
    bool startProgram(const QString &file, const QString &scaleFactor = QStringLiteral("1"),
                      bool newUser = false);
    void stopProgram();
    // Waits until a window titled `title` shows `picture` pixel for pixel, and
    // the screen shows it once; false when that does not happen in time.
    bool waitForPicture(const QString &title, const QImage &picture);
    bool xdotool(const QStringList &arguments);
    // Runs xwd on the test display; the dump, or a null image.
    XwdDump dump(const QStringList &target);

    QTemporaryDir dir;
    QString xwd;
    QString display;
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QProcess> program;
};

void TestDesktop::initTestCase()
{
    QVERIFY(dir.isValid());
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed (Debian package xvfb); cannot start an X display");
    xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
    QVERIFY2(!xwd.isEmpty(), "xwd (Debian package x11-apps) is needed for the screenshot");
    if (!startDisplay())
        QSKIP("Xvfb could not be started");
}

void TestDesktop::cleanupTestCase()
{
    stopProgram();
    for (QProcess *process : {server.get()}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }
}

bool TestDesktop::startDisplay()
{
    // Xvfb picks a free display itself and, once it accepts clients, writes its
    // number to the descriptor given, here its standard output.
    auto xvfb = std::make_unique<QProcess>();
    xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    xvfb->setStandardErrorFile(QProcess::nullDevice());
    // True colour on the root window too, so that its dump holds the colours
    // themselves rather than colour map indices.
    // No reset when the last client goes: a program started just then (after
    // the one before it ended, or after xwd) could not connect while the server
    // resets.
    xvfb->start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24", "-cc",
                                         "4", "-nolisten", "tcp", "-noreset"});
    if (!xvfb->waitForStarted(5000))
        return false;
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains('\n') && clock.elapsed() < 15000 &&
           xvfb->state() == QProcess::Running) {
        xvfb->waitForReadyRead(100);
        output += xvfb->readAllStandardOutput();
    }
    bool isNumber = false;
    const int number = output.trimmed().toInt(&isNumber);
    if (!isNumber || xvfb->state() != QProcess::Running) {
        xvfb->kill();
        xvfb->waitForFinished(5000);
        return false;
    }
    server = std::move(xvfb);
    display = QStringLiteral(":%1").arg(number);
    return true;
}

XwdDump TestDesktop::dump(const QStringList &target)
{
    const QString out = dir.filePath(QStringLiteral("dump.xwd"));
    QFile::remove(out);
    QProcess process;
    process.start(xwd,
                  QStringList{"-display", display, "-silent"} + target + QStringList{"-out", out});
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return XwdDump();
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? readXwd(file.readAll()) : XwdDump();
}

void TestDesktop::showsDemoMinimapUnscaled_data()
{
    QTest::addColumn<QString>("scaleFactor");
    QTest::newRow("unscaled screen") << "1";
    QTest::newRow("screen scaled by 2") << "2";
}

void TestDesktop::showsDemoMinimapUnscaled()
{
    QFETCH(QString, scaleFactor);
    // The bundled demo, or one built here when the tree does not carry it.
    QString demo = QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/demo.sav");
    if (!QFile::exists(demo)) {
        demo = TestFiles::savedGame(QDir(dir.path()), QStringLiteral("demo.sav"), 80, 1);
        QVERIFY(!demo.isEmpty());
    }
    const std::unique_ptr<IndexedImage> minimap = TestFiles::minimapOf(demo);
    QVERIFY(minimap);
    QVERIFY(minimap->width() > 0);
    const QImage expected = rgb32(*minimap);

    QVERIFY2(startProgram(demo, scaleFactor), "build/orvindel did not start");

    // Wait for the window with the file's title, then for the minimap on the
    // screen: the window may be mapped before it is painted.
    const QString title = QFileInfo(demo).fileName() + QStringLiteral(" - Orvindel");
    XwdDump window;
    XwdDump screen;
    QList<QPoint> inWindow;
    QList<QPoint> onScreen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && program->state() == QProcess::Running) {
        window = dump({"-name", title});
        inWindow = findImage(window.image, expected);
        if (!inWindow.isEmpty()) {
            screen = dump({"-root"});
            onScreen = findImage(screen.image, expected);
            if (!onScreen.isEmpty())
                break;
        }
        QTest::qWait(100);
    }
    if (!screen.image.isNull())
        screen.image.save(QStringLiteral("desktop-screenshot.png"));
    QVERIFY2(program->state() == QProcess::Running, "orvindel ended early");
    QVERIFY2(!window.image.isNull(), qPrintable("no window titled \"" + title + "\""));
    QCOMPARE(window.windowName, title);
    // The window shows the picture, once, at its natural size...
    QCOMPARE(inWindow.size(), 1);
    // ...and so does the screen, pixel for pixel.
    QVERIFY(!screen.image.isNull());
    QCOMPARE(screen.image.size(), QSize(1024, 768));
    QVERIFY2(onScreen.size() == 1, "the minimap is not on the screen pixel for pixel");
}

bool TestDesktop::startProgram(const QString &file, const QString &scaleFactor, bool newUser)
{
    stopProgram();
    program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    // The window remembers its zoom and size: not the user's, and not from run
    // to run.
    const QString config = dir.filePath(QStringLiteral("config"));
    QDir(config).removeRecursively();
    if (!newUser) {
        QDir().mkpath(config + QStringLiteral("/Orvindel"));
        QFile settings(config + QStringLiteral("/Orvindel/Orvindel.conf"));
        if (!settings.open(QIODevice::WriteOnly) || settings.write("[view]\nfit=false\n") < 0)
            return false;
    }
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
    program->setProcessEnvironment(environment);
    program->setProcessChannelMode(QProcess::ForwardedChannels);
    program->start(QStringLiteral(ORVINDEL_BINARY_DIR "/orvindel"), {file});
    return program->waitForStarted(10000);
}

void TestDesktop::stopProgram()
{
    if (program && program->state() != QProcess::NotRunning) {
        program->terminate();
        if (!program->waitForFinished(5000))
            program->kill();
        program->waitForFinished(5000);
    }
}

bool TestDesktop::waitForPicture(const QString &title, const QImage &picture)
{
    QElapsedTimer clock;
    clock.start();
    XwdDump window;
    XwdDump screen;
    int inWindow = 0;
    int onScreen = 0;
    while (clock.elapsed() < 20000 && program->state() == QProcess::Running) {
        window = dump({"-name", title});
        inWindow = int(findImage(window.image, picture).size());
        if (window.windowName == title && inWindow == 1) {
            screen = dump({"-root"});
            onScreen = int(findImage(screen.image, picture).size());
            if (onScreen == 1)
                return true;
        }
        QTest::qWait(100);
    }
    // What was seen last, for the failure message.
    if (program->state() != QProcess::Running)
        qWarning("orvindel ended with exit code %d (%s)", program->exitCode(),
                 program->exitStatus() == QProcess::CrashExit ? "crashed" : "exited");
    qWarning("looking for %s: window named \"%s\" with the picture %d times, screen %d times",
             qPrintable(title), qPrintable(window.windowName), inWindow, onScreen);
    if (!screen.image.isNull())
        screen.image.save(QStringLiteral("desktop-missing.png"));
    return false;
}

bool TestDesktop::xdotool(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void TestDesktop::zoomsAndStepsWithTypedKeys()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed (Debian package xdotool); cannot type into the window");
    // Two saved games side by side; "city2" comes before "city10".
    const QDir folder(dir.filePath(QStringLiteral("saves")));
    QVERIFY(QDir().mkpath(folder.path()));
    const QString first = TestFiles::savedGame(folder, QStringLiteral("city2.sav"), 60, 0);
    const QString second = TestFiles::savedGame(folder, QStringLiteral("city10.sav"), 50, 2);
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    const QImage minimap = rgb32(*TestFiles::minimapOf(first));

    QVERIFY2(startProgram(first), "build/orvindel did not start");
    const QString title = QStringLiteral("city2.sav - Orvindel");
    QVERIFY2(waitForPicture(title, minimap), "the minimap is not on the screen");

    // There is no window manager: give the window the keyboard focus, then type
    // as the user does.
    QVERIFY2(xdotool({"search", "--sync", "--name", "^" + title + "$", "windowfocus", "--sync"}),
             "xdotool could not focus the window");
    QVERIFY(xdotool({"key", "ctrl+plus"}));
    QVERIFY2(waitForPicture(title, blownUp(minimap, 2)),
             "Ctrl++ did not show the minimap at twice its size, pixel for pixel");
    const XwdDump zoomed = dump({"-root"});
    if (!zoomed.image.isNull())
        zoomed.image.save(QStringLiteral("desktop-zoomed.png"));

    QVERIFY(xdotool({"key", "Next"}));
    const QString nextTitle = QStringLiteral("city10.sav - Orvindel");
    // The zoom stays with the next file.
    QVERIFY2(waitForPicture(nextTitle, blownUp(*TestFiles::minimapOf(second), 2)),
             "Page Down did not show the next file");
    stopProgram();
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
