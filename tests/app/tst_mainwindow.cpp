// The main window: start-up, loading on the worker, results, the Open dialog,
// loads that overlap or outlive the window, and the Help menu's dialogs.

#include "app/aboutdialog.h"
#include "app/commandline.h"
#include "app/helpdialog.h"
#include "app/licencedialog.h"
#include "app/orvindel.h"
#include "slowgame.h"
#include "testfolder.h"
#include "windowdriver.h"

#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <QElapsedTimer>

#include <climits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The argument list that the window reads at start-up. QApplication keeps
// referring to this array, so a test can change what
// QCoreApplication::arguments() returns before it creates a window.
int startArgc = 1;
char *startArgv[5];

class StartArguments
{
public:
    explicit StartArguments(const QStringList &arguments)
    {
        for (const QString &argument : arguments)
            storage.append(argument.toLocal8Bit());
        point();
    }
    // Arguments as the exact bytes a shell passes.
    explicit StartArguments(const QList<QByteArray> &arguments) : storage(arguments) { point(); }
    ~StartArguments() { startArgc = 1; }

private:
    void point()
    {
        for (int i = 0; i < int(storage.size()) && i < 3; ++i)
            startArgv[i + 1] = storage[i].data();
        startArgc = 1 + qMin(int(storage.size()), 3);
    }

    QList<QByteArray> storage;
};

const QString errorTitle = QStringLiteral("Error loading file");
const QString errorText = QStringLiteral("The file you selected could not be loaded.\n"
                                         "Make sure it is a valid Caesar 3 saved game or "
                                         "scenario.");

// Copies in a slow game's long chunk: 57 MiB of file and about a second of
// decoding here, for loads that must be cut short; and half of that for loads
// that are waited for.
constexpr qint64 longLoad = 20000000;
constexpr qint64 shortLoad = longLoad / 2;

// Waits until no load runs any more.
bool waitUntilNoLoads(int timeoutMs)
{
    return QTest::qWaitFor([&] { return SlowGame::loads().isEmpty(); }, timeoutMs);
}

// How long a closing window or a step may take to stop a load of the file:
// a third of the load's own time, at most a second.
qint64 stopBound(const QString &path)
{
    return qMin<qint64>(1000, SlowGame::loadTime(path, 3000) / 3);
}

QImage rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

template <typename Dialog> QList<Dialog *> dialogsOf(QWidget *window)
{
    QList<Dialog *> found;
    for (QDialog *dialog : window->findChildren<QDialog *>())
        if (auto *wanted = dynamic_cast<Dialog *>(dialog))
            found.append(wanted);
    return found;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmpty();
    void buildsActionsAndMenus();
    void carriesItsIcon();
    void listsEveryShortcut();
    void startUpArgument_data();
    void startUpArgument();
    void showsLoadedMinimap_data();
    void showsLoadedMinimap();
    void failedLoadAfterSuccess();
    void imageWithoutPixels_data();
    void imageWithoutPixels();
    void openDialogStartsAtLastFile();
    void cancellingOpenChangesNothing();
    void newestLoadWins_data();
    void newestLoadWins();
    void directResultDuringLoadIsDropped();
    void closingDuringLoadCancelsIt();
    void steppingOnCancelsLoadsLeftBehind();
    void nonRegularFileFailsAtOnce();
    void startUpFileByExactBytes();
    void helpAndLicenceReuseOneDialog();
    void aboutRunsModallyAndIsReused();

private:
    QString game(const QString &name, qint32 mapSize = 40);
    // Runs open() with the dialog answered by choosing `path`.
    void openThroughDialog(Orvindel &window, const QString &path, SeenFileDialog *seen = nullptr);
    // Waits until the window shows the result of the newest load.
    bool waitForDone(Orvindel &window, const QString &title);

    TestFolder dir;
    std::unique_ptr<ModalAnswerer> answerer;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(dir.make());
    // The window takes its start-up file from the command line as main()
    // hands it over; here that is the array the tests fill.
    rememberCommandLine(&startArgc, startArgv);
}

void TestMainWindow::init()
{
    forgetSettings();
}

