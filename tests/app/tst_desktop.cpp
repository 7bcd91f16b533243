// The program on a real X display: orvindel started on the demo saved game
// under Xvfb with Qt's xcb platform shows the minimap unscaled, pixel for
// pixel, in a window titled after the file, also on a screen scaled by 2 where
// one image pixel is still one screen pixel; typed keys (through xdotool) zoom
// the picture and step to the folder's next file.

#include "windowdriver.h"
#include "xvfbserver.h"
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
    void fitsEveryPictureAcrossPageDown();
    void spaceHomeEndStepAndCtrlQQuits();
    void dragPansThePicture();
    void answersHelpWithoutDisplay_data();
    void answersHelpWithoutDisplay();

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

    // The picture on the screen at some whole step up to `largest`, once and
    // whole; 0 when it is not there.
    int shownStep(const QImage &picture, int largest);
    bool waitForTitle(const QString &title);
    bool hasDisplay = false;

    QTemporaryDir dir;
    QString xwd;
    QString display;
    std::unique_ptr<QProcess> server;
    std::unique_ptr<QProcess> program;
};

void TestDesktop::initTestCase()
{
    QVERIFY(dir.isValid());
    // The tests that need no display run without one.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return;
    xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
    QVERIFY2(!xwd.isEmpty(), "xwd (Debian package x11-apps) is needed for the screenshot");
    hasDisplay = startDisplay();
}

#define NEED_DISPLAY()                                                                             \
    if (!hasDisplay)                                                                               \
    QSKIP("Xvfb is not installed (Debian package xvfb) or could not be started")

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
    // True colour on the root window too (-cc 4), so that its dump holds the
    // colours themselves rather than colour map indices.
    server = startXvfb({"-cc", "4"}, &display);
    return server != nullptr;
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
    NEED_DISPLAY();
    QFETCH(QString, scaleFactor);
    // The bundled demo, or one built here when the tree does not carry it.
    QString demo = QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/demo.sav");
    if (!QFile::exists(demo)) {
        demo = TestFiles::savedGame(QDir(dir.path()), QStringLiteral("demo.sav"), 80, 1);
        QVERIFY(!demo.isEmpty());
    }
    const std::unique_ptr<QImage> minimap = TestFiles::minimapOf(demo);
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
    // Under the address sanitizer the system's D-Bus library leaves a buffer
    // at exit, which would make the exit status of a quit 1; it is not ours.
    const QString suppressions = dir.filePath(QStringLiteral("lsan-suppressions.txt"));
    QFile suppressionFile(suppressions);
    if (!suppressionFile.open(QIODevice::WriteOnly) ||
        suppressionFile.write("leak:libdbus-1.so\n") < 0)
        return false;
    suppressionFile.close();
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") + suppressions);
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
    NEED_DISPLAY();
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

int TestDesktop::shownStep(const QImage &picture, int largest)
{
    const XwdDump screen = dump({"-root"});
    for (int step = largest; step >= 1; --step)
        if (findImage(screen.image, blownUp(picture, step)).size() == 1)
            return step;
    return 0;
}

bool TestDesktop::waitForTitle(const QString &title)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && program->state() == QProcess::Running) {
        if (dump({"-name", title}).windowName == title)
            return true;
        QTest::qWait(100);
    }
    return false;
}

// A new user pages from a 40-tile save to a 160-tile scenario: each is shown
// whole, at the largest step that fits.
void TestDesktop::fitsEveryPictureAcrossPageDown()
{
    NEED_DISPLAY();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed (Debian package xdotool); cannot type into the window");
    const QString real = QStringLiteral(ORVINDEL_SOURCE_DIR "/../shared/data/real/");
    if (!QFile::exists(real + "db-fort1.sav") || !QFile::exists(real + "Brigantium.map"))
        QSKIP("the real game files are not there");
    const QDir folder(dir.filePath(QStringLiteral("fit")));
    QVERIFY(QDir().mkpath(folder.path()));
    QVERIFY(QFile::copy(real + "db-fort1.sav", folder.filePath("1-fort.sav")));
    QVERIFY(QFile::copy(real + "Brigantium.map", folder.filePath("2-brigantium.map")));
    const QImage fort = rgb32(*TestFiles::minimapOf(folder.filePath("1-fort.sav")));
    const QImage brigantium = rgb32(*TestFiles::minimapOf(folder.filePath("2-brigantium.map")));
    QCOMPARE(fort.width(), 80);
    QCOMPARE(brigantium.width(), 320);

    QVERIFY(startProgram(folder.filePath("1-fort.sav"), QStringLiteral("1"), true));
    const QString title = QStringLiteral("1-fort.sav - Orvindel");
    QVERIFY(waitForTitle(title));
    // The window opened for three quarters of the 1024 x 768 screen: 768 x 576
    // holds the 80-pixel-wide diamond 9 times across.
    int step = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && (step = shownStep(fort, 16)) < 2)
        QTest::qWait(200);
    QVERIFY2(step >= 2, qPrintable(QStringLiteral("the 40-tile map is shown at %1").arg(step)));

    QVERIFY(xdotool({"search", "--sync", "--name", "^" + title + "$", "windowfocus", "--sync"}));
    QVERIFY(xdotool({"key", "Next"}));
    QVERIFY(waitForTitle(QStringLiteral("2-brigantium.map - Orvindel")));
    int largeStep = 0;
    clock.restart();
    while (clock.elapsed() < 20000 && (largeStep = shownStep(brigantium, 3)) == 0)
        QTest::qWait(200);
    const XwdDump screen = dump({"-root"});
    if (!screen.image.isNull())
        screen.image.save(QStringLiteral("desktop-fit.png"));
    // The whole diamond, once, at a step that still fits (not the 40-tile
    // map's step, which would show only its corner).
    QVERIFY2(largeStep >= 1, "the 160-tile map is not shown whole after Page Down");
    QVERIFY(largeStep < step);
    stopProgram();
}

