// Looking at minimaps in the window: zoom steps, Ctrl and the wheel, Fit to
// Window, copying the picture as shown, dropping files, stepping through a
// folder, the details panel, and what the window remembers between runs.

#include "app/detailspanel.h"
#include "app/folderneighbours.h"
#include "app/orvindel.h"
#include "app/zoomableview.h"
#include "bytepaths.h"
#include "files/heldgamefile.h"
#include "files/pathtext.h"
#include "hostilenames.h"
#include "qt/imageview.h"
#include "realdata.h"
#include "systemfiles.h"
#include "testfolder.h"
#include "windowdriver.h"

#include <QClipboard>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Drags `data` over the window and drops it there, as a file manager does;
// whether the window took the drag and the drop.
struct DropOutcome
{
    bool dragAccepted = false;
    bool dropAccepted = false;
};

// Sends both events straight to the window, so its answers are known when this returns, with no
// pointer or real drag involved. `data` stays the caller's and must live until then.
DropOutcome dropOn(QWidget *window, QMimeData *data)
{
    const QPointF at(window->width() / 2.0, window->height() / 2.0);
    DropOutcome outcome;
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    outcome.dragAccepted = enter.isAccepted();
    // Sent whatever the answer to the drag was, so a test gets both results even for data the
    // window refuses.
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    outcome.dropAccepted = drop.isAccepted();
    return outcome;
}

} // namespace

// Tests of the whole window drive it by slots, menu actions, keys and drops, and read it through
// WindowView. Tests of zooming, fitting, panning and painting alone build a bare ZoomableView.
// Windows made within one test share the settings, which the tests of remembering rely on; init()
// calls forgetSettings() between tests.
class TestViewing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void zoomSteps_data();
    void zoomSteps();
    void ctrlWheelZooms();
    void fitPicksLargestWholeStep_data();
    void fitPicksLargestWholeStep();
    void zoomSurvivesLoadingAnotherFile();
    void copiesPictureAsShown();
    void opensDroppedFile_data();
    void opensDroppedFile();
    void pageDownAndUpStepThroughFolder();
    void heldPageDownLoadsOnlyWhereItRests();
    void pageDownReachesFileByExactBytes_data();
    void pageDownReachesFileByExactBytes();
    void detailsPanelShowsFile();
    void detailsOfRealFiles_data();
    void detailsOfRealFiles();
    void detailsOfDamagedFile();
    void remembersBetweenRuns();
    void detailsOpenAtStartShowValuesWhole();
    void fitModeFollowsEveryPicture();
    void newUserWindowFitsFirstPicture();
    void statusShowsZoomAndPlace();
    void homeEndSpaceBackspaceStep_data();
    void homeEndSpaceBackspaceStep();
    void dragPansLargePicture();
    void paintsVisiblePartNearestScaled_data();
    void paintsVisiblePartNearestScaled();
    void openRecentListsExistingFiles();

private:
    // A new window showing the minimap of `path`; null when it did not.
    std::unique_ptr<Orvindel> windowShowing(const QString &path);
    bool waitForTitle(Orvindel &window, const QString &title);

    TestFolder dir;
    std::unique_ptr<ModalAnswerer> answerer;
};

// Runs before every row, so each one starts with an empty folder and an answerer that expects
// nothing.
void TestViewing::init()
{
    forgetSettings();
    QVERIFY(dir.make());
    answerer = std::make_unique<ModalAnswerer>();
}

void TestViewing::cleanup()
{
    QVERIFY2(answerer->allAnswered(), "an expected dialog never appeared");
    QCOMPARE(answerer->unexpected(), 0);
    answerer.reset();
    dir.remove();
}

// False after 10 seconds. The title can change before the file is loaded, as when stepping through
// a folder, so a picture has to be there as well.
bool TestViewing::waitForTitle(Orvindel &window, const QString &title)
{
    WindowView view(&window);
    return QTest::qWaitFor([&] { return view.title() == title && !view.shownImage().isNull(); },
                           10000);
}

// The file must already exist; nothing is written here. The window is a new one and takes up
// whatever settings earlier windows of the same test left, such as the zoom or an open details
// panel. Null stands for any failure, so callers check it first.
std::unique_ptr<Orvindel> TestViewing::windowShowing(const QString &path)
{
    auto window = std::make_unique<Orvindel>();
    window->show();
    answerer->expect(chooseFile(path));
    if (!callSlot(window.get(), "open") ||
        !waitForTitle(*window, QFileInfo(path).fileName() + " - Orvindel"))
        return nullptr;
    return window;
}

// Each row starts at zoom 1, and every step changes it by one.
void TestViewing::zoomSteps_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("zoom");
    QTest::newRow("natural size") << QStringList() << 1;
    QTest::newRow("in") << QStringList{"Zoom &In"} << 2;
    // Goes 1, 2, 3 and back to 2.
    QTest::newRow("in, in, out") << QStringList{"Zoom &In", "Zoom &In", "Zoom &Out"} << 2;
    QTest::newRow("out below 1") << QStringList{"Zoom &Out"} << 1;
    // Fifteen steps lead from 1 to 16; the other five must change nothing.
    QTest::newRow("in past 16") << QStringList(20, QStringLiteral("Zoom &In")) << 16;
    QTest::newRow("in, in, actual size")
        << QStringList{"Zoom &In", "Zoom &In", "&Actual Size"} << 1;
}

void TestViewing::zoomSteps()
{
    QFETCH(QStringList, actions);
    QFETCH(int, zoom);
    const QString path = TestFiles::scenario(QDir(dir.path()), "zoom.map", 30);
    auto window = windowShowing(path);
    QVERIFY(window);
    WindowView view(window.get());
    for (const QString &action : actions)
        view.action(action)->trigger();

    // Each image pixel becomes zoom x zoom screen pixels, nearest neighbour.
    const QImage minimap = *TestFiles::minimapOf(path);
    QCOMPARE(view.shownImage(), blownUp(minimap, zoom));
    QCOMPARE(window->findChild<ZoomableView *>()->zoom(), zoom);
    // The steps end at 1 and 16, and so do the actions.
    QCOMPARE(view.action("Zoom &In")->isEnabled(), zoom < 16);
    QCOMPARE(view.action("Zoom &Out")->isEnabled(), zoom > 1);
}