void TestMainWindow::cleanup()
{
    if (answerer) {
        QVERIFY2(answerer->allAnswered(), "an expected dialog never appeared");
        QCOMPARE(answerer->unexpected(), 0);
    }
    answerer.reset();
}

QString TestMainWindow::game(const QString &name, qint32 mapSize)
{
    if (name.endsWith(QLatin1String(".sav")))
        return TestFiles::savedGame(QDir(dir.path()), name, mapSize);
    return TestFiles::scenario(QDir(dir.path()), name, mapSize);
}

void TestMainWindow::openThroughDialog(Orvindel &window, const QString &path, SeenFileDialog *seen)
{
    answerer->expect(chooseFile(path, seen));
    QVERIFY(callSlot(&window, "open"));
}

bool TestMainWindow::waitForDone(Orvindel &window, const QString &title)
{
    WindowView view(&window);
    return QTest::qWaitFor([&] { return view.title() == title && view.status() == "Done"; }, 10000);
}

void TestMainWindow::startsEmpty()
{
    Orvindel window;
    WindowView view(&window);
    QCOMPARE(view.title(), QStringLiteral("Orvindel"));
    QVERIFY(view.label()->text().isEmpty());
    QVERIFY(view.shownImage().isNull());
    QVERIFY(view.label()->minimumSize().width() >= 320);
    QVERIFY(view.label()->minimumSize().height() >= 320);
    QCOMPARE(view.label()->alignment(), Qt::AlignCenter);
    QCOMPARE(view.status(), QStringLiteral(" "));
    QVERIFY(!view.canSave());
    for (const char *text : {"&Open file...", "E&xit", "&Help", "&Licence", "&About Orvindel"})
        QVERIFY2(view.action(QString::fromLatin1(text))->isEnabled(), text);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(view.label()->width() >= 320 && view.label()->height() >= 320);
}

void TestMainWindow::buildsActionsAndMenus()
{
    Orvindel window;
    WindowView view(&window);

    struct Expected
    {
        const char *text;
        const char *shortcut;
        const char *statusTip;
    };
    const Expected actions[] = {
        {"&Open file...", "Ctrl+O", "Open a Caesar 3 scenario or saved game"},
        {"&Save image...", "Ctrl+S", "Save minimap as PNG image"},
        {"E&xit", "Ctrl+Q", "Quit program"},
        {"&Help", "F1", "Show help file"},
        {"&Licence", "", "Show licence"},
        {"&About Orvindel", "", "About Orvindel"},
        {"&Copy", "Ctrl+C", "Copy the minimap to the clipboard as shown"},
        {"Zoom &In", "Ctrl++", "Show the minimap one step larger"},
        {"Zoom &Out", "Ctrl+-", "Show the minimap one step smaller"},
        {"&Actual Size", "Ctrl+0", "Show the minimap one image pixel per screen pixel"},
        {"&Fit to Window", "Ctrl+F", "Show every minimap as large as the window holds"},
        {"&Details", "Ctrl+I", "Show what the file says about itself"},
        {"&Next File", "PgDown", "Open the next Caesar 3 file in the folder"},
        {"&Previous File", "PgUp", "Open the previous Caesar 3 file in the folder"},
        {"F&irst File", "Home", "Open the first Caesar 3 file in the folder"},
        {"&Last File", "End", "Open the last Caesar 3 file in the folder"},
        {"F&ull Screen", "F11", "Show the window on the whole screen"},
        {"&Toolbar", "", "Show or hide the toolbar"},
        {"&Export at Shown Zoom...", "", "Save the minimap as PNG image at the zoom it is shown"},
        {"&Keyboard Shortcuts", "", "List the keys of the window"},
    };
    for (const Expected &expected : actions) {
        QAction *action = view.action(QString::fromLatin1(expected.text));
        QVERIFY2(action, expected.text);
        // The panel's action belongs to the panel, which belongs to the window.
        QCOMPARE(action->parent() == &window || action->parent()->parent() == &window, true);
        QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(expected.shortcut)));
        QCOMPARE(action->statusTip(), QString::fromLatin1(expected.statusTip));
    }

    // Menu titles with their entries, a separator written as "-". Edit and
    // View sit between File and Help.
    const QList<QAction *> menus = window.menuBar()->actions();
    QCOMPARE(menus.size(), 4);
    const QStringList expectedEntries[] = {
        {"&Open file...", "Open &Recent", "&Save image...", "&Export at Shown Zoom...", "-",
         "E&xit"},
        {"&Copy"},
        {"Zoom &In", "Zoom &Out", "&Actual Size", "&Fit to Window", "-", "&Details", "-",
         "&Next File", "&Previous File", "F&irst File", "&Last File", "-", "F&ull Screen",
         "&Toolbar"},
        {"&Help", "&Keyboard Shortcuts", "-", "&Licence", "&About Orvindel"},
    };
    const QString titles[] = {"&File", "&Edit", "&View", "&Help"};
    // Space and Backspace step too, as in other viewers; Ctrl+Q is the
    // desktop's Quit.
    QCOMPARE(view.action("&Next File")->shortcuts(),
             (QList<QKeySequence>{QKeySequence(QStringLiteral("PgDown")),
                                  QKeySequence(QStringLiteral("Space"))}));
    QCOMPARE(view.action("&Previous File")->shortcuts(),
             (QList<QKeySequence>{QKeySequence(QStringLiteral("PgUp")),
                                  QKeySequence(QStringLiteral("Backspace"))}));
    QVERIFY(view.action("&Fit to Window")->isCheckable());
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(menus[i]->text(), titles[i]);
        QStringList entries;
        for (QAction *entry : menus[i]->menu()->actions())
            entries << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        QCOMPARE(entries, expectedEntries[i]);
    }

    // Exit closes the window.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view.action("E&xit")->trigger();
    QVERIFY(!window.isVisible());
}

