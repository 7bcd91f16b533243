// Saving the shown minimap: the suggested name, the dialog, what is written
// under which name, and how failures are reported.

#include "app/orvindel.h"
#include "app/savename.h"
#include "files/pngfile.h"
#include "render/pngencoder.h"
#include "testfiles.h"
#include "testfolder.h"
#include "windowdriver.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

// The first bytes of a PNG file, and its IHDR fields.
struct PngHeader
{
    // Stays false when the file can't be opened, is shorter than 33 bytes, or lacks the signature
    // or the IHDR chunk; the fields below then keep their defaults and mean nothing.
    bool isPng = false;
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    // Starts at -1, which is no PNG colour type, so a header that was not read can't pass for
    // greyscale, type 0.
    int colourType = -1;
    bool hasTransparency = false;
};

// Takes the fields straight from the stored bytes, because a decoded QImage tells its own format
// and not the bit depth and colour type used in the file.
PngHeader readPngHeader(const QString &path)
{
    QFile file(path);
    PngHeader header;
    if (!file.open(QIODevice::ReadOnly))
        return header;
    const QByteArray data = file.readAll();
    // 33 bytes are the signature (8) and the whole IHDR chunk: length 4, type 4, data 13, checksum
    // 4. The size check keeps the fixed indexes below, up to 25, inside the data.
    if (!data.startsWith("\x89PNG\r\n\x1a\n") || data.size() < 33 || data.mid(12, 4) != "IHDR")
        return header;
    // PNG stores integers with the most significant byte first. Going through uchar matters where
    // char is signed: a byte of 0x80 or more would otherwise fill the higher bits with ones. The
    // bytes 00 00 01 2C give 300.
    auto be32 = [&](int at) {
        return int(quint32(uchar(data[at])) << 24 | quint32(uchar(data[at + 1])) << 16 |
                   quint32(uchar(data[at + 2])) << 8 | quint32(uchar(data[at + 3])));
    };
    header.isPng = true;
    // The data of IHDR begins at byte 16, after 8 bytes of signature, 4 of length and 4 of type.
    header.width = be32(16);
    header.height = be32(20);
    header.bitDepth = uchar(data[24]);
    header.colourType = uchar(data[25]);
    header.hasTransparency = data.contains("tRNS");
    return header;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test row, so no row sees the files or the
// answerer of another. A test queues its answers with answerer->expect() first and only then calls
// the slot that brings up the dialog.
class TestSaveImage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void suggestedNames_data();
    void suggestedNames();
    void dialogSuggestsNameBesideLoadedFile_data();
    void dialogSuggestsNameBesideLoadedFile();
    void writesPaletteImageUnderChosenName_data();
    void writesPaletteImageUnderChosenName();
    void everySaveStartsFromLoadedFile();
    void cancellingChangesNothing();
    void unwritableFolderFails();
    void imageWithoutPixelsFails();
    void nothingToSave();
    void exportsAtShownZoom_data();
    void exportsAtShownZoom();

private:
    // A window showing the minimap of a game file at `path`.
    std::unique_ptr<Orvindel> windowShowing(const QString &path, qint32 mapSize = 40);
    // The tests pass an empty `target` to have the dialog cancelled; `seen`, when given, receives
    // what the dialog offered.
    void saveAs(Orvindel &window, const QString &target, SeenFileDialog *seen = nullptr);

    TestFolder dir;
    std::unique_ptr<ModalAnswerer> answerer;
};

void TestSaveImage::init()
{
    forgetSettings();
    QVERIFY(dir.make());
    answerer = std::make_unique<ModalAnswerer>();
}

void TestSaveImage::cleanup()
{
    // Both checks count against the test that has just run, so a dialog that stayed away or came
    // unasked fails that test even if its own checks passed.
    QVERIFY2(answerer->allAnswered(), "an expected dialog never appeared");
    QCOMPARE(answerer->unexpected(), 0);
    answerer.reset();
    dir.remove();
}