void TestViewing::ctrlWheelZooms()
{
    QLabel *label = new QLabel;
    ZoomableView zoomView(label);
    zoomView.resize(300, 300);
    IndexedImage image(40, 40);
    image.fill(0);
    zoomView.showImage(imageView(image));
    zoomView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&zoomView));

    // Wheel angles count in eighths of a degree, and 120 is one notch of a common wheel. The pixel
    // delta stays empty, so only the angle can have an effect. The event goes to the viewport,
    // which is where a scroll area receives the wheel.
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(150, 150);
        QWheelEvent event(at, zoomView.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(zoomView.viewport(), &event);
    };
    wheel(120, Qt::ControlModifier);
    QCOMPARE(zoomView.zoom(), 2);
    // A fine-grained wheel needs a whole notch before the next step.
    wheel(60, Qt::ControlModifier);
    // Half a notch is kept but gives no step; the next 60 completes the 120 and brings the zoom to
    // 3.
    QCOMPARE(zoomView.zoom(), 2);
    wheel(60, Qt::ControlModifier);
    QCOMPARE(zoomView.zoom(), 3);
    // Two notches in one event are two steps, from 3 down to 1.
    wheel(-240, Qt::ControlModifier);
    QCOMPARE(zoomView.zoom(), 1);
    // Without Ctrl the wheel scrolls (here: there is nothing to scroll).
    wheel(120, Qt::NoModifier);
    QCOMPARE(zoomView.zoom(), 1);
    QCOMPARE(zoomView.pictureRect().size(), QSize(40, 40));
}

// The expected step is the smaller of 400 / width and 300 / height in whole numbers, held between
// 1 and 16. For 80 x 80 that is 5 across and 3 down (240 of 300 pixels, where 4 would need 320),
// so 3.
void TestViewing::fitPicksLargestWholeStep_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("zoom");
    // The view is 400 x 300.
    QTest::newRow("80 x 80: 3 fit down, 5 across") << QSize(80, 80) << 3;
    // Both divisions come out at 4 with nothing over, so a single pixel lost from the viewport, to
    // a frame for instance, would bring the step down to 3.
    QTest::newRow("exactly 4") << QSize(100, 75) << 4;
    // 400 / 500 gives 0, which is raised to 1. Such a picture can't fit even unscaled, so the test
    // lets zoom 1 off its check for hidden scroll bars.
    QTest::newRow("larger than the view") << QSize(500, 20) << 1;
    // 200 across and 150 down would fit, and the limit cuts that to 16.
    QTest::newRow("tiny: at most 16") << QSize(2, 2) << 16;
}

void TestViewing::fitPicksLargestWholeStep()
{
    QFETCH(QSize, picture);
    QFETCH(int, zoom);
    ZoomableView zoomView(new QLabel);
    zoomView.resize(400, 300);
    zoomView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&zoomView));
    // No row expects 7, so a fit that moved the zoom without a picture would be noticed.
    zoomView.setZoom(7);
    // With no picture there is nothing to fit.
    zoomView.fitToWindow();
    QCOMPARE(zoomView.zoom(), 7);

    IndexedImage image(picture.width(), picture.height());
    image.fill(0);
    zoomView.showImage(imageView(image));
    zoomView.fitToWindow();
    QCOMPARE(zoomView.zoom(), zoom);
    // It fits without scroll bars.
    QTRY_VERIFY(zoom == 1 || (!zoomView.horizontalScrollBar()->isVisible() &&
                              !zoomView.verticalScrollBar()->isVisible()));
}

// Two steps in give zoom 3. The second file differs in kind and size, so the zoom has to belong to
// the view and not to the picture it was chosen for.
void TestViewing::zoomSurvivesLoadingAnotherFile()
{
    const QString first = TestFiles::scenario(QDir(dir.path()), "first.map", 30);
    const QString second = TestFiles::savedGame(QDir(dir.path()), "second.sav", 50, 2);
    auto window = windowShowing(first);
    QVERIFY(window);
    WindowView view(window.get());
    view.action("Zoom &In")->trigger();
    view.action("Zoom &In")->trigger();

    answerer->expect(chooseFile(second));
    QVERIFY(callSlot(window.get(), "open"));
    QVERIFY(waitForTitle(*window, "second.sav - Orvindel"));
    QCOMPARE(view.shownImage(), blownUp(*TestFiles::minimapOf(second), 3));
}

void TestViewing::copiesPictureAsShown()
{
    const QString path = TestFiles::savedGame(QDir(dir.path()), "copy.sav", 40, 1);
    auto window = std::make_unique<Orvindel>();
    WindowView view(window.get());
    // Nothing to copy before a picture is shown.
    QVERIFY(!view.action("&Copy")->isEnabled());
    // `view` refers to this window and is not used after this point; the next window gets a
    // WindowView of its own.
    window.reset();

    window = windowShowing(path);
    QVERIFY(window);
    WindowView shown(window.get());
    QVERIFY(shown.action("&Copy")->isEnabled());
    // Emptied so that something copied earlier can't pass for the minimap.
    QGuiApplication::clipboard()->clear();
    shown.action("Zoom &In")->trigger();
    shown.action("&Copy")->trigger();
    // One step in, so the copy has to be the picture at 2x and not the minimap at its natural
    // size.
    const QImage expected = blownUp(*TestFiles::minimapOf(path), 2);
    QCOMPARE(rgb32(QGuiApplication::clipboard()->image()), expected);
    QCOMPARE(shown.status(), QStringLiteral("Minimap copied"));
}

void TestViewing::opensDroppedFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("opens");
    QTest::newRow("a game file") << "file" << true;
    QTest::newRow("a text file and then a game file") << "two files" << true;
    QTest::newRow("plain text naming the file") << "text" << false;
    QTest::newRow("a folder") << "folder" << false;
    QTest::newRow("a web address") << "web" << false;
}