// Help > Keyboard Shortcuts lists every key that the window's actions have,
// in a table, and the keys that are no action's.
void TestMainWindow::listsEveryShortcut()
{
    Orvindel window;
    WindowView view(&window);
    view.action("&Keyboard Shortcuts")->trigger();
    auto *table = window.findChild<QTableWidget *>();
    QVERIFY(table);
    QVERIFY(table->isVisible());
    QStringList keys;
    for (int row = 0; row < table->rowCount(); ++row)
        keys << table->item(row, 0)->text().split(QStringLiteral(", "));
    for (QAction *action : window.findChildren<QAction *>())
        for (const QKeySequence &key : action->shortcuts())
            QVERIFY2(keys.contains(key.toString(QKeySequence::NativeText)),
                     qPrintable(action->text() + ": " + key.toString()));
    for (const char *key : {"Esc", "Ctrl+wheel", "Space", "Home", "End", "F11"})
        QVERIFY2(keys.contains(QString::fromLatin1(key)), key);
    // The same dialog each time.
    view.action("&Keyboard Shortcuts")->trigger();
    QCOMPARE(window.findChildren<QTableWidget *>().size(), 1);
}

void TestMainWindow::carriesItsIcon()
{
    Orvindel window;
    const QImage resource(QStringLiteral(":/icon.png"));
    QCOMPARE(resource.size(), QSize(32, 32));
    QVERIFY(!resource.hasAlphaChannel());
    QCOMPARE(rgb(window.windowIcon().pixmap(32, 32).toImage()), rgb(resource));
}

void TestMainWindow::startUpArgument_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no argument") << "none";
    QTest::newRow("existing file, further arguments ignored") << "file";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("existing folder") << "folder";
}