// Goes the user's way: writes a scenario, calls the window's "open" slot, answers its dialog and
// waits for the load. Failures come back as null, because QVERIFY can only leave a function that
// returns nothing; callers therefore check the pointer before using it.
std::unique_ptr<Orvindel> TestSaveImage::windowShowing(const QString &path, qint32 mapSize)
{
    // Some rows name a file in a subfolder, such as games/rome.map, and the fresh temporary folder
    // has none yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!writeFile(path, GameFileBuilder::scenario(TestFiles::map(mapSize))))
        return nullptr;
    auto window = std::make_unique<Orvindel>();
    window->show();
    answerer->expect(chooseFile(path));
    if (!callSlot(window.get(), "open"))
        return nullptr;
    WindowView view(window.get());
    const QString title = QFileInfo(path).fileName() + " - Orvindel";
    // The load may end after the slot has returned, so the title and status are polled for up to
    // 10 seconds.
    if (!QTest::qWaitFor([&] { return view.title() == title && view.status() == "Done"; }, 10000))
        return nullptr;
    return window;
}

// A QVERIFY that fails here leaves only this helper; the calling test goes on, with the failure
// recorded.
void TestSaveImage::saveAs(Orvindel &window, const QString &target, SeenFileDialog *seen)
{
    answerer->expect(chooseFile(target, seen));
    QVERIFY(callSlot(&window, "save"));
}

// The names are only text here, and no such files need to exist. The rows fix one rule: whatever
// follows the last dot of the whole path is replaced by "png", and a path without a dot gets
// ".png" added.
void TestSaveImage::suggestedNames_data()
{
    QTest::addColumn<QString>("gameFile");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("scenario") << "D:/games/rome.map"
                              << "D:/games/rome.png";
    QTest::newRow("saved game") << "D:/games/rome.sav"
                                << "D:/games/rome.png";
    // Only the last suffix goes: ".sav" is replaced and ".old" stays.
    QTest::newRow("two dots") << "D:/games/rome.old.sav"
                              << "D:/games/rome.old.png";
    // The last dot of this path is the one in "old.maps", so the cut falls there and "maps/rome"
    // goes with it: "D:/old" plus ".png".
    QTest::newRow("dot in a folder only") << "D:/old.maps/rome"
                                          << "D:/old.png";
    QTest::newRow("upper-case suffix") << "D:/games/ROME.SAV"
                                       << "D:/games/ROME.png";
    QTest::newRow("no dot at all") << "/games/rome"
                                   << "/games/rome.png";
}

void TestSaveImage::suggestedNames()
{
    QFETCH(QString, gameFile);
    QFETCH(QString, suggested);
    QCOMPARE(suggestedSaveName(gameFile), suggested);
}

void TestSaveImage::dialogSuggestsNameBesideLoadedFile_data()
{
    QTest::addColumn<QString>("gameFile");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("scenario") << "games/rome.map"
                              << "games/rome.png";
    QTest::newRow("two dots") << "games/rome.old.sav"
                              << "games/rome.old.png";
    // The cut at the dot in "old.maps" moves the suggestion one folder up, so the dialog has to
    // start in the temporary folder itself.
    QTest::newRow("dot in a folder only") << "old.maps/rome"
                                          << "old.png";
}

void TestSaveImage::dialogSuggestsNameBesideLoadedFile()
{
    QFETCH(QString, gameFile);
    QFETCH(QString, suggested);
    if (dir.path().contains(QLatin1Char('.')))
        QSKIP("the temporary folder's path has a dot, which the names here must not have");
    auto window = windowShowing(dir.filePath(gameFile));
    QVERIFY(window);

    SeenFileDialog seen;
    // Cancelled, since only what the dialog offers is examined.
    saveAs(*window, QString(), &seen);
    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("Save Image"));
    QCOMPARE(seen.acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(seen.nameFilters, QStringList{"PNG image (*.png)"});
    const QString expected = dir.filePath(suggested);
    QCOMPARE(seen.directory, QFileInfo(expected).absolutePath());
    QCOMPARE(seen.selectedFiles, QStringList{expected});
}

// The written format is PNG whatever suffix the chosen name has, or if it has none.
void TestSaveImage::writesPaletteImageUnderChosenName_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("png") << "minimap.png";
    QTest::newRow("no suffix") << "minimap";
    QTest::newRow("bmp suffix") << "minimap.bmp";
}