void TestViewing::opensDroppedFile()
{
    QFETCH(QString, what);
    QFETCH(bool, opens);
    const QString kept = TestFiles::scenario(QDir(dir.path()), "kept.map", 30);
    const QString dropped = TestFiles::savedGame(QDir(dir.path()), "dropped.sav", 40);
    auto window = windowShowing(kept);
    QVERIFY(window);
    WindowView view(window.get());
    const QImage before = view.shownImage();

    QMimeData data;
    if (what == "file") {
        data.setUrls({QUrl::fromLocalFile(dropped)});
    } else if (what == "two files") {
        // The first entry is the folder itself, which is no game file; the window has to pass over
        // it and take the one behind it.
        data.setUrls({QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(dropped)});
    } else if (what == "text") {
        data.setText(dropped);
    } else if (what == "folder") {
        data.setUrls({QUrl::fromLocalFile(dir.path())});
    } else {
        // The address ends in a game file's name, so the suffix alone must not be enough: the URL
        // also has to be a local file.
        data.setUrls({QUrl(QStringLiteral("https://example.org/dropped.sav"))});
    }
    const DropOutcome outcome = dropOn(window.get(), &data);
    QCOMPARE(outcome.dragAccepted, opens);
    QCOMPARE(outcome.dropAccepted, opens);
    if (opens) {
        QVERIFY(waitForTitle(*window, "dropped.sav - Orvindel"));
        QCOMPARE(view.shownImage(), rgb32(*TestFiles::minimapOf(dropped)));
    } else {
        // A refusal leaves no event to wait for, so the event loop gets 100 ms in which a load
        // started by mistake could show itself.
        QTest::qWait(100);
        QCOMPARE(view.title(), QStringLiteral("kept.map - Orvindel"));
        QCOMPARE(view.shownImage(), before);
    }
}

void TestViewing::pageDownAndUpStepThroughFolder()
{
    const QDir folder(dir.path());
    // The order expected below is save1, Save2, save10: numbers count by value, and case doesn't
    // matter. By plain bytes Save2.SAV would come first, because capitals sort before small
    // letters.
    QVERIFY(!TestFiles::savedGame(folder, "save10.sav", 30).isEmpty());
    QVERIFY(!TestFiles::savedGame(folder, "Save2.SAV", 40).isEmpty());
    QVERIFY(!TestFiles::scenario(folder, "save1.map", 20).isEmpty());
    // Its place would be between Save2.SAV and save10.sav, so if it counted as a game file, Page
    // Down would stop here and the third step would fail.
    QVERIFY(writeFile(folder.filePath("save3.txt"), "not a game"));
    auto window = windowShowing(folder.filePath("save1.map"));
    QVERIFY(window);
    // Keyboard shortcuts work only in the active window, so the keys wait for it.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    WindowView view(window.get());

    struct Step
    {
        Qt::Key key;
        const char *title;  // shown afterwards
        const char *status; // shown afterwards
    };
    // Runs into both ends: there the file stays as it was and only the status changes. The last
    // step checks that the place was not lost at the end.
    const Step steps[] = {
        {Qt::Key_PageUp, "save1.map - Orvindel", "This is the first Caesar 3 file in the folder"},
        {Qt::Key_PageDown, "Save2.SAV - Orvindel", "Done"},
        {Qt::Key_PageDown, "save10.sav - Orvindel", "Done"},
        {Qt::Key_PageDown, "save10.sav - Orvindel", "This is the last Caesar 3 file in the folder"},
        {Qt::Key_PageUp, "Save2.SAV - Orvindel", "Done"},
    };
    // Title and status are awaited together. At either end the title is right beforehand, so only
    // the status tells that the key was handled.
    for (const Step &step : steps) {
        QTest::keyClick(window.get(), step.key);
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return view.title() == step.title && view.status() == step.status; }, 10000),
            step.title);
    }
    QCOMPARE(view.shownImage(), rgb32(*TestFiles::minimapOf(folder.filePath("Save2.SAV"))));
}

// A held Page Down in a folder of thousands of saves: each press moves the
// title at once, without listing the folder again, and only the file where the
// presses rest is loaded.
void TestViewing::heldPageDownLoadsOnlyWhereItRests()
{
    // The presses end at city00301.sav, so the folder is far larger than the stretch passed over:
    // listing it anew for every press would mean 20,000 names, 300 times.
    constexpr int files = 20000;
    constexpr int presses = 300;
    const QDir folder(dir.filePath(QStringLiteral("saves")));
    QVERIFY(QDir().mkpath(folder.path()));
    // Pads the number to five digits with zeros, 7 giving city00007.sav, so the names sort the
    // same way by text and by number.
    auto nameOf = [](int i) {
        return QStringLiteral("city%1.sav").arg(i, 5, 10, QLatin1Char('0'));
    };
    const QString first = TestFiles::savedGame(folder, nameOf(1), 40);
    QVERIFY(!first.isEmpty());
    const QByteArray firstBytes = QFile::encodeName(first);
    // Hard links give the one saved game all its names without writing its bytes again, and make
    // every name show the same minimap. The count has to stay below the file system's limit on
    // links to one file.
    for (int i = 2; i <= files; ++i)
        QVERIFY(::link(firstBytes.constData(),
                       QFile::encodeName(folder.filePath(nameOf(i))).constData()) == 0);

    auto window = std::make_unique<Orvindel>();
    window->show();
    WindowView view(window.get());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first)});
    QVERIFY(dropOn(window.get(), &data).dropAccepted);
    QVERIFY(waitForTitle(*window, nameOf(1) + QStringLiteral(" - Orvindel")));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // Every file of the folder that is opened from now on.
    const int opened = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(opened >= 0);
    // A watch on a folder reports opened entries by name. It begins only after the first file has
    // loaded, so that opening is not counted.
    QVERIFY(inotify_add_watch(opened, QFile::encodeName(folder.path()).constData(), IN_OPEN) >= 0);

    QElapsedTimer clock;
    clock.start();
    // Starts at 2 because file 1 is already shown. The title is compared without waiting, so it
    // has to have changed by the time the key press has been handled.
    for (int i = 2; i <= presses + 1; ++i) {
        QTest::keyClick(window.get(), Qt::Key_PageDown);
        QCOMPARE(view.title(), nameOf(i) + QStringLiteral(" - Orvindel"));
    }
    const qint64 elapsed = clock.elapsed();
    // 5000 ms for 300 presses leaves under 17 ms for each, the check of the title included.
    QVERIFY2(elapsed < 5000, qPrintable(QString::number(elapsed) + QStringLiteral(" ms")));
    const QString resting = nameOf(presses + 1);
    // The title has been right since the last press; what may still be missing is the picture.
    QVERIFY(waitForTitle(*window, resting + QStringLiteral(" - Orvindel")));

    QStringList names;
    // The events are read in place through a cast pointer, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t got;
    // The descriptor doesn't block, so read() fails once no event is left, which ends the loop; a
    // blocking one would hang here.
    while ((got = ::read(opened, buffer, sizeof buffer)) > 0) {
        // Events differ in length: a fixed head, then `len` bytes of name with its padding. The
        // step to the next one has to count both.
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Opening the folder itself is reported without a name, so listing it is not taken for
            // loading a file.
            if (event->len > 0)
                names << QFile::decodeName(event->name);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(opened);
    // One load may open its file more than once; what matters is which files were opened.
    names.removeDuplicates();
    QCOMPARE(names, QStringList{resting});
    QCOMPARE(view.status(), QStringLiteral("Done"));
    // The minimap of the first file will do, since all the names lead to the same bytes.
    QCOMPARE(view.shownImage(), rgb32(*TestFiles::minimapOf(first)));
}