void TestMainWindow::startUpArgument()
{
    QFETCH(QString, kind);
    const QString file = game(QStringLiteral("start.sav"));
    const QString other = game(QStringLiteral("other.map"));
    const QString folder = dir.filePath(QStringLiteral("a folder"));
    QVERIFY(QDir().mkpath(folder));

    QStringList arguments;
    if (kind == "file")
        arguments = {file, other, QStringLiteral("--ignored")};
    else if (kind == "missing")
        arguments = {dir.filePath(QStringLiteral("nowhere.sav")), file};
    else if (kind == "folder")
        arguments = {folder};
    StartArguments start(arguments);
    QCOMPARE(QCoreApplication::arguments().mid(1), arguments);

    answerer = std::make_unique<ModalAnswerer>();
    SeenBox box;
    if (kind == "folder")
        answerer->expect(pressOk(&box));

    Orvindel window;
    WindowView view(&window);
    const bool loads = kind == "file" || kind == "folder";
    // The load starts in the constructor, before the window is shown.
    QCOMPARE(view.label()->text(), loads ? QStringLiteral("Loading file...") : QString());
    QCOMPARE(view.title(), QStringLiteral("Orvindel"));
    QVERIFY(!view.canSave());
    window.show();

    if (kind == "file") {
        QVERIFY(waitForDone(window, QStringLiteral("start.sav - Orvindel")));
        QCOMPARE(view.shownImage(), rgb(*TestFiles::minimapOf(file)));
        QVERIFY(view.canSave());
    } else if (kind == "folder") {
        QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
        QCOMPARE(box.title, errorTitle);
        QCOMPARE(box.text, errorText);
        // Below the text: the file's name and why it failed.
        QVERIFY2(box.informativeText.startsWith(QStringLiteral("a folder: ")),
                 qPrintable(box.informativeText));
        QVERIFY(box.informativeText.size() > QStringLiteral("a folder: ").size());
        QCOMPARE(view.label()->text(), QStringLiteral("(Error loading file)"));
        QCOMPARE(view.title(), QStringLiteral("Orvindel"));
        QCOMPARE(view.status(), QStringLiteral(" "));
        QVERIFY(!view.canSave());
    } else {
        // Nothing was started: the window stays as it was built, but says
        // why a file that was named is not shown.
        QTest::qWait(100);
        QVERIFY(view.label()->text().isEmpty());
        QCOMPARE(view.title(), QStringLiteral("Orvindel"));
        QCOMPARE(view.status(), kind == "missing" ? QStringLiteral("Cannot open nowhere.sav: "
                                                                   "No such file or directory")
                                                  : QStringLiteral(" "));
    }
}

void TestMainWindow::showsLoadedMinimap_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mapSize");
    QTest::newRow("saved game") << "rome.sav" << 40;
    QTest::newRow("scenario") << "rome.map" << 60;
    QTest::newRow("largest map") << "large.map" << 162;
    // The kind comes from the contents: a saved game named like a scenario.
    QTest::newRow("saved game named .map") << "saved.map" << 30;
}

void TestMainWindow::showsLoadedMinimap()
{
    QFETCH(QString, name);
    QFETCH(int, mapSize);
    QString path;
    if (name == "saved.map") {
        path = TestFiles::savedGame(QDir(dir.path()), name, mapSize);
    } else {
        path = game(name, mapSize);
    }
    const std::unique_ptr<QImage> expected = TestFiles::minimapOf(path);
    QVERIFY(expected);
    QCOMPARE(expected->size(), QSize(2 * mapSize, 2 * mapSize));

    answerer = std::make_unique<ModalAnswerer>();
    Orvindel window;
    window.show();
    WindowView view(&window);
    openThroughDialog(window, path);
    QCOMPARE(view.label()->text(), QStringLiteral("Loading file..."));
    QVERIFY(waitForDone(window, name + " - Orvindel"));
    QCOMPARE(view.shownImage(), rgb(*expected));
    QVERIFY(view.canSave());
    // Shown at its natural size, one image pixel per screen pixel.
    QCOMPARE(view.shownImage().size(), expected->size());
    QVERIFY(!view.label()->hasScaledContents());
}

void TestMainWindow::failedLoadAfterSuccess()
{
    const QString good = game(QStringLiteral("good.sav"));
    const QString bad = dir.filePath(QStringLiteral("bad.sav"));
    QVERIFY(writeFile(bad, QByteArray("C3\0", 3))); // shorter than 8 bytes

    answerer = std::make_unique<ModalAnswerer>();
    Orvindel window;
    window.show();
    WindowView view(&window);
    openThroughDialog(window, good);
    QVERIFY(waitForDone(window, QStringLiteral("good.sav - Orvindel")));

    SeenBox box;
    answerer->expect(chooseFile(bad));
    answerer->expect(pressOk(&box));
    QVERIFY(callSlot(&window, "open"));
    // The earlier image is gone as soon as the new load starts.
    QVERIFY(view.shownImage().isNull());
    QVERIFY(!view.canSave());
    QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
    QCOMPARE(box.title, errorTitle);
    QCOMPARE(box.text, errorText);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(view.label()->text(), QStringLiteral("(Error loading file)"));
    QCOMPARE(view.title(), QStringLiteral("Orvindel"));
    QCOMPARE(view.status(), QStringLiteral("Done"));
    QVERIFY(!view.canSave());
}