void TestSaveImage::writesPaletteImageUnderChosenName()
{
    QFETCH(QString, target);
    const QString game = dir.filePath(QStringLiteral("rome.sav"));
    auto window = windowShowing(game, 50);
    QVERIFY(window);

    const QString path = dir.filePath(target);
    saveAs(*window, path);
    WindowView view(window.get());
    // Read without waiting: the save has to be finished when the slot returns.
    QCOMPARE(view.status(), QStringLiteral("Image saved"));
    // Exactly that name, nothing added.
    QCOMPARE(QDir(dir.path()).entryList({"minimap*"}, QDir::Files), QStringList{target});

    const PngHeader header = readPngHeader(path);
    QVERIFY(header.isPng);
    QCOMPARE(header.colourType, 3); // palette
    QCOMPARE(header.bitDepth, 8);
    QVERIFY(!header.hasTransparency);

    // Read back as a palette image equal to the one on display.
    const std::unique_ptr<QImage> expected = TestFiles::minimapOf(game);
    // The format is named because two of the targets have no ".png" to go by.
    QImageReader reader(path, "png");
    const QImage saved = reader.read();
    // The comparison of rows below takes one byte per pixel and the same width on both sides, so
    // it needs the format and size to be settled first. Equal colour tables then make equal
    // indexes equal colours.
    QCOMPARE(saved.format(), QImage::Format_Indexed8);
    QCOMPARE(saved.size(), expected->size());
    QCOMPARE(saved.colorTable(), expected->colorTable());
    // Compares only `width` bytes of each row: QImage pads its rows to a multiple of four bytes,
    // and the padding is no part of the picture.
    for (int y = 0; y < saved.height(); ++y)
        QVERIFY2(
            memcmp(saved.constScanLine(y), expected->constScanLine(y), size_t(saved.width())) == 0,
            qPrintable(QStringLiteral("row %1 differs").arg(y)));
    QCOMPARE(rgb32(saved), view.shownImage());
    // The window saves at the default compression.
    HeldGameFile gameReader(game);
    // The game file is read again and encoded here, apart from the window. The bytes must be the
    // same, which is stricter than equal pixels: another compression level would normally show.
    const std::unique_ptr<IndexedImage> minimap = createMinimap(gameReader).image;
    QVERIFY(minimap);
    QByteArray defaultPng;
    QVERIFY(encodePng(*minimap, PngCompression::Default, &defaultPng));
    QCOMPARE(readFile(path), defaultPng);
}

// The first save really goes to elsewhere.png. A window that offered the last saved name next time
// would fail on the second dialog.
void TestSaveImage::everySaveStartsFromLoadedFile()
{
    auto window = windowShowing(dir.filePath(QStringLiteral("rome.map")));
    QVERIFY(window);
    const QString suggested = dir.filePath(QStringLiteral("rome.png"));

    SeenFileDialog first;
    saveAs(*window, dir.filePath(QStringLiteral("elsewhere.png")), &first);
    SeenFileDialog second;
    saveAs(*window, QString(), &second);
    QCOMPARE(first.selectedFiles, QStringList{suggested});
    QCOMPARE(second.selectedFiles, QStringList{suggested});
}

void TestSaveImage::cancellingChangesNothing()
{
    auto window = windowShowing(dir.filePath(QStringLiteral("rome.map")));
    QVERIFY(window);
    saveAs(*window, QString());
    WindowView view(window.get());
    // "Done" is what loading left behind; a cancelled save must not replace it.
    QCOMPARE(view.status(), QStringLiteral("Done"));
    QCOMPARE(QDir(dir.path()).entryList({"*.png"}, QDir::Files), QStringList());
    QVERIFY(view.canSave());
}

void TestSaveImage::unwritableFolderFails()
{
    auto window = windowShowing(dir.filePath(QStringLiteral("rome.map")));
    QVERIFY(window);

    // A folder where the user may not write. The superuser may write where
    // the mode forbids it, but not into sysfs (and /sys/fs holds only folders,
    // so the dialog reads no files there).
    QString target;
    const QString locked = dir.filePath(QStringLiteral("locked"));
    if (geteuid() != 0) {
        QVERIFY(QDir().mkpath(locked));
        // Read and execute without write: the dialog can still enter and list the folder, but no
        // file can be made in it.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        target = locked + QStringLiteral("/rome.png");
    } else {
        target = QStringLiteral("/sys/fs/orvindel-save-test.png");
    }
    saveAs(*window, target);
    // Put back before the checks, since a failing one ends the test at once and would leave the
    // folder locked for cleanup(). For the superuser the folder was never made; the call then
    // fails and its result is ignored.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    WindowView view(window.get());
    QCOMPARE(view.status(), QStringLiteral("Failed to save image"));
    QVERIFY(!QFile::exists(target));
    // No box: the answerer would count it as unexpected. The image stays held.
    QVERIFY(view.canSave());
    QVERIFY(!view.shownImage().isNull());
}