// The names stay QByteArray, since a QString could not hold bytes that are invalid UTF-8 and give
// them back unchanged.
void TestViewing::pageDownReachesFileByExactBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const HostileName &name : nonUtf8Names())
        QTest::newRow(name.row) << name.bytes;
}

// Page Down reaches a file whose name is not valid UTF-8, loads it by its
// exact bytes, and follows it: the game's next save of it is shown.
void TestViewing::pageDownReachesFileByExactBytes()
{
    QFETCH(QByteArray, name);
    const QString plain = TestFiles::scenario(QDir(dir.path()), "plain.map", 30);
    // `made << path` hands the path back, so a path is noted and used in one expression.
    BytePaths::RemovedAtEnd made;
    const QByteArray odd = made << QFile::encodeName(dir.path()) + '/' + name + ".sav";
    QVERIFY(writeFileAt(odd, GameFileBuilder::savedGame(TestFiles::map(44, 1))));
    auto window = windowShowing(plain);
    QVERIFY(window);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    WindowView view(window.get());

    // The collator decides where the odd name stands; it is the one neighbour.
    FolderNeighbours order;
    const QStringList names = order.names(plain);
    QCOMPARE(names.size(), 2);
    // With only two files the odd name is either just before or just after plain.map. The wrong
    // key would find the end of the folder and load nothing.
    QTest::keyClick(window.get(), names.first() == "plain.map" ? Qt::Key_PageDown : Qt::Key_PageUp);
    // The title can only show a readable form of the name and proves nothing about the bytes that
    // were opened. The picture does: this map is 44 tiles wide, against 30 in plain.map.
    const QString title = displayPath(name + ".sav") + QStringLiteral(" - Orvindel");
    QVERIFY2(waitForTitle(*window, title), qPrintable(view.title() + " / " + view.status()));
    // Takes the path as bytes, where TestFiles::minimapOf() is given a QString elsewhere.
    auto minimapOf = [](const QByteArray &path) {
        HeldGameFile reader(path, InputKinds::RegularOnly);
        return rgb32(imageCopy(*createMinimap(reader).image));
    };
    QCOMPARE(view.shownImage(), minimapOf(odd));

    // The game saves it again, renaming a new file over it.
    const QByteArray fresh = made << odd + ".new";
    QVERIFY(writeFileAt(fresh, GameFileBuilder::savedGame(TestFiles::map(44, 2))));
    // rename() swaps the file under the name in one step, so the name is never missing or half
    // written. It then stands for a different file, so a window that kept to the one it had opened
    // would go on showing the old game.
    QVERIFY(::rename(fresh.constData(), odd.constData()) == 0);
    QVERIFY2(QTest::qWaitFor([&] { return view.status() == "Reloaded"; }, 10000),
             qPrintable(view.status()));
    QCOMPARE(view.shownImage(), minimapOf(odd));
}

// Opens the panel on a loaded game, checks its lines, then loads a file that fails, and closes the
// panel again with the same key.
void TestViewing::detailsPanelShowsFile()
{
    const QString path = TestFiles::savedGame(QDir(dir.path()), "details.sav", 60, 2);
    auto window = windowShowing(path);
    QVERIFY(window);
    auto *panel = window->findChild<DetailsPanel *>();
    QVERIFY(panel);
    // Hidden the first time, so that the window opens as it always did.
    QVERIFY(!panel->isVisible());
    // Wider than the minimap's least room, so that the panel could take some.
    window->resize(420, 400);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto *zoomView = window->findChild<ZoomableView *>();
    // A resize settles in the event loop, so it is polled. While the panel is hidden the view
    // takes the full width; that width is kept for comparison after the panel has opened.
    QTRY_COMPARE(zoomView->width(), window->width());
    const int pictureRoom = zoomView->width();
    QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier);
    QVERIFY(panel->isVisible());
    // The panel widens the window rather than taking the minimap's room.
    QTRY_COMPARE(zoomView->width(), pictureRoom);
    QVERIFY(panel->width() >= panel->widget()->sizeHint().width());

    const QList<DetailLine> lines = panel->lines();
    // The checks below reach entries 0 to 5, so a shorter list has to stop the test here.
    QVERIFY(lines.size() >= 6);
    QCOMPARE(lines.first(), DetailLine({"File", "details.sav"}));
    // Entries 1 and 2, the size and the modification time, are left out because they change with
    // the run. The map size is the 60 given to savedGame() above.
    QCOMPARE(lines.mid(3, 3), QList<DetailLine>({{"Kind", "Saved game"},
                                                 {"Map size", "60 \u00d7 60 tiles"},
                                                 {"Climate", "desert"}}));

    // A file that fails leaves nothing of the last one in the panel.
    const QString bad = dir.filePath("bad.sav");
    QVERIFY(writeFile(bad, QByteArray(10, 'x')));
    SeenBox box;
    // First the file dialog, then the message box about the file that could not be read.
    answerer->expect(chooseFile(bad));
    answerer->expect(pressOk(&box));
    QVERIFY(callSlot(window.get(), "open"));
    // The box may appear only after the slot has returned, because loading goes on in the event
    // loop.
    QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
    QCOMPARE(panel->lines(), QList<DetailLine>({{"File", "none shown"}}));

    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier);
    QVERIFY(!panel->isVisible());
}