void TestMainWindow::imageWithoutPixels_data()
{
    QTest::addColumn<int>("mapSize");
    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
    QTest::newRow("most negative") << INT_MIN;
}

void TestMainWindow::imageWithoutPixels()
{
    QFETCH(int, mapSize);
    const QString path = game(QStringLiteral("empty.map"), mapSize);

    answerer = std::make_unique<ModalAnswerer>();
    Orvindel window;
    window.show();
    WindowView view(&window);
    openThroughDialog(window, path);
    QVERIFY(waitForDone(window, QStringLiteral("empty.map - Orvindel")));
    QVERIFY(view.shownImage().isNull());
    QVERIFY(view.label()->text().isEmpty());
    QVERIFY(view.canSave());
}

void TestMainWindow::openDialogStartsAtLastFile()
{
    const QString bad = dir.filePath(QStringLiteral("broken.map"));
    QVERIFY(writeFile(bad, QByteArray(100, 'x')));

    answerer = std::make_unique<ModalAnswerer>();
    Orvindel window;
    window.show();

    // The first dialog opens in the home folder, with the three filters.
    SeenFileDialog first;
    openThroughDialog(window, QString(), &first);
    QVERIFY(first.seen);
    QCOMPARE(first.title, QStringLiteral("Open Caesar 3 file"));
    QCOMPARE(first.directory, QDir(QDir::homePath()).absolutePath());
    QCOMPARE(first.acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(first.nameFilters, QStringList({"Caesar 3 game files (*.sav *.map *.svx *.mapx)",
                                             "Caesar 3 scenarios (*.map *.mapx)",
                                             "Caesar 3 saved games (*.sav *.svx)"}));
    QCOMPARE(first.selectedNameFilter,
             QStringLiteral("Caesar 3 game files (*.sav *.map *.svx *.mapx)"));

    SeenBox box;
    answerer->expect(chooseFile(bad));
    answerer->expect(pressOk(&box));
    QVERIFY(callSlot(&window, "open"));
    QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);

    // After the failure the next dialog starts at the failed file.
    SeenFileDialog next;
    openThroughDialog(window, QString(), &next);
    QCOMPARE(next.directory, QFileInfo(bad).absolutePath());
    QCOMPARE(next.selectedFiles, QStringList{bad});
}

void TestMainWindow::cancellingOpenChangesNothing()
{
    const QString path = game(QStringLiteral("kept.map"));

    answerer = std::make_unique<ModalAnswerer>();
    Orvindel window;
    window.show();
    WindowView view(&window);
    openThroughDialog(window, path);
    QVERIFY(waitForDone(window, QStringLiteral("kept.map - Orvindel")));
    const QImage shown = view.shownImage();

    openThroughDialog(window, QString());
    QTest::qWait(50);
    QCOMPARE(view.title(), QStringLiteral("kept.map - Orvindel"));
    QCOMPARE(view.shownImage(), shown);
    QCOMPARE(view.status(), QStringLiteral("Done"));
    QVERIFY(view.canSave());

    // fileName is unchanged too: the next dialog still starts at the file.
    SeenFileDialog next;
    openThroughDialog(window, QString(), &next);
    QCOMPARE(next.selectedFiles, QStringList{path});
}

void TestMainWindow::newestLoadWins_data()
{
    QTest::addColumn<bool>("staleLoadSucceeds");
    QTest::newRow("stale load fails") << false;
    QTest::newRow("stale load yields an image") << true;
}