// Space and Home and End step through the folder; Ctrl+Q quits.
void TestDesktop::spaceHomeEndStepAndCtrlQQuits()
{
    NEED_DISPLAY();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed (Debian package xdotool); cannot type into the window");
    const QDir folder(dir.filePath(QStringLiteral("keys")));
    QVERIFY(QDir().mkpath(folder.path()));
    QStringList names{"a.map", "b.map", "c.map", "d.map"};
    for (const QString &name : names)
        QVERIFY(!TestFiles::scenario(folder, name, 30).isEmpty());
    QVERIFY(startProgram(folder.filePath("b.map")));
    QVERIFY(waitForTitle(QStringLiteral("b.map - Orvindel")));
    QVERIFY(xdotool({"search", "--sync", "--name", "^b.map - Orvindel$", "windowfocus", "--sync"}));
    const struct
    {
        const char *key;
        const char *title;
    } steps[] = {{"space", "c.map - Orvindel"},
                 {"Home", "a.map - Orvindel"},
                 {"End", "d.map - Orvindel"},
                 {"BackSpace", "c.map - Orvindel"}};
    for (const auto &step : steps) {
        QVERIFY(xdotool({"key", step.key}));
        QVERIFY2(waitForTitle(QString::fromLatin1(step.title)), step.key);
    }
    QVERIFY(xdotool({"key", "ctrl+q"}));
    QVERIFY2(program->waitForFinished(10000), "Ctrl+Q did not end the program");
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
}

// Dragging a picture larger than the view moves it with the pointer.
void TestDesktop::dragPansThePicture()
{
    NEED_DISPLAY();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed (Debian package xdotool); cannot drag in the window");
    const QString file = TestFiles::savedGame(QDir(dir.path()), QStringLiteral("pan.sav"), 60, 0);
    QVERIFY(!file.isEmpty());
    const QImage minimap = rgb32(*TestFiles::minimapOf(file));
    QVERIFY(startProgram(file));
    const QString title = QStringLiteral("pan.sav - Orvindel");
    QVERIFY(waitForPicture(title, minimap));
    QVERIFY(xdotool({"search", "--sync", "--name", "^" + title + "$", "windowfocus", "--sync"}));
    // Zoomed far past the window: the top left corner of the view shows a
    // part of the picture, which a drag moves.
    for (int i = 0; i < 7; ++i)
        QVERIFY(xdotool({"key", "ctrl+plus"}));
    const XwdDump window = dump({"-name", title});
    QVERIFY(!window.image.isNull());
    QTest::qWait(500);
    const XwdDump before = dump({"-root"});
    QVERIFY(xdotool({"mousemove", "400", "400", "mousedown", "1"}));
    QVERIFY(xdotool({"mousemove", "350", "330"}));
    QVERIFY(xdotool({"mousemove", "300", "300", "mouseup", "1"}));
    QTest::qWait(500);
    const XwdDump after = dump({"-root"});
    QVERIFY(!before.image.isNull() && !after.image.isNull());
    // A patch of the picture near the pointer before the drag is 100 pixels
    // left and up afterwards.
    const QImage patch = before.image.copy(QRect(420, 420, 60, 60));
    QCOMPARE(after.image.copy(QRect(320, 320, 60, 60)), patch);
    QVERIFY(after.image.copy(QRect(420, 420, 60, 60)) != patch);
    stopProgram();
}

void TestDesktop::answersHelpWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("begins");
    QTest::newRow("--help") << "--help"
                            << "Usage: orvindel [FILE]\n";
    QTest::newRow("--version") << "--version"
                               << "orvindel ";
}

// Answered on standard output before the application needs a display: with
// none, starting the window would abort.
void TestDesktop::answersHelpWithoutDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, begins);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORVINDEL_BINARY_DIR "/orvindel"), {option});
    QVERIFY(process.waitForFinished(10000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(output.startsWith(begins), qPrintable(output));
    QVERIFY(process.readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