void TestViewing::detailsOfRealFiles_data()
{
    QTest::addColumn<QString>("name");
    // Only what is read from inside the game file; detailsOfRealFiles() puts the three lines about
    // the file itself in front.
    QTest::addColumn<QList<DetailLine>>("lines");
    // As the files' expected facts give them, for a person to read.
    QTest::newRow("scenario") << "Asciburgium.map"
                              << QList<DetailLine>{
                                     {"Kind", "Scenario"},
                                     {"Map size", "80 \u00d7 80 tiles"},
                                     {"Climate", "northern"},
                                     {"Description", "Limes Germanicum"},
                                     {"Start", "12 BC"},
                                     {"Rank", "Engineer"},
                                     {"Initial funds", "4,500 denarii"},
                                     {"Requests", "14"},
                                     {"Invasions", "6"},
                                     {"Goals", "Culture 65\nProsperity 65\nPeace 55\nFavour 75\n"
                                               "Population 4,000"},
                                 };
    // A saved game shows its goals beside what has been reached: the tick stands where the value
    // has come up to the goal, as in 31 of 20, and is missing at 30 of 40. An empty description
    // still has its line.
    QTest::newRow("saved game") << "kknight.sav"
                                << QList<DetailLine>{
                                       {"Kind", "Saved game"},
                                       {"Map size", "100 \u00d7 100 tiles"},
                                       {"Climate", "central"},
                                       {"Description", ""},
                                       {"Start", "270 BC"},
                                       {"Rank", "Architect"},
                                       {"Initial funds", "8,000 denarii"},
                                       {"Requests", "7"},
                                       {"Invasions", "10"},
                                       {"Governor", "The new governor"},
                                       {"Scenario name", "map6"},
                                       {"Date", "April 256 BC"},
                                       {"Population", "2,668 of 4,000"},
                                       {"Treasury", "52,374 denarii"},
                                       {"Tax rate", "7%"},
                                       {"Ratings", "Culture 30 of 40\nProsperity 31 of 20 \u2713\n"
                                                   "Peace 55 of 25 \u2713\nFavour 0 of 20"},
                                   };
}

void TestViewing::detailsOfRealFiles()
{
    QFETCH(QString, name);
    QFETCH(QList<DetailLine>, lines);
    if (!haveRealData())
        QSKIP(realDataMissing());
    auto window = windowShowing(QDir(realDataDir()).filePath(name));
    QVERIFY(window);
    auto *panel = window->findChild<DetailsPanel *>();
    // First the file itself: its name, size and modification time.
    const QFileInfo file(QDir(realDataDir()).filePath(name));
    // Numbers and dates go through the default locale, which main() sets, so the texts don't
    // depend on the machine. The time is cut to whole seconds before it is written.
    const QList<DetailLine> fileLines = {
        {"File", name},
        {"Size", QLocale().toString(file.size()) + " bytes"},
        {"Modified",
         QLocale().toString(QDateTime::fromSecsSinceEpoch(file.lastModified().toSecsSinceEpoch()),
                            QLocale::ShortFormat)}};
    QCOMPARE(panel->lines(), fileLines + lines);
    // Opened, the panel shows every line without scrolling.
    WindowView(window.get()).action("&Details")->trigger();
    QVERIFY(panel->isVisible());
    // A maximum of 0 means that there is nothing to scroll. The layout settles after the panel has
    // opened, so the value is polled.
    QTRY_COMPARE(panel->findChild<QScrollArea *>()->verticalScrollBar()->maximum(), 0);
}

void TestViewing::detailsOfDamagedFile()
{
    if (!haveRealData())
        QSKIP(realDataMissing());
    // A saved game cut short after its map: the minimap stands, and the panel
    // says which facts could not be read.
    QFile real(QDir(realDataDir()).filePath("kknight.sav"));
    QVERIFY(real.open(QIODevice::ReadOnly));
    const QByteArray bytes = real.readAll();
    const QString path = dir.filePath("cut.sav");
    // Drops the last 600 bytes. What is left still has to give a minimap, while some of the facts
    // behind it can no longer be read.
    QVERIFY(writeFile(path, bytes.left(bytes.size() - 600)));
    auto window = windowShowing(path);
    QVERIFY(window);
    // Both sides read the same cut file, so the damage must not change how the window draws the
    // map.
    QCOMPARE(WindowView(window.get()).shownImage(), rgb32(*TestFiles::minimapOf(path)));
    const QList<DetailLine> lines = window->findChild<DetailsPanel *>()->lines();
    QVERIFY(!lines.isEmpty());
    QVERIFY(lines.size() > 3);
    // The first three lines describe the file itself, so the facts read from the game begin at 3.
    QCOMPARE(lines.at(3), DetailLine({"Kind", "Saved game"}));
    // The note on what is missing comes last, after the facts that were read.
    QCOMPARE(lines.last().label, QStringLiteral("Not read"));
    QVERIFY(!lines.last().value.isEmpty());
}