void TestMainWindow::newestLoadWins()
{
    QFETCH(bool, staleLoadSucceeds);
    const QString newest = game(QStringLiteral("newest.map"), 50);
    const QString stalePath = dir.filePath(QStringLiteral("stale.sav"));
    QVERIFY(SlowGame::write(stalePath, shortLoad, staleLoadSucceeds));

    answerer = std::make_unique<ModalAnswerer>();
    auto window = std::make_unique<Orvindel>();
    window->show();
    WindowView view(window.get());

    // The first load is still decoding its long chunk...
    openThroughDialog(*window, stalePath);
    QCOMPARE(view.label()->text(), QStringLiteral("Loading file..."));
    QVERIFY(QTest::qWaitFor([&] { return !SlowGame::loads().isEmpty(); }, 5000));

    // ...when the second one starts and finishes.
    openThroughDialog(*window, newest);
    QVERIFY(waitForDone(*window, QStringLiteral("newest.map - Orvindel")));
    const QImage expected = rgb(*TestFiles::minimapOf(newest));
    QCOMPARE(view.shownImage(), expected);

    // The first load ends (it was asked to stop); its result, whatever the file
    // would have given, is stale and changes nothing. An error box from it
    // would be counted as unexpected by the answerer.
    QVERIFY(waitUntilNoLoads(120000));
    QTest::qWait(300);
    QCOMPARE(view.title(), QStringLiteral("newest.map - Orvindel"));
    QCOMPARE(view.shownImage(), expected);
    QCOMPARE(view.status(), QStringLiteral("Done"));
    QVERIFY(view.canSave());
    window.reset();
    QFile::remove(stalePath);
}

void TestMainWindow::directResultDuringLoadIsDropped()
{
    const QString path = dir.filePath(QStringLiteral("slow.sav"));
    QVERIFY(SlowGame::write(path, longLoad, true));

    answerer = std::make_unique<ModalAnswerer>();
    auto window = std::make_unique<Orvindel>();
    WindowView view(window.get());
    openThroughDialog(*window, path);

    // An image that does not come from the running load is deleted, not shown
    // (the sanitizer build would report it if it leaked).
    auto *intruder = new IndexedImage(8, 8);
    QVERIFY(QMetaObject::invokeMethod(window.get(), "handleImage", Qt::DirectConnection,
                                      Q_ARG(IndexedImage *, intruder)));
    QCOMPARE(view.label()->text(), QStringLiteral("Loading file..."));
    QVERIFY(!view.canSave());
    window.reset();
    QFile::remove(path);
}

// Closing the window while a long load runs stops the load: the window goes
// within a fraction of the load's time instead of waiting for its decoding,
// and nothing is delivered afterwards.
void TestMainWindow::closingDuringLoadCancelsIt()
{
    const QString path = dir.filePath(QStringLiteral("closing.sav"));
    QVERIFY(SlowGame::write(path, longLoad, true));
    const qint64 bound = stopBound(path);

    answerer = std::make_unique<ModalAnswerer>();
    auto window = std::make_unique<Orvindel>();
    window->show();
    openThroughDialog(*window, path);
    QVERIFY2(QTest::qWaitFor([&] { return !SlowGame::loads().isEmpty(); }, 5000),
             "the load should be running");
    window->close();

    QElapsedTimer clock;
    clock.start();
    window.reset();
    QVERIFY2(clock.elapsed() < bound,
             qPrintable(QString::number(clock.elapsed()) + QStringLiteral(" ms, bound ") +
                        QString::number(bound)));
    QVERIFY(waitUntilNoLoads(100));
    // No result is delivered anywhere after this: the event queue holds nothing
    // for the destroyed window.
    QTest::qWait(50);
    QFile::remove(path);
}