// A map of size 0 loads like any other, with title and "Done", but gives a picture with nothing to
// encode.
void TestSaveImage::imageWithoutPixelsFails()
{
    auto window = windowShowing(dir.filePath(QStringLiteral("empty.map")), 0);
    QVERIFY(window);

    // Saving over an existing file: the failed save leaves it as it was.
    const QString target = dir.filePath(QStringLiteral("kept.png"));
    const QByteArray old("an older picture");
    QVERIFY(writeFile(target, old));
    // The answers are queued in the order the dialogs need them: the file dialog first, then the
    // question about replacing the file.
    answerer->expect(chooseFile(target));
    answerer->expect([](QWidget *widget) {
        // Qt's own "replace it?" question.
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box)
            box->button(QMessageBox::Yes)->click();
    });
    QVERIFY(callSlot(window.get(), "save"));

    WindowView view(window.get());
    QCOMPARE(view.status(), QStringLiteral("Failed to save image"));
    // The old bytes would be lost if the target were emptied before the encoding had succeeded.
    QCOMPARE(readFile(target), old);
    QVERIFY(view.canSave());
}

void TestSaveImage::nothingToSave()
{
    Orvindel window;
    window.show();
    SeenBox box;
    answerer->expect(pressOk(&box));
    QVERIFY(callSlot(&window, "save"));
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Can't save nothing"));
    QCOMPARE(box.text, QStringLiteral("There's no image to save! Load a Caesar 3 file first."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The status of a window that has done nothing yet is one space, not an empty text.
    QCOMPARE(WindowView(&window).status(), QStringLiteral(" "));
}

int main(int argc, char *argv[])
{
    // Declared before the application and the test, so the folder is removed after both are gone.
    // The prepare calls come before QApplication is made.
    QTemporaryDir settings;
    prepareFileDialogs(settings);
    prepareSettings(settings);
    QApplication application(argc, argv);
    TestSaveImage test;
    return QTest::qExec(&test, argc, argv);
}

// `steps` counts Zoom In from 1x, so the zoom is steps + 1: three steps give 4x, and the suggested
// name gains "-4x". At 1x the name gains nothing.
void TestSaveImage::exportsAtShownZoom_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("1x") << 0 << "shown.png";
    QTest::newRow("4x") << 3 << "shown-4x.png";
}

// Export writes the picture as shown, every pixel zoom x zoom, still a palette
// PNG with the game's colours; Save stays at 1x.
void TestSaveImage::exportsAtShownZoom()
{
    QFETCH(int, steps);
    QFETCH(QString, suggested);
    const QString game = dir.filePath(QStringLiteral("shown.map"));
    auto window = windowShowing(game, 30);
    QVERIFY(window);
    WindowView view(window.get());
    for (int i = 0; i < steps; ++i)
        view.action("Zoom &In")->trigger();
    const int zoom = steps + 1;
    SeenFileDialog seen;
    const QString path = dir.filePath(QStringLiteral("export.png"));
    answerer->expect(chooseFile(path, &seen));
    QVERIFY(callSlot(window.get(), "exportShownZoom"));
    // value(0) gives an empty string for an empty list, so a dialog that was never seen fails the
    // comparison instead of reading past the end.
    QCOMPARE(QFileInfo(seen.selectedFiles.value(0)).fileName(), suggested);
    // Export names the zoom even at 1x, unlike Save with its plain "Image saved".
    QCOMPARE(view.status(), QStringLiteral("Image saved at %1\u00d7").arg(zoom));

    const PngHeader header = readPngHeader(path);
    QVERIFY(header.isPng);
    QCOMPARE(header.colourType, 3);
    const std::unique_ptr<QImage> minimap = TestFiles::minimapOf(game);
    const QImage saved = QImageReader(path, "png").read();
    QCOMPARE(saved.format(), QImage::Format_Indexed8);
    QCOMPARE(saved.colorTable(), minimap->colorTable());
    QCOMPARE(saved.size(), minimap->size() * zoom);
    // Compared with the window and with a picture enlarged by the test: the first alone would pass
    // if screen and file were wrong in the same way.
    QCOMPARE(rgb32(saved), view.shownImage());
    QCOMPARE(rgb32(saved), blownUp(*minimap, zoom));

    // Save still writes 1x.
    const QString plain = dir.filePath(QStringLiteral("plain.png"));
    // The window is still at the export zoom here, so a Save that followed it would write the
    // larger size in the 4x row.
    saveAs(*window, plain);
    QCOMPARE(QImageReader(plain, "png").read().size(), minimap->size());
}

#include "tst_saveimage.moc"