void TestViewing::remembersBetweenRuns()
{
    const QString path = TestFiles::scenario(QDir(dir.path()), "remembered.map", 30);
    // Lives outside the block, because it is compared after the first window is gone.
    QRect geometry;
    {
        // The block stands for one run of the program: its window is closed and destroyed before
        // the next one is made, so only the settings can carry anything over.
        auto window = windowShowing(path);
        QVERIFY(window);
        // The first run: panel hidden, zoom 1.
        QVERIFY(!window->findChild<DetailsPanel *>()->isVisible());
        QCOMPARE(window->findChild<ZoomableView *>()->zoom(), 1);
        WindowView view(window.get());
        view.action("Zoom &In")->trigger();
        view.action("Zoom &In")->trigger();
        view.action("&Details")->trigger();
        window->resize(700, 500);
        geometry = window->geometry();
        window->close();
    }

    Orvindel window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Two steps in from 1, in the first window. The new window has no picture yet and must have
    // the zoom all the same.
    QCOMPARE(window.findChild<ZoomableView *>()->zoom(), 3);
    QVERIFY(window.findChild<DetailsPanel *>()->isVisible());
    // Only the size is compared; where a window is placed is up to the window manager.
    QCOMPARE(window.size(), geometry.size());
    // The Open dialog starts in the folder of the last file.
    SeenFileDialog seen;
    // Cancelled: the dialog is opened only to see where it starts.
    answerer->expect(chooseFile(QString(), &seen));
    QVERIFY(callSlot(&window, "open"));
    QCOMPARE(seen.directory, QDir(dir.path()).absolutePath());
}

// A panel left open is open again at the next start, before any file is
// shown; once a file is, the panel is as wide as its lines, as when the user
// opens it by hand, and widening the window does not take that away.
void TestViewing::detailsOpenAtStartShowValuesWhole()
{
    if (!haveRealData())
        QSKIP(realDataMissing());
    const QString path = QDir(realDataDir()).filePath("Brigantium.map");
    {
        // The last run closed with the panel open, on no file.
        Orvindel window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(640, 480);
        WindowView(&window).action("&Details")->trigger();
        QTRY_VERIFY(window.findChild<DetailsPanel *>()->isVisible());
    }
    // Nothing in the block above calls close(), so the state of the panel has to be stored without
    // it. Checked here because the rest of the test would mean little if the panel had not been
    // remembered.
    QVERIFY(QSettings(QStringLiteral("Orvindel"), QStringLiteral("Orvindel"))
                .value(QStringLiteral("view/details"))
                .toBool());

    auto window = windowShowing(path);
    QVERIFY(window);
    auto *panel = window->findChild<DetailsPanel *>();
    QVERIFY(panel->isVisible());
    // More than the three lines about the file, so the facts from the game are in the panel when
    // the widths are measured.
    QVERIFY(panel->lines().size() > 3);
    // Every label whole inside the panel's scroll area, none cut at its edge.
    auto *viewport = panel->findChild<QScrollArea *>()->viewport();
    // True when the panel has its wanted width and every label is visible, as wide as its text
    // needs, and ends inside the scroll area. A label that starts at 90 and wants 120 pixels needs
    // a viewport of at least 210.
    auto valuesWhole = [panel, viewport] {
        if (panel->width() < panel->sizeHint().width())
            return false;
        const QList<QLabel *> labels = panel->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            // Measures from the wanted width and not from the present one, so a label squeezed to
            // fit is still found out. mapTo() requires the viewport to be an ancestor of the
            // label.
            const int right = label->mapTo(viewport, QPoint(label->sizeHint().width(), 0)).x();
            if (!label->isVisible() || label->width() < label->sizeHint().width() ||
                right > viewport->width())
                return false;
        }
        return true;
    };
    // The widths settle in the event loop, after the lines have been filled in.
    QVERIFY2(QTest::qWaitFor(valuesWhole, 2000),
             qPrintable(QStringLiteral("panel %1 px wide, wants %2")
                            .arg(QString::number(panel->width()),
                                 QString::number(panel->sizeHint().width()))));
    // A wider window gives the room to the minimap, not away from the panel.
    window->resize(window->width() + 200, window->height());
    QVERIFY(QTest::qWaitFor(valuesWhole, 2000));
}

// Fit to Window is a mode: on, each picture is fitted (after a load, Page
// Down, a resize); an explicit step leaves it; it is remembered.
void TestViewing::fitModeFollowsEveryPicture()
{
    // After this call a new window starts with Fit to Window on, as checked below; after the plain
    // call in init() the other tests start at 1x.
    forgetSettings(true);
    const QDir folder(dir.path());
    // The first letters set the order in the folder, so that Next File leads from the small map to
    // the large one.
    const QString small = TestFiles::scenario(folder, "a-small.map", 20);
    const QString large = TestFiles::scenario(folder, "b-large.map", 100);
    auto window = windowShowing(small);
    QVERIFY(window);
    WindowView view(window.get());
    auto *zoomView = window->findChild<ZoomableView *>();
    QVERIFY(view.action("&Fit to Window")->isChecked());
    QVERIFY(zoomView->fitsToWindow());
    const QImage smallMap = *TestFiles::minimapOf(small);
    // Works out the expected step apart from the view: whole divisions, the smaller one, held
    // between 1 and 16. A 40 x 40 picture in a room of 600 x 450 gives 15 across and 11 down, so
    // 11. maximumViewportSize() is the room without scroll bars, so bars shown at the moment don't
    // lower the result.
    auto fitting = [&](const QImage &map) {
        const QSize room = zoomView->maximumViewportSize();
        return qBound(1, qMin(room.width() / map.width(), room.height() / map.height()), 16);
    };
    window->resize(600, 500);
    QTRY_COMPARE(zoomView->zoom(), fitting(smallMap));
    const int smallZoom = zoomView->zoom();
    // At 1 a view that never fitted anything would pass the checks below.
    QVERIFY(smallZoom > 1);
    QCOMPARE(view.shownImage(), blownUp(*TestFiles::minimapOf(small), smallZoom));

    // Page Down to a larger map: it is fitted too, the whole of it in the view.
    view.action("&Next File")->trigger();
    QVERIFY(waitForTitle(*window, "b-large.map - Orvindel"));
    const QImage largeMap = *TestFiles::minimapOf(large);
    const int largeZoom = fitting(largeMap);
    QCOMPARE(zoomView->zoom(), largeZoom);
    QVERIFY(largeZoom < smallZoom);
    QCOMPARE(view.shownImage(), blownUp(largeMap, largeZoom));
    QVERIFY(!zoomView->horizontalScrollBar()->isVisible());

    // A window too small for even 1x shows 1x with scroll bars.
    window->resize(200, 200);
    QTRY_COMPARE(zoomView->zoom(), 1);
    // Being held at 1x is not an explicit step, so the mode stays on; that is why the zoom comes
    // back by itself when the window grows again.
    QVERIFY(zoomView->fitsToWindow());

    // An explicit step leaves the mode; the next picture keeps the zoom.
    window->resize(600, 500);
    QTRY_COMPARE(zoomView->zoom(), largeZoom);
    view.action("Zoom &In")->trigger();
    QVERIFY(!view.action("&Fit to Window")->isChecked());
    // The step counts from the fitted zoom, not from the one in use before the mode was on.
    QCOMPARE(zoomView->zoom(), largeZoom + 1);
    view.action("&Previous File")->trigger();
    QVERIFY(waitForTitle(*window, "a-small.map - Orvindel"));
    // With the mode off, the small map is not fitted again but takes the zoom left by the large
    // one.
    QCOMPARE(zoomView->zoom(), largeZoom + 1);
    // Ctrl+F turns it on again, and it is remembered.
    view.action("&Fit to Window")->trigger();
    QCOMPARE(zoomView->zoom(), smallZoom);
    // The first window goes before the next is made, as between two runs.
    window.reset();
    Orvindel again;
    QVERIFY(WindowView(&again).action("&Fit to Window")->isChecked());
    // This window has no picture to fit, so the zoom can only be the remembered one.
    QCOMPARE(again.findChild<ZoomableView *>()->zoom(), smallZoom);
}