// Stepping through files whose loads take long (the game of a huge map, a slow
// disk) stops every load that the window has moved past: only the newest one
// goes on, and only its picture is shown.
void TestMainWindow::steppingOnCancelsLoadsLeftBehind()
{
    const QDir folder(dir.filePath(QStringLiteral("steps")));
    QVERIFY(QDir().mkpath(folder.path()));
    QStringList slow;
    for (int i = 1; i <= 8; ++i)
        slow << folder.filePath(QStringLiteral("slow%1.sav").arg(i));
    // Hard links to one slow game.
    QVERIFY(SlowGame::write(slow[0], longLoad, true));
    const qint64 bound = stopBound(slow[0]);
    for (int i = 1; i < slow.size(); ++i)
        QVERIFY(::link(QFile::encodeName(slow[0]).constData(),
                       QFile::encodeName(slow[i]).constData()) == 0);
    const QString quick = game(QStringLiteral("steps/slow9.sav"), 50);

    answerer = std::make_unique<ModalAnswerer>();
    auto window = std::make_unique<Orvindel>();
    window->show();
    WindowView view(window.get());
    // Each load runs on a thread of its own: the one that appears after a
    // step is the load of the file stepped to.
    QStringList seen;
    QString load; // the thread of slow[i]'s load
    auto newLoad = [&] {
        for (const QString &task : SlowGame::loads())
            if (!seen.contains(task)) {
                load = task;
                seen << task;
                return true;
            }
        return false;
    };
    openThroughDialog(*window, slow[0]);
    QVERIFY(QTest::qWaitFor(newLoad, 5000));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    for (int i = 1; i < slow.size(); ++i) {
        QTest::keyClick(window.get(), Qt::Key_PageDown);
        QVERIFY2(QTest::qWaitFor(newLoad, 5000), qPrintable(slow[i]));
    }
    // The seven loads left behind end within moments instead of running on.
    auto runningBefore = [&](int end) {
        const QSet<QString> running = SlowGame::loads();
        int count = 0;
        for (int i = 0; i < end; ++i)
            count += running.contains(seen[i]) ? 1 : 0;
        return count;
    };
    QVERIFY2(QTest::qWaitFor([&] { return runningBefore(7) == 0; }, int(bound)),
             qPrintable(QString::number(runningBefore(7)) + QStringLiteral(" loads still run")));
    QVERIFY2(SlowGame::loads().contains(seen[7]), "the newest load stopped too");

    QTest::keyClick(window.get(), Qt::Key_PageDown);
    QVERIFY(waitForDone(*window, QStringLiteral("slow9.sav - Orvindel")));
    QVERIFY(waitUntilNoLoads(2000));
    const QImage expected = rgb(*TestFiles::minimapOf(quick));
    QCOMPARE(view.shownImage(), expected);
    // The stopped loads deliver nothing: no error box (the answerer would count
    // it), and the picture stays.
    QTest::qWait(300);
    QCOMPARE(view.title(), QStringLiteral("slow9.sav - Orvindel"));
    QCOMPARE(view.shownImage(), expected);
    QCOMPARE(view.status(), QStringLiteral("Done"));
    window.reset();
    for (const QString &path : std::as_const(slow))
        QFile::remove(path);
}

// The window loads regular files only: a FIFO without a writer gets the error
// box at once instead of a load that waits for ever.
void TestMainWindow::nonRegularFileFailsAtOnce()
{
    const QString path = dir.filePath(QStringLiteral("fifo.sav"));
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);

    answerer = std::make_unique<ModalAnswerer>();
    SeenBox box;
    auto window = std::make_unique<Orvindel>();
    window->show();
    WindowView view(window.get());
    openThroughDialog(*window, path);
    answerer->expect(pressOk(&box));
    QTRY_VERIFY_WITH_TIMEOUT(box.seen, 5000);
    QCOMPARE(box.title, errorTitle);
    QCOMPARE(view.label()->text(), QStringLiteral("(Error loading file)"));
    QElapsedTimer clock;
    clock.start();
    window.reset();
    QVERIFY(clock.elapsed() < 1000);
    QFile::remove(path);
}

// A start-up file whose name is not valid UTF-8 is opened by its exact bytes;
// the title shows the odd byte escaped.
void TestMainWindow::startUpFileByExactBytes()
{
    const QByteArray name("lat\xe9.sav");
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
    const QString readable = game(QStringLiteral("readable.sav"));
    QVERIFY(::link(QFile::encodeName(readable).constData(), path.constData()) == 0);
    StartArguments start(QList<QByteArray>{path});

    Orvindel window;
    WindowView view(&window);
    QCOMPARE(view.label()->text(), QStringLiteral("Loading file..."));
    window.show();
    QVERIFY(waitForDone(window, QStringLiteral("lat\\xe9.sav - Orvindel")));
    QCOMPARE(view.shownImage(), rgb(*TestFiles::minimapOf(readable)));
    QCOMPARE(::unlink(path.constData()), 0);
}

