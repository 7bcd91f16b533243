// The window in this process on a real X server: Xvfb, started here, with
// Qt's xcb platform. Keys are typed through xdotool, as real key presses, and
// the test reads the texts that a screen dump cannot: the status bar's zoom
// and place after Ctrl++ and Page Down, and the error box's informative text,
// which a typed Return then closes.

#include "app/caesar3thread.h"
#include "app/orvindel.h"
#include "realdata.h"
#include "testfolder.h"
#include "windowdriver.h"
#include "xvfbserver.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// The xcb platform loads the system's D-Bus library, which leaves a buffer at
// exit; it is not the program's leak.
extern "C" const char *__lsan_default_suppressions();
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif

namespace {

// Why the test has no X server; empty when it has one.
QString noDisplay;

// Starts Xvfb on a free display and points DISPLAY at it; the server, or null
// with `noDisplay` set. Runs before the application object exists.
std::unique_ptr<QProcess> startServer()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        noDisplay = QStringLiteral("Xvfb is not installed (Debian package xvfb)");
        return nullptr;
    }
    QString display;
    std::unique_ptr<QProcess> xvfb = startXvfb({}, &display);
    if (!xvfb) {
        noDisplay = QStringLiteral("Xvfb could not be started");
        return nullptr;
    }
    qputenv("DISPLAY", display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return xvfb;
}

// Runs xdotool on the test's display without stopping this process's event
// loop, which the window needs to take the keys; true when it succeeded.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForStarted(5000))
        return false;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString windowId(const QWidget *window)
{
    return QString::number(window->winId());
}

} // namespace

class TestRealKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void statusTextFollowsTypedKeys();
    void errorBoxTellsFileAndReason();

private:
    // A window showing `path`, with the keyboard focus; null when not.
    std::unique_ptr<Orvindel> focusedWindowShowing(const QString &path);

    TestFolder dir;
    std::unique_ptr<ModalAnswerer> answerer;
};

#define NEED_KEYS()                                                                                \
    do {                                                                                           \
        if (!noDisplay.isEmpty())                                                                  \
            QSKIP(qPrintable(noDisplay));                                                          \
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())                   \
            QSKIP("xdotool is not installed (Debian package xdotool); cannot type keys");          \
    } while (false)

void TestRealKeys::init()
{
    forgetSettings();
    QVERIFY(dir.make());
}

void TestRealKeys::cleanup()
{
    answerer.reset();
    dir.remove();
}

std::unique_ptr<Orvindel> TestRealKeys::focusedWindowShowing(const QString &path)
{
    auto window = std::make_unique<Orvindel>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    answerer = std::make_unique<ModalAnswerer>();
    answerer->expect(chooseFile(path));
    const QString title = QFileInfo(path).fileName() + QStringLiteral(" - Orvindel");
    WindowView view(window.get());
    if (!callSlot(window.get(), "open") ||
        !QTest::qWaitFor([&] { return view.title() == title && view.status() == "Done"; }, 10000))
        return nullptr;
    // There is no window manager: the window takes the keyboard as xdotool
    // gives it.
    if (!xdotool({"windowfocus", "--sync", windowId(window.get())}) ||
        !QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000))
        return nullptr;
    return window;
}

// Ctrl++ and Page Down, typed: the status bar's permanent part follows the
// zoom and the place in the folder.
void TestRealKeys::statusTextFollowsTypedKeys()
{
    NEED_KEYS();
    const QDir folder(dir.path());
    const QString first = TestFiles::savedGame(folder, QStringLiteral("a.sav"), 40);
    QVERIFY(!TestFiles::savedGame(folder, QStringLiteral("b.sav"), 50).isEmpty());
    QVERIFY(!TestFiles::scenario(folder, QStringLiteral("c.map"), 30).isEmpty());
    auto window = focusedWindowShowing(first);
    QVERIFY2(window, "the window did not show a.sav with the keyboard focus");
    WindowView view(window.get());
    QCOMPARE(view.place(), QStringLiteral("1\u00d7 \u00b7 1 of 3"));

    QVERIFY(xdotool({"key", "ctrl+plus"}));
    QTRY_COMPARE(view.place(), QStringLiteral("2\u00d7 \u00b7 1 of 3"));
    QVERIFY(xdotool({"key", "Next"}));
    QTRY_COMPARE_WITH_TIMEOUT(view.title(), QStringLiteral("b.sav - Orvindel"), 10000);
    QTRY_COMPARE(view.place(), QStringLiteral("2\u00d7 \u00b7 2 of 3"));
    QVERIFY(xdotool({"key", "ctrl+minus", "Next"}));
    QTRY_COMPARE_WITH_TIMEOUT(view.title(), QStringLiteral("c.map - Orvindel"), 10000);
    QTRY_COMPARE(view.place(), QStringLiteral("1\u00d7 \u00b7 3 of 3"));
    QCOMPARE(answerer->unexpected(), 0);
}

// A damaged file, opened: the error box names the file and the reason below
// its text, as the box itself holds them, and a typed Return closes it.
void TestRealKeys::errorBoxTellsFileAndReason()
{
    NEED_KEYS();
    if (!haveRealData())
        QSKIP(realDataMissing());
    QFile real(QDir(realDataDir()).filePath(QStringLiteral("Brigantium.map")));
    QVERIFY(real.open(QIODevice::ReadOnly));
    const QString damaged = dir.filePath(QStringLiteral("damaged.map"));
    QVERIFY(writeFile(damaged, real.read(3000)));
    // The reason the loader gives for it.
    Caesar3Thread loader(damaged);
    loader.start();
    QVERIFY(loader.wait(10000));
    QVERIFY(!loader.failureReason().isEmpty());

    const QString first = TestFiles::scenario(QDir(dir.path()), QStringLiteral("fine.map"), 30);
    auto window = focusedWindowShowing(first);
    QVERIFY2(window, "the window did not show fine.map with the keyboard focus");

    // The box runs its own event loop: it is read and answered from there,
    // with a real Return once xdotool has given it the keyboard.
    QString text;
    QString informative;
    bool typed = false;
    answerer->expect(chooseFile(damaged));
    answerer->expect([&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !QTest::qWaitForWindowExposed(box))
            return;
        text = box->text();
        informative = box->informativeText();
        typed = xdotool({"windowfocus", "--sync", windowId(box), "key", "Return"});
    });
    QVERIFY(callSlot(window.get(), "open"));
    QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 10000);
    QVERIFY(typed);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 5000);
    QCOMPARE(text, QStringLiteral("The file you selected could not be loaded.\n"
                                  "Make sure it is a valid Caesar 3 saved game or scenario."));
    QCOMPARE(informative, QStringLiteral("damaged.map: ") + loader.failureReason());
    QCOMPARE(WindowView(window.get()).label()->text(), QStringLiteral("(Error loading file)"));
    QCOMPARE(answerer->unexpected(), 0);
}

int main(int argc, char *argv[])
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTemporaryDir settings;
    prepareFileDialogs(settings);
    prepareSettings(settings);
    qputenv("XDG_RUNTIME_DIR", settings.path().toLocal8Bit());
    // Never the developer's display: the test's own server or none.
    qunsetenv("DISPLAY");
    std::unique_ptr<QProcess> server = startServer();
    int status = 0;
    {
        QApplication application(argc, argv);
        TestRealKeys test;
        status = QTest::qExec(&test, argc, argv);
    }
    if (server) {
        server->terminate();
        if (!server->waitForFinished(5000))
            server->kill();
        server->waitForFinished(5000);
    }
    return status;
}

#include "tst_realkeys.moc"