// With no size remembered, the first picture opens the window large enough
// for the largest whole step that fits three quarters of the screen.
void TestViewing::newUserWindowFitsFirstPicture()
{
    // Clears more than init() did, as fitModeFollowsEveryPicture() needs too; here it is the size
    // of the window that must not be remembered.
    forgetSettings(true);
    const QString path = TestFiles::scenario(QDir(dir.path()), "first.map", 40);
    auto window = windowShowing(path);
    QVERIFY(window);
    auto *zoomView = window->findChild<ZoomableView *>();
    const QImage minimap = *TestFiles::minimapOf(path);
    // Three quarters of each side: 1920 x 1080 leaves 1440 x 810. An 80 x 80 picture would then
    // get the smaller of 18 and 10, so step 10.
    const QSize room = window->screen()->availableGeometry().size() * 3 / 4;
    const int step = qMin(room.width() / minimap.width(), room.height() / minimap.height());
    // At step 1 the checks would hold for a window that took no notice of the picture.
    QVERIFY(step > 1);
    QTRY_COMPARE(zoomView->zoom(), step);
    // The window must have grown until the whole enlarged picture fits in the view without
    // scrolling.
    QVERIFY(zoomView->maximumViewportSize().width() >= minimap.width() * step);
    QVERIFY(zoomView->maximumViewportSize().height() >= minimap.height() * step);
    QVERIFY(window->width() <= window->screen()->availableGeometry().width());
}

void TestViewing::statusShowsZoomAndPlace()
{
    const QDir folder(dir.path());
    for (const char *name : {"one.map", "two.map", "three.map"})
        QVERIFY(!TestFiles::scenario(folder, name, 20).isEmpty());
    Orvindel empty;
    // With no file there is no place in a folder, so only the zoom is shown.
    QCOMPARE(WindowView(&empty).place(), QStringLiteral("1×"));
    // Natural order: one, three, two.
    auto window = windowShowing(folder.filePath("three.map"));
    QVERIFY(window);
    WindowView view(window.get());
    QCOMPARE(view.place(), QStringLiteral("1× · 2 of 3"));
    // Zooming changes only the first half of the text; the place in the folder stays.
    view.action("Zoom &In")->trigger();
    view.action("Zoom &In")->trigger();
    QCOMPARE(view.place(), QStringLiteral("3× · 2 of 3"));
    view.action("&Next File")->trigger();
    // The place moves with the step at once, before the file is loaded.
    QCOMPARE(view.place(), QStringLiteral("3× · 3 of 3"));
}

void TestViewing::homeEndSpaceBackspaceStep_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("Space: next") << int(Qt::Key_Space) << "b.map"
                                 << "c.map";
    QTest::newRow("Backspace: previous") << int(Qt::Key_Backspace) << "b.map"
                                         << "a.map";
    // Starts at c.map, so that going to the first file can't be confused with one step back, which
    // would end at b.map.
    QTest::newRow("Home: first") << int(Qt::Key_Home) << "c.map"
                                 << "a.map";
    // From a.map to d.map passes over two files, where a single step forward would end at b.map.
    QTest::newRow("End: last") << int(Qt::Key_End) << "a.map"
                               << "d.map";
}

void TestViewing::homeEndSpaceBackspaceStep()
{
    QFETCH(int, key);
    QFETCH(QString, from);
    QFETCH(QString, to);
    const QDir folder(dir.path());
    for (const char *name : {"a.map", "b.map", "c.map", "d.map"})
        QVERIFY(!TestFiles::scenario(folder, name, 20).isEmpty());
    auto window = windowShowing(folder.filePath(from));
    QVERIFY(window);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key(key));
    QVERIFY(waitForTitle(*window, to + " - Orvindel"));
    QCOMPARE(WindowView(window.get()).shownImage(),
             rgb32(*TestFiles::minimapOf(folder.filePath(to))));
}

void TestViewing::dragPansLargePicture()
{
    ZoomableView zoomView(new QLabel);
    zoomView.resize(300, 300);
    // At zoom 1 the picture is smaller than the view of 300 x 300; at zoom 4 it is 800 x 800 and
    // has to be scrolled.
    IndexedImage image(200, 200);
    image.fill(0);
    zoomView.showImage(imageView(image));
    zoomView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&zoomView));
    QWidget *viewport = zoomView.viewport();
    // Fits: nothing to pan, and no hand.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(viewport, QPoint(100, 120));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(100, 120));
    QCOMPARE(zoomView.horizontalScrollBar()->value(), 0);
    QVERIFY(viewport->cursor().shape() != Qt::OpenHandCursor);

    zoomView.setZoom(4);
    // 800 pixels in a view of about 300 leave a range near 500. More than 200 is enough for the
    // drag below not to be cut short at the end of a bar.
    QTRY_VERIFY(zoomView.horizontalScrollBar()->maximum() > 200);
    QCOMPARE(viewport->cursor().shape(), Qt::OpenHandCursor);
    // The pointer goes from (200, 200) to (100, 120), which is 100 to the left and 80 up. Both
    // bars start at 0, so they end at 100 and 80.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    QTest::mouseMove(viewport, QPoint(100, 120));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(100, 120));
    // The picture follows the pointer: dragged left and up, it shows more of
    // its right and lower part.
    QCOMPARE(zoomView.horizontalScrollBar()->value(), 100);
    QCOMPARE(zoomView.verticalScrollBar()->value(), 80);
}