void TestMainWindow::helpAndLicenceReuseOneDialog()
{
    Orvindel window;
    window.show();

    QVERIFY(callSlot(&window, "help"));
    // help() returns at once, with the dialog open and modal.
    QList<HelpDialog *> help = dialogsOf<HelpDialog>(&window);
    QCOMPARE(help.size(), 1);
    QVERIFY(help[0]->isVisible());
    QVERIFY(help[0]->isModal());
    QCOMPARE(help[0]->windowTitle(), QStringLiteral("Orvindel Help"));
    auto *text = help[0]->findChild<QTextEdit *>();
    const QStringList helpLines = {
        "Orvindel is a small program to create minimaps from scenarios and saved games, exactly "
        "like the in-game minimap.",
        "",
        "To load a file, use the File -> Open dialog. The location for Caesar 3 scenarios and "
        "saved game is the folder where you installed the game. If you did a default "
        "installation this is:",
        "C:\\Sierra\\Caesar3",
        "",
        "Once you have selected a file, the minimap for that file will appear after a short "
        "while.",
        "",
        "You can then save the minimap as a PNG image using File -> Save. The image is saved in "
        "256-colour format to make the file as small as possible.",
        "",
        "Orvindel only reads saved games from the Windows version of C3. Mac saved games are not "
        "supported."};
    QCOMPARE(text->toPlainText(), helpLines.join('\n'));
    QCOMPARE(text->minimumHeight(), 280);

    help[0]->findChild<QPushButton *>()->click();
    QVERIFY(!help[0]->isVisible());
    QVERIFY(callSlot(&window, "help"));
    QCOMPARE(dialogsOf<HelpDialog>(&window), help);
    QVERIFY(help[0]->isVisible());
    help[0]->close();

    QVERIFY(callSlot(&window, "licence"));
    QList<LicenceDialog *> licence = dialogsOf<LicenceDialog>(&window);
    QCOMPARE(licence.size(), 1);
    QVERIFY(licence[0]->isVisible());
    const QString licenceText = licence[0]->findChild<QTextEdit *>()->toPlainText();
    // The window asks for the decompression notice.
    QVERIFY(licenceText.contains("Orvindel uses part of the Dynamite library"));
    licence[0]->close();
    QVERIFY(callSlot(&window, "licence"));
    QCOMPARE(dialogsOf<LicenceDialog>(&window), licence);
    QCOMPARE(licence[0]->findChild<QTextEdit *>()->toPlainText(), licenceText);
    licence[0]->close();
}

void TestMainWindow::aboutRunsModallyAndIsReused()
{
    Orvindel window;
    window.show();

    // about() does not return while the box is open: answer it from a timer.
    QList<AboutDialog *> seen;
    bool returned = false;
    for (int round = 0; round < 2; ++round) {
        QTimer::singleShot(50, this, [&] {
            QVERIFY(!returned);
            const QList<AboutDialog *> found = dialogsOf<AboutDialog>(&window);
            QCOMPARE(found.size(), 1);
            QCOMPARE(QApplication::activeModalWidget(), found[0]);
            seen.append(found[0]);
            found[0]->findChild<QPushButton *>()->click();
        });
        returned = false;
        QVERIFY(callSlot(&window, "about"));
        returned = true;
    }
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0], seen[1]);

    AboutDialog *about = seen[0];
    QCOMPARE(about->windowTitle(), QStringLiteral("About Orvindel"));
    QStringList texts;
    for (QLabel *label : about->findChildren<QLabel *>())
        texts << label->text();
    QVERIFY(
        texts.contains("<center><big><strong>Orvindel 1.2 (2008-01-16)</strong></big></center>"));
    QVERIFY(texts.contains("<center>Copyright (C) 2007, 2008 the Orvindel developers "
                           "&lt;developers@orvindel.net&gt;</center>"));
    QVERIFY(texts.contains("Create minimap images from Caesar 3 saved games and scenario "
                           "files.\n\n\n\n\n\n"));
}

int main(int argc, char *argv[])
{
    QTemporaryDir settings;
    prepareFileDialogs(settings);
    prepareSettings(settings);
    startArgv[0] = argv[0];
    QApplication application(startArgc, startArgv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