void TestViewing::paintsVisiblePartNearestScaled_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QPoint>("scroll");
    QTest::newRow("16, top left") << 16 << QPoint(0, 0);
    // Neither number is a multiple of 16: 2003 is 125 x 16 + 3 and 1517 is 94 x 16 + 13, so the
    // view begins partway through an image pixel on both axes.
    QTest::newRow("16, in the middle, off the tile grid") << 16 << QPoint(2003, 1517);
    // Far beyond the 972 pixels that 324 x 3 gives. The scroll bars hold the value at their
    // maximum, which brings the lower right corner into view.
    QTest::newRow("3, at the far end") << 3 << QPoint(100000, 100000);
}

// What the viewport shows of a zoomed 324-pixel minimap is exactly that part
// of the picture with every pixel zoom x zoom, though the view holds it only
// at its natural size.
void TestViewing::paintsVisiblePartNearestScaled()
{
    QFETCH(int, zoom);
    QFETCH(QPoint, scroll);
    const std::unique_ptr<QImage> minimap =
        TestFiles::minimapOf(TestFiles::scenario(QDir(dir.path()), "large.map", 162));
    QVERIFY(minimap);
    // 162 tiles give 324 pixels, two for each tile.
    QCOMPARE(minimap->width(), 324);
    ZoomableView zoomView(new QLabel);
    zoomView.resize(500, 400);
    zoomView.showImage(*minimap);
    zoomView.setZoom(zoom);
    zoomView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&zoomView));
    zoomView.horizontalScrollBar()->setValue(scroll.x());
    zoomView.verticalScrollBar()->setValue(scroll.y());
    // Read back from the bars, since they may have limited the values that were set.
    const QPoint at(zoomView.horizontalScrollBar()->value(), zoomView.verticalScrollBar()->value());
    const QImage shown =
        zoomView.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Cut out at the size that was grabbed, because scroll bars take some of the 500 x 400.
    const QImage expected = blownUp(*minimap, zoom).copy(QRect(at, shown.size()));
    QCOMPARE(shown, expected);
}

void TestViewing::openRecentListsExistingFiles()
{
    const QDir folder(dir.path());
    QStringList paths;
    // Two files more than the list keeps, so the oldest have to fall out.
    for (int i = 0; i < 12; ++i)
        paths << TestFiles::scenario(folder, QStringLiteral("r%1.map").arg(i), 20);
    // Gives the texts of the menu's entries, or an empty list when there is no such menu. The menu
    // is never opened here, so aboutToShow() is emitted by hand to have its entries brought up to
    // date.
    auto recentEntries = [](Orvindel &window) {
        QMenu *recent = nullptr;
        for (QMenu *menu : window.findChildren<QMenu *>())
            if (menu->title() == QStringLiteral("Open &Recent"))
                recent = menu;
        QStringList entries;
        if (!recent)
            return entries;
        emit recent->aboutToShow();
        for (QAction *entry : recent->actions())
            entries << entry->text();
        return entries;
    };
    {
        Orvindel window;
        // Without recent files the menu still has one entry, which says so.
        QCOMPARE(recentEntries(window), QStringList{"No recent files"});
        window.show();
        WindowView view(&window);
        for (const QString &path : paths) {
            answerer->expect(chooseFile(path));
            QVERIFY(callSlot(&window, "open"));
            QVERIFY(waitForTitle(window, QFileInfo(path).fileName() + " - Orvindel"));
        }
        // The last ten, newest first.
        QStringList expected;
        // Twelve files were opened, r0 to r11; newest first, the last ten are r11 down to r2.
        for (int i = 11; i >= 2; --i)
            expected << QStringLiteral("r%1.map").arg(i);
        QCOMPARE(recentEntries(window), expected);
    }
    // Kept in the settings; a file that is gone is left out.
    QVERIFY(QFile::remove(paths.at(10)));
    // The first window ended with its block, so this one can know the files only from the
    // settings.
    Orvindel window;
    window.show();
    const QStringList entries = recentEntries(window);
    // Ten were kept and r10.map is gone, which leaves nine: r0 and r1 don't come back to fill the
    // gap.
    QCOMPARE(entries.size(), 9);
    QCOMPARE(entries.first(), QStringLiteral("r11.map"));
    QVERIFY(!entries.contains("r10.map"));
    // Looked up again because recentEntries() returns only texts, and an entry has to be
    // triggered.
    QMenu *recent = nullptr;
    for (QMenu *menu : window.findChildren<QMenu *>())
        if (menu->title() == QStringLiteral("Open &Recent"))
            recent = menu;
    QVERIFY(recent);
    // With r10.map left out, the second entry is r9.map. The entries are those that
    // recentEntries() had the menu prepare just above.
    recent->actions().at(1)->trigger();
    QVERIFY(waitForTitle(window, "r9.map - Orvindel"));
}

namespace QTest {
// Lets a failed QCOMPARE print a line as "label: value". Qt Test frees the text with delete[], so
// it has to come from qstrdup().
template <> char *toString(const DetailLine &line)
{
    return qstrdup(qPrintable(line.label + QStringLiteral(": ") + line.value));
}
} // namespace QTest

int main(int argc, char *argv[])
{
    // Numbers are written in the user's locale; the expected texts are English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // One settings folder serves the whole run, and being declared first it outlives the
    // application and the test.
    QTemporaryDir settings;
    prepareFileDialogs(settings);
    prepareSettings(settings);
    QApplication application(argc, argv);
    TestViewing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewing.moc"
