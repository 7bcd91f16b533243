// The minimap job on whole game files: synthetic scenarios and saved games built
// here, and the players' real files against their expected minimaps.

#include "files/heldgamefile.h"
#include "jobsupport.h"
#include "realdata.h"
#include "render/graphicclass.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace GameFileBuilder;

namespace {

// A map with figures of drawn and undrawn types, some on the edge of the image.
TestMap figureMap()
{
    // Tests that use this map rely on its exact figures: figureMapDrawn counts them, and
    // savedGameVariants() cuts the list by position. A figure added, removed or moved has to be
    // followed up in both.
    TestMap map = TestMap::patterned();
    map.mapSize = 40;
    map.climate = 1;
    // With a side of 40 the cells run from 0 to 39, so 39 is the last column and 40 lies just past
    // it. Types 44, 46 and 70 are neighbours of the drawn 45, 47 and 69, so a type check that
    // reaches one too far would change the count.
    map.figures = {{11, 3, 4},  {12, 10, 10},   {13, 39, 0}, {49, 0, 39}, {57, 20, 20},
                   {45, 40, 0}, {47, 0, 40},    {69, 0, 0},  {0, 5, 5},   {1, 6, 6},
                   {70, 7, 7},  {11, 255, 255}, {44, 8, 8},  {46, 9, 9}};
    return map;
}
// Figures that put a pixel on the image: types 11, 12, 13, 49, 57, 45, 47 and
// 69 (those at (40, 0) and (0, 40) keep one of their two pixels); the 11 at
// (255, 255) lies off the image.
const int figureMapDrawn = 8;

// What a failure reason calls saved-game item `number`: the items the minimap
// reads by what it takes from them, the others by their number and contents.
QString savedItemName(int number)
{
    // Items 1 and 2 together make the 8 bytes of the kind marker, which is why they share a name.
    switch (number) {
    case 1:
    case 2:
        return QStringLiteral("kind marker");
    case 3:
        return QStringLiteral("graphic grid");
    case 4:
        return QStringLiteral("footprint grid");
    case 6:
        return QStringLiteral("terrain grid");
    case 11:
        return QStringLiteral("variant grid");
    case 17:
        return QStringLiteral("figure list");
    case 41:
        return QStringLiteral("map size"); // the first field of the block the walk reads
    default:
        // An item whose contents have no name gives a null pointer here and is called by its
        // number alone: "item 45 (messages)" against "item 42".
        if (const char *contents = savedGameItem(number).name)
            return QStringLiteral("item %1 (%2)").arg(number).arg(QLatin1String(contents));
        return QStringLiteral("item %1").arg(number);
    }
}

// The words of a failure reason before its technical cause.
QString damagedSavedGame(const QString &cause)
{
    return QStringLiteral("a damaged Caesar 3 saved game (") + cause + QLatin1Char(')');
}

// The words state the size found and the size a scenario of the game has, 211692 bytes. scenario()
// builds 211673 bytes, 19 fewer, so a fault in its output is worded this way unless a test pads it
// to the full size.
QString wrongSizeScenario(qint64 size, const QString &cause)
{
    return QStringLiteral("not a Caesar 3 scenario of the right size: it has ") +
           QString::number(size) + QStringLiteral(" bytes, a scenario 211692 (") + cause +
           QLatin1Char(')');
}

// The kind lies in bytes 4 to 7, so a file of 7 bytes or fewer cannot be called either a scenario
// or a saved game.
QString tooShort()
{
    return QStringLiteral("too short to be a Caesar 3 scenario or saved game (kind marker: the "
                          "file is shorter than 8 bytes)");
}

// Whether the item is decoded, so that a cut inside its stream is the decoder's.
bool decoded(int number)
{
    // The variant grid, item 11, is missing here on purpose of its layout: a cut inside it is
    // reported as the file ending early. Chunks that are stepped over, such as item 5, end the
    // same way because their streams are not decoded.
    return number == 3 || number == 4 || number == 6 || number == 17;
}

} // namespace

// Most tests compare the job's picture with drawDirectly() on the same map, or its failure text
// with the exact words expected. The real-file tests compare with stored pictures instead and are
// skipped where the data is not there. Failure texts are matched to the letter, so rewording a
// reason in the job means changing it here as well.
class TestMinimapJob : public QObject
{
    Q_OBJECT

private slots:
    void fileThatCannotBeOpened();
    void bothKindsReadTheSameMap_data();
    void bothKindsReadTheSameMap();
    void scenarioLength_data();
    void scenarioLength();
    void scenarioIgnoresUnreadBytes();
    void kindComesFromBytesFourToSeven_data();
    void kindComesFromBytesFourToSeven();
    void kindIgnoresTheFileName();
    void savedGameVariants_data();
    void savedGameVariants();
    void savedGameTruncated_data();
    void savedGameTruncated();
    void scenarioTruncated_data();
    void scenarioTruncated();
    void reasonsSayWhatTheFileIs_data();
    void reasonsSayWhatTheFileIs();
    void fileThatCannotBeRead();
    void mapSize_data();
    void mapSize();
    void climateIsSignExtended();
    void realFiles_data();
    void realFiles();
    void derivedClassReadsTheBuildings_data();
    void derivedClassReadsTheBuildings();
    // The derived class has to give the same pictures as the stored grid, so both tests run over
    // the same rows.
    void realFilesWithDerivedGraphicClass_data() { realFiles_data(); }
    void realNewerScenario();
    void newerScenarioVersions_data();
    void newerScenarioVersions();
    void newerScenarioDamaged_data();
    void newerScenarioDamaged();
    void realFilesWithDerivedGraphicClass();
};

void TestMinimapJob::fileThatCannotBeOpened()
{
    HeldGameFile reader(QStringLiteral("/nonexistent/folder/no.map"));
    QVERIFY(reader.ok); // opening is judged by the job, not by the constructor
    const MinimapResult result = createMinimap(reader);
    QVERIFY(result.image == nullptr);
    // The part after the colon is the system's own wording for a missing path.
    QCOMPARE(QString::fromStdString(result.failureReason),
             QStringLiteral("the file cannot be opened: No such file or directory"));
}

// The same map as a scenario and as a saved game draws exactly as the renderer
// draws it from the grids themselves.
void TestMinimapJob::bothKindsReadTheSameMap_data()
{
    QTest::addColumn<bool>("savedGame");
    QTest::newRow("scenario") << false;
    QTest::newRow("saved game") << true;
}

void TestMinimapJob::bothKindsReadTheSameMap()
{
    QFETCH(bool, savedGame);
    const TestMap map = figureMap();
    const MinimapResult result =
        runJob(savedGame ? GameFileBuilder::savedGame(map) : scenario(map));
    QVERIFY2(result.image, result.failureReason.c_str());
    QCOMPARE(QString::fromStdString(result.failureReason), QString());
    // Figures are drawn for the saved game alone, since a scenario file carries no figure list;
    // the count of figures drawn below differs for the same reason.
    const auto expected = drawDirectly(map, savedGame);
    QVERIFY(expected->colorCount() > 8); // the map is not trivially uniform
    QCOMPARE(imageDifference(*result.image, *expected), QString());
    QCOMPARE(result.map.savedGame, savedGame);
    QCOMPARE(result.map.mapSize, 40);
    QCOMPARE(result.map.climate, 1);
    QCOMPARE(result.map.figuresDrawn, savedGame ? figureMapDrawn : 0);
}

void TestMinimapJob::scenarioLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("reason");
    // The climate byte is the last one the picture needs and lies at offset 211672. A file of
    // 211673 bytes therefore just holds it, and one byte less does not.
    QTest::newRow("211673 bytes") << 211673 << QString();
    QTest::newRow("211672 bytes") << 211672
                                  << wrongSizeScenario(
                                         211672, QStringLiteral("climate: the file ends early"));
    QTest::newRow("with a tail") << 211673 + 5000 << QString();
}

void TestMinimapJob::scenarioLength()
{
    QFETCH(int, length);
    QFETCH(QString, reason);
    QByteArray data = scenario(TestMap::patterned());
    // A shorter length cuts the file and a longer one pads it: 216673 adds 5000 bytes of 'q',
    // which the job has to leave unread.
    data = length <= data.size() ? data.left(length) : data + QByteArray(length - data.size(), 'q');
    const MinimapResult result = runJob(data);
    QCOMPARE(QString::fromStdString(result.failureReason), reason);
    QCOMPARE(bool(result.image), reason.isEmpty());
}

void TestMinimapJob::scenarioIgnoresUnreadBytes()
{
    const TestMap map = TestMap::patterned();
    QByteArray zeros = scenario(map), ones = scenario(map);
    auto fillGaps = [](QByteArray &data, char value) {
        // The gaps are what lies between the parts the job reads. The graphic ids take 162 x 162 x
        // 2 = 52488 bytes, the footprints 26244 and the terrain 52488, which ends at 131220. The
        // variants fill 157464 to 183708, the map size 210356 to 210360, and the climate is the
        // byte at 211672.
        const int gaps[][2] = {{131220, 157464}, {183708, 210356}, {210360, 211672}};
        for (const auto &gap : gaps)
            for (int i = gap[0]; i < gap[1]; ++i)
                data[i] = value;
    };
    fillGaps(zeros, '\0');
    fillGaps(ones, char(0xFF));
    // One file has zeros in the gaps and the other 0xFF and a tail as well, so a byte read from a
    // gap by mistake would make the two pictures differ.
    const MinimapResult a = runJob(zeros), b = runJob(ones + QByteArray(300, char(0xFF)));
    QVERIFY(a.image && b.image);
    QCOMPARE(imageDifference(*a.image, *b.image), QString());
}

// Only bytes 4 to 7 decide the kind: a scenario whose graphic id at (2, 0) or
// (3, 0) is not 0 is read as a saved game, and fails as one; a saved game with
// a zero marker is read as a scenario.
void TestMinimapJob::kindComesFromBytesFourToSeven_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("savedGame");
    QTest::addColumn<QString>("reasonPattern"); // empty: an image

    TestMap map = TestMap::patterned();
    // Graphic ids take 2 bytes each, so the cells at x = 2 and x = 3 of the first row are bytes 4
    // to 7 of a scenario. With both at 0 the marker is 0.
    map.graphic[2] = 0;
    map.graphic[3] = 0;
    QTest::newRow("scenario, ids 0 at (2, 0) and (3, 0)") << scenario(map) << false << QString();
    TestMap third = map;
    third.graphic[2] = 1;
    QTest::newRow("scenario, id 1 at (2, 0)")
        << scenario(third) << true
        << QStringLiteral("^not a Caesar 3 scenario or saved game \\(graphic grid: ");
    TestMap fourth = map;
    // In little-endian order this id sets nothing but the top bit of byte 7. The marker is then
    // 0x80000000, negative as a signed number, so a test for "greater than 0" would miss it.
    fourth.graphic[3] = 0x8000;
    QTest::newRow("scenario, id 0x8000 at (3, 0)")
        << scenario(fourth) << true
        << QStringLiteral("^not a Caesar 3 scenario or saved game \\(graphic grid: ");

    QByteArray zeroMarker = savedGame(map);
    zeroMarker.replace(4, 4, int32(0));
    // Read as a scenario, this file ends wherever its compressed length happens to fall, so the
    // pattern accepts a cut in any part the scenario walk passes through.
    QTest::newRow("saved game with marker 0")
        << zeroMarker << false
        << QStringLiteral("^not a Caesar 3 scenario of the right size: it has \\d+ bytes, a "
                          "scenario 211692 \\((graphic grid|footprint grid|terrain grid|skipped "
                          "bytes after the terrain grid|variant grid|map size|climate): the file "
                          "ends early\\)$");
    // The added zeros alone are as long as a scenario needs, so the walk reaches the climate byte
    // however short the saved game is.
    QTest::newRow("saved game with marker 0, long enough for a scenario")
        << zeroMarker + QByteArray(211673, '\0') << false << QString();
    QByteArray oneMarker = savedGame(map);
    oneMarker.replace(4, 4, int32(1));
    QTest::newRow("saved game with marker 1") << oneMarker << true << QString();
    QByteArray highMarker = savedGame(map);
    // The value is written as a subtraction because 2147483648 does not fit an int, so the plain
    // literal would have a wider type.
    highMarker.replace(4, 4, int32(-2147483647 - 1));
    QTest::newRow("saved game with marker 0x80000000") << highMarker << true << QString();
    // Around the range of the open engines' newer saved games and the still newer
    // versions up to 0xff, a 1998 walk.
    for (const qint32 version : {0x65, 0x100}) {
        // The versions 101 and 256 are not the game's own 102, and the files are still read and
        // drawn in full.
        QByteArray outside = savedGame(map);
        outside.replace(4, 4, int32(version));
        QTest::addRow("saved game with version %#x", version) << outside << true << QString();
    }
}

void TestMinimapJob::kindComesFromBytesFourToSeven()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, savedGame);
    QFETCH(QString, reasonPattern);
    const MinimapResult result = runJob(data);
    // The kind is compared before the outcome, because it has to be reported for a file that then
    // fails as well.
    QCOMPARE(result.map.savedGame, savedGame);
    if (reasonPattern.isEmpty()) {
        QVERIFY2(result.image, result.failureReason.c_str());
    } else {
        QVERIFY(!result.image);
        // A pattern is used in place of an exact text because the decoder's cause depends on what
        // the grid's bytes look like as a compressed stream.
        QVERIFY2(QString::fromStdString(result.failureReason)
                     .contains(QRegularExpression(reasonPattern)),
                 result.failureReason.c_str());
    }
}

void TestMinimapJob::kindIgnoresTheFileName()
{
    QTemporaryDir folder;
    const TestMap map = figureMap();
    const struct
    {
        const char *name;
        QByteArray data;
        // The expected kind follows the contents and not the name: "scenario.sav" holds a scenario
        // and "saved.map" a saved game.
        bool savedGame;
    } files[] = {{"scenario.sav", scenario(map), false},
                 {"saved.map", savedGame(map), true},
                 {"noname", savedGame(map), true}};
    for (const auto &file : files) {
        QFile out(folder.filePath(QLatin1String(file.name)));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.data);
        // Closing writes out what QFile still buffers; the reader below opens the file anew by its
        // name and would otherwise find it incomplete.
        out.close();
        HeldGameFile reader(out.fileName());
        const MinimapResult result = createMinimap(reader);
        const IndexedImage *image = result.image.get();
        QVERIFY2(image, result.failureReason.c_str());
        QCOMPARE(result.map.savedGame, file.savedGame);
        QCOMPARE(imageDifference(*image, *drawDirectly(map, file.savedGame)), QString());
    }
}

// Saved games changed in one item. A success must draw the map of figureMap(),
// with zeros where a stream ended early: footprintBytes and figureBytes say how
// many decoded bytes the footprint and figure streams hold (-1: all of them).
void TestMinimapJob::savedGameVariants_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason"); // empty: an image
    QTest::addColumn<int>("footprintBytes");
    QTest::addColumn<int>("figureBytes");

    const TestMap map = figureMap();
    const QVector<QByteArray> items = minimapItems(map);
    // Replaces one item, numbered from 1, in a copy of the list, so that a row does not carry its
    // change into the next.
    auto with = [&items](int number, const QByteArray &item) {
        QVector<QByteArray> changed = items;
        changed[number - 1] = item;
        return joined(changed);
    };
    const QByteArray footprint = byteCells(map.footprint);
    const QByteArray figures = figureRecords(map.figures);

    QTest::newRow("ends right after the climate byte") << joined(items) << QString() << -1 << -1;
    QTest::newRow("with the rest of the items and a tail after them")
        << savedGame(map) + QByteArray(4000, 'r') << QString() << -1 << -1;
    // A length of 0 or below is no stream length: the item's 1200 bytes follow plainly. Moving on
    // by the stated length would leave the walk 1200 bytes behind, and the items after it would be
    // misread.
    QTest::newRow("item 18 of length 0, then 1200 bytes")
        << with(18, int32(0) + QByteArray(1200, 'z')) << QString() << -1 << -1;
    QTest::newRow("item 18 of length -7, then 1200 bytes")
        << with(18, int32(-7) + QByteArray(1200, 'z')) << QString() << -1 << -1;
    // The grid is full before the stream is, and the surplus of 9000 decoded bytes must be dropped
    // without a failure or a write past the grid.
    QTest::newRow("overlong graphic stream")
        << with(3, compressedChunk(shortCells(map.graphic) + QByteArray(9000, 'o'))) << QString()
        << -1 << -1;
    QTest::newRow("overlong footprint stream")
        << with(4, compressedChunk(footprint + QByteArray(70000, 'o'))) << QString() << -1 << -1;
    QTest::newRow("short footprint stream")
        << with(4, compressedChunk(footprint.left(3000))) << QString() << 3000 << -1;
    QTest::newRow("figure stream of 5 records")
        << with(17, compressedChunk(figures.left(5 * 128))) << QString() << -1 << 5 * 128;
    // The cut falls 20 bytes into the eighth record, at byte 916. The type, which ends at byte 12
    // of a record, is still there, while the position, in bytes 20 and 21, is not.
    QTest::newRow("figure stream ending inside a record")
        << with(17, compressedChunk(figures.left(7 * 128 + 20))) << QString() << -1 << 7 * 128 + 20;
    QTest::newRow("empty figure stream")
        << with(17, chunkOf(implode(QByteArray()))) << QString() << -1 << 0;
    // These chunks are passed over by their length, so contents that no decoder would take must go
    // unnoticed. The lambda is called on the spot to give the row its data.
    QTest::newRow("skipped chunks that would not decode") << [&items] {
        QVector<QByteArray> changed = items;
        for (int number : {5, 7, 8, 9, 10, 12, 13, 14, 15, 16, 19, 20, 22, 26, 36})
            changed[number - 1] = chunkOf(QByteArray::fromHex("0107deadbeef"));
        return joined(changed);
    }() << QString() << -1 << -1;

    // The length and the stream agree here: 2 bytes are announced and 2 follow. The header alone
    // is too little for the decoder, so the failure is the decoder's and not an early end of the
    // file.
    const QByteArray tooSmall = int32(2) + QByteArray::fromHex("0006");
    QTest::newRow("graphic chunk with L = 2")
        << with(3, tooSmall) << damagedSavedGame(QStringLiteral("graphic grid: File too small"))
        << -1 << -1;
    QTest::newRow("footprint chunk with L = 2")
        << with(4, tooSmall) << damagedSavedGame(QStringLiteral("footprint grid: File too small"))
        << -1 << -1;
    QTest::newRow("terrain chunk with L = 2")
        << with(6, tooSmall) << damagedSavedGame(QStringLiteral("terrain grid: File too small"))
        << -1 << -1;
    QTest::newRow("figure chunk with L = 2")
        << with(17, tooSmall) << damagedSavedGame(QStringLiteral("figure list: File too small"))
        << -1 << -1;
    const QByteArray figureStream = implode(figures);
    // The figure list comes after the grids, so all that the map itself needs has been decoded by
    // then. The job must still give no picture, rather than one without figures.
    QTest::newRow("figure stream failing after all grids")
        << with(17, chunkOf(figureStream.left(figureStream.size() - 3)))
        << damagedSavedGame(QStringLiteral("figure list: Unexpected EOF")) << -1 << -1;
    QTest::newRow("figure stream with an unknown dictionary size")
        << with(17, chunkOf(QByteArray::fromHex("0009") + figureStream.mid(2)))
        << damagedSavedGame(QStringLiteral("figure list: Unknown dictionary size")) << -1 << -1;
}

void TestMinimapJob::savedGameVariants()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    QFETCH(int, footprintBytes);
    QFETCH(int, figureBytes);
    const MinimapResult result = runJob(data);
    QCOMPARE(QString::fromStdString(result.failureReason), reason);
    if (!reason.isEmpty()) {
        QVERIFY(!result.image);
        return;
    }
    QVERIFY(result.image);
    TestMap expected = figureMap();
    // The footprint grid has one byte per cell, so the number of decoded bytes is also the index
    // of the first cell left at 0.
    if (footprintBytes >= 0)
        std::fill(expected.footprint.begin() + footprintBytes, expected.footprint.end(), 0);
    int drawn = figureMapDrawn;
    if (figureBytes >= 0) {
        // A record cut before its position keeps its type and stands at (0, 0);
        // one cut before its type is empty.
        const int whole = figureBytes / 128, rest = figureBytes % 128;
        // One record more than the whole ones is kept, to stand for the cut one. For 916 bytes
        // whole is 7 and rest 20, which leaves 8 records; for 640 bytes whole is 5 and rest 0,
        // which leaves 6, the last one empty.
        expected.figures.resize(std::min<size_t>(expected.figures.size(), size_t(whole + 1)));
        if (int(expected.figures.size()) > whole) {
            Figure &cut = expected.figures[whole];
            // Each limit is the offset of the field's last byte plus 1: 12 for the type, 21 for x
            // and 22 for y. With a rest of 20 the type 69 stays and the position becomes (0, 0).
            cut = Figure{rest >= 12 ? cut.type : quint16(0), rest >= 21 ? cut.x : quint8(0),
                         rest >= 22 ? cut.y : quint8(0)};
        }
        drawn = 0;
        // Types alone are counted here, not positions. That matches the job because the figure
        // lying off the image is the twelfth, and the rows that cut the list keep 8 records at
        // most.
        for (const Figure &figure : expected.figures)
            drawn += figureColumn(figure.type) >= 0;
    }
    QCOMPARE(imageDifference(*result.image, *drawDirectly(expected, true)), QString());
    QCOMPARE(result.map.figuresDrawn, drawn);
}

// Every cut of a saved game, at each item boundary and inside each item, fails
// with a reason that names the item the file ends in (or, at a boundary, the
// first item missing). Both a QBuffer and a real file.
void TestMinimapJob::savedGameTruncated_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("onFile");

    const QVector<QByteArray> items = minimapItems(figureMap());
    // The offset at which the current item begins; it grows by the item's size at the end of the
    // loop, so whole.left(start) ends right before that item.
    int start = 0;
    for (int number = 1; number <= int(items.size()); ++number) {
        const QByteArray whole = joined(items);
        const QByteArray item = items[number - 1];
        const QString name = savedItemName(number);
        const QString endsEarly = number <= 2 ? QStringLiteral("the file is shorter than 8 bytes")
                                              : QStringLiteral("the file ends early");
        // A file cut before byte 8 is too short for any game file; later, a
        // damaged saved game (the builder writes the game's version, 102).
        auto inWords = [](const QString &cause, qint64 length) {
            return length < 8 ? tooShort() : damagedSavedGame(cause);
        };
        // A cut inside a decoded stream (past its length field) is the decoder's.
        const int inside = item.size() > 8 ? int(item.size()) / 2 : int(item.size()) - 1;
        const QString insideWhy =
            decoded(number) && inside > 4 ? QStringLiteral("Unexpected EOF") : endsEarly;
        // Inside the scenario block the map size is read and the climate is not.
        const QString insideName = number == 41 ? QStringLiteral("climate") : name;
        for (bool onFile : {false, true}) {
            const char *device = onFile ? "file" : "buffer";
            QTest::addRow("%s, before item %d", device, number)
                << whole.left(start) << inWords(name + QStringLiteral(": ") + endsEarly, start)
                << onFile;
            // The pieces read plainly report an early end of the file, while a cut stream reports
            // "Unexpected EOF", since there the length field is whole and the decoder runs out of
            // input.
            if (inside > 0)
                QTest::addRow("%s, inside item %d", device, number)
                    << whole.left(start + inside)
                    << inWords(insideName + QStringLiteral(": ") + insideWhy, start + inside)
                    << onFile;
        }
        start += int(item.size());
    }
}

namespace {
// Goes through a real file and HeldGameFile, so that reading from disk is held to the same results
// as reading from memory. The folder is removed on return, when the job has finished with the
// file.
MinimapResult runJobOnFile(const QByteArray &data)
{
    QTemporaryDir folder;
    QFile out(folder.filePath(QStringLiteral("game")));
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write a temporary file");
    out.write(data);
    out.close();
    HeldGameFile reader(out.fileName());
    return createMinimap(reader);
}
} // namespace

void TestMinimapJob::savedGameTruncated()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    QFETCH(bool, onFile);
    const MinimapResult result = onFile ? runJobOnFile(data) : runJob(data);
    QVERIFY(!result.image);
    QCOMPARE(QString::fromStdString(result.failureReason), reason);
}

void TestMinimapJob::scenarioTruncated_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("reason");
    const struct
    {
        int length;
        const char *reason;
    } cuts[] = {{0, nullptr},
                {7, nullptr},
                {8, "graphic grid: the file ends early"},
                {52487, "graphic grid: the file ends early"},
                {52488, "footprint grid: the file ends early"},
                {78731, "footprint grid: the file ends early"},
                {78732, "terrain grid: the file ends early"},
                {131220, "skipped bytes after the terrain grid: the file ends early"},
                {157463, "skipped bytes after the terrain grid: the file ends early"},
                {157464, "variant grid: the file ends early"},
                {183707, "variant grid: the file ends early"},
                {183708, "map size: the file ends early"},
                {210356, "map size: the file ends early"},
                {210359, "map size: the file ends early"},
                {210360, "climate: the file ends early"},
                {211672, "climate: the file ends early"}};
    for (const auto &cut : cuts)
        QTest::addRow("%d bytes", cut.length)
            << cut.length
            << (cut.length < 8 ? tooShort()
                               : wrongSizeScenario(cut.length, QString::fromLatin1(cut.reason)));
}

void TestMinimapJob::scenarioTruncated()
{
    QFETCH(int, length);
    QFETCH(QString, reason);
    const QByteArray data = scenario(TestMap::patterned()).left(length);
    // The cause has to read the same from memory and from disk, although the two sources notice
    // the end of the data in their own ways.
    for (bool onFile : {false, true}) {
        const MinimapResult result = onFile ? runJobOnFile(data) : runJob(data);
        QVERIFY(!result.image);
        QCOMPARE(QString::fromStdString(result.failureReason), reason);
    }
}

// Each kind of file that gives no minimap is named in words first, its
// technical cause after it in parentheses, as the reader words it.
void TestMinimapJob::reasonsSayWhatTheFileIs_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");

    const TestMap map = figureMap();
    const QString notAGameFile = QStringLiteral("not a Caesar 3 scenario or saved game (");

    QTest::newRow("empty") << QByteArray() << tooShort();
    // The length is passed along because the bytes hold NULs, at which a plain C string would end.
    QTest::newRow("6 bytes") << QByteArray("C3\0\0\0\0", 6) << tooShort();
    QTest::newRow("7 bytes of text") << QByteArray("README\n") << tooShort();

    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += "# Orvindel\n\nDraws the minimap of a Caesar 3 map.\tSee `--help`.\r\n";
    QTest::newRow("a README renamed .sav")
        << text
        << QStringLiteral("a text file, not a Caesar 3 scenario or saved game (graphic grid: "
                          "Static dictionary not supported)");
    // The literal is split because a hex escape takes in every hex digit after it: "\xe9" followed
    // directly by "dition" would be read as a longer number. Bytes 8 to 11 are "II ", then 0xe9,
    // which as a signed little-endian chunk length is negative.
    QTest::newRow("text in a western code page")
        << QByteArray("Caesar III \xe9"
                      "dition fran\xe7"
                      "aise, sc\xe9"
                      "nario 1\n")
        << QStringLiteral("a text file, not a Caesar 3 scenario or saved game (graphic grid: "
                          "File too small)");

    // The picture is written by Qt itself, so the row has a complete PNG file and not just a
    // signature. Its bytes 4 to 7 are not zero, which sends it down the saved-game path like the
    // text above.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    QTest::newRow("a PNG renamed .sav")
        << png.data()
        << QStringLiteral("a PNG image, not a Caesar 3 scenario or saved game (graphic grid: "
                          "Static dictionary not supported)");
    QTest::newRow("a GIF signature")
        << QByteArray("GIF89a\x04\x00\x04\x00\x80\x00\x00", 13)
        << QStringLiteral("a GIF image, not a Caesar 3 scenario or saved game (graphic grid: "
                          "Unexpected EOF)");

    QByteArray noise(5000, '\0');
    // The fixed seed gives the same 5000 bytes in each run, and the expected cause depends on
    // them; another seed could make the decoder fail for another reason.
    QRandomGenerator random(20);
    // fillRange counts in 32-bit numbers, so 5000 bytes are 1250 of them.
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QTest::newRow("random bytes") << noise
                                  << notAGameFile + QStringLiteral("graphic grid: File too small)");

    // Bytes 4 to 7 are zero: a scenario, of the wrong size or damaged.
    QTest::newRow("scenario cut to 100000 bytes")
        << scenario(map).left(100000)
        << wrongSizeScenario(100000, QStringLiteral("terrain grid: the file ends early"));
    TestMap tooLarge = map;
    tooLarge.mapSize = 200;
    // The size is judged along with the cause: 211673 + 100 = 211773 bytes is not a scenario's
    // size, so the words speak of that first and give the map size as the cause.
    QTest::newRow("scenario with a tail and map size 200")
        << scenario(tooLarge) + QByteArray(100, 't')
        << wrongSizeScenario(211773, QStringLiteral("map size 200 is larger than 162"));
    // The same fault at 211673 + 19 = 211692 bytes, the size of a scenario, is worded as damage
    // because the size no longer speaks against the file.
    QTest::newRow("scenario of the game's size, map size 200")
        << scenario(tooLarge) + QByteArray(19, '\0')
        << QStringLiteral("a damaged Caesar 3 scenario (map size 200 is larger than 162)");

    // A saved game: by its version, and by how far it decodes.
    const QVector<QByteArray> items = minimapItems(map);
    // Index 1 is item 2, the version in bytes 4 to 7. A number of 0 changes the version alone and
    // leaves the other items as built.
    auto withVersion = [&items](qint32 version, int number, const QByteArray &item) {
        QVector<QByteArray> changed = items;
        changed[1] = int32(version);
        if (number > 0)
            changed[number - 1] = item;
        return joined(changed);
    };
    const QByteArray cutFigures = chunkOf(implode(figureRecords(map.figures)).left(40));
    const QByteArray noStream = int32(2) + QByteArray::fromHex("0006");
    // Version 102 is the game's own, so the file counts as a damaged saved game even when its very
    // first chunk does not decode.
    QTest::newRow("version 102, first chunk does not decode")
        << withVersion(0x66, 3, noStream)
        << damagedSavedGame(QStringLiteral("graphic grid: File too small"));
    QTest::newRow("version 102, figure list cut")
        << withVersion(0x66, 17, cutFigures)
        << damagedSavedGame(QStringLiteral("figure list: Unexpected EOF"));
    // With another version it matters how far the file decodes. If the first chunk fails, nothing
    // speaks for a game file; if the grids decode and only the figure list fails, it is a saved
    // game, and its version is named.
    for (const qint32 version : {0x65, 0x100, 1}) {
        QTest::addRow("version %d, first chunk does not decode", version)
            << withVersion(version, 3, noStream)
            << notAGameFile + QStringLiteral("graphic grid: File too small)");
        QTest::addRow("version %d, figure list cut", version)
            << withVersion(version, 17, cutFigures)
            << QStringLiteral("a saved game whose version is ") + QString::number(version) +
                   QStringLiteral(", not the 102 that Caesar 3 writes (figure list: Unexpected "
                                  "EOF)");
    }
    TestMap largeSave = map;
    largeSave.mapSize = 163;
    QVector<QByteArray> largeItems = minimapItems(largeSave);
    largeItems[1] = int32(0x65);
    QTest::newRow("version 101, map size 163")
        << joined(largeItems)
        << QStringLiteral("a saved game whose version is 101, not the 102 that Caesar 3 writes "
                          "(map size 163 is larger than 162)");

    // Versions above the open engines' known ones, up to 0xff, are named,
    // whatever follows, and not read.
    for (const qint32 version : {0xbe, 0xff}) {
        const QString named =
            QStringLiteral("a saved game in the newer format of the open Caesar 3 engines "
                           "(version ") +
            QString::number(version) + QStringLiteral("), which Orvindel cannot read yet");
        // Eight bytes are enough to give this reason, so the version is judged before the first
        // item is asked for.
        QTest::addRow("newer saved game, version %#x, header alone", version)
            << int32(0) + int32(version) << named;
        // Laid out as a 1998 saved game, the version alone still names it.
        QTest::addRow("newer saved game, version %#x, a 1998 layout", version)
            << withVersion(version, 0, QByteArray()) << named;
    }
    // The known newer versions are read by their own walk, which says where
    // such a file fails.
    const QString damagedNewer =
        QStringLiteral("a damaged saved game in the newer format of the open Caesar 3 engines (");
    // The two headers fail at different pieces: version 103 goes straight on to the graphic grid,
    // while version 148 has a resource version in front of it.
    QTest::newRow("newer saved game, version 0x67, header alone")
        << int32(0) + int32(0x67) << damagedNewer + "graphic grid: the file ends early)";
    QTest::newRow("newer saved game, version 0x94, header alone")
        << int32(0) + int32(0x94) << damagedNewer + "resource version: the file ends early)";
    // The 1998 layout has the length of its graphic chunk where this format has the resource
    // version, so 59050 is that length. A change to the map's graphic ids or to the builder's
    // compression changes the number expected here.
    QTest::newRow("newer saved game, version 0xbd, a 1998 layout")
        << withVersion(0xbd, 0, QByteArray())
        << damagedNewer + "resource version 59050 is not one that is known (0 to 5))";
    // The explicit length keeps the NUL as the eighth byte. Bytes 4 to 7 are then "ION" and a NUL,
    // not zero, so these letters have to be recognised before the saved-game test or the file
    // would be taken for a saved game.
    const QByteArray newerMagic("VERSION\0", 8);
    // Version 27 is the first one refused as too new; version 26, further down, is read and fails
    // for want of its grids.
    QTest::newRow("newer scenario, version 27")
        << newerMagic + int32(27) + QByteArray(300, '\0')
        << QStringLiteral("a scenario in the newer format of the open Caesar 3 engines (version "
                          "27), which Orvindel cannot read yet");
    QTest::newRow("newer scenario, version 0x7fffffff")
        << newerMagic + int32(0x7fffffff)
        << QStringLiteral("a scenario in the newer format of the open Caesar 3 engines (version "
                          "2147483647), which Orvindel cannot read yet");
    QTest::newRow("newer scenario, version 0")
        << newerMagic + int32(0) + QByteArray(300, '\0')
        << QStringLiteral("a damaged scenario in the newer format of the open Caesar 3 engines "
                          "(scenario version 0 is not one that exists)");
    QTest::newRow("newer scenario, version -1")
        << newerMagic + int32(-1)
        << QStringLiteral("a damaged scenario in the newer format of the open Caesar 3 engines "
                          "(scenario version -1 is not one that exists)");
    QTest::newRow("newer scenario, version 26, header alone")
        << newerMagic + int32(26) + QByteArray(300, '\0')
        << QStringLiteral("a damaged scenario in the newer format of the open Caesar 3 engines "
                          "(graphic grid: the file ends early)");
    // Three of the version's four bytes are there, so the letters are recognised but the version
    // cannot be read.
    QTest::newRow("newer scenario cut before its version")
        << newerMagic + QByteArray(3, '\0')
        << QStringLiteral("a damaged scenario in the newer format of the open Caesar 3 engines "
                          "(scenario version: the file ends early)");
}

void TestMinimapJob::reasonsSayWhatTheFileIs()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    for (bool onFile : {false, true}) {
        const MinimapResult result = onFile ? runJobOnFile(data) : runJob(data);
        QVERIFY(!result.image);
        QCOMPARE(QString::fromStdString(result.failureReason), reason);
    }
}

// A file that opens but whose reading fails in the system says so, not what
// the file would be: /proc/self/mem opens, and reading its first page, which
// no process maps, fails with EIO.
void TestMinimapJob::fileThatCannotBeRead()
{
    if (!QFile::exists(QStringLiteral("/proc/self/mem")))
        QSKIP("no /proc/self/mem here");
    // The open succeeds and the first read fails, so the reason must name the kind marker, the
    // first thing read, together with the system's words for the error. It must not say that the
    // file is too short.
    HeldGameFile reader(QStringLiteral("/proc/self/mem"));
    const MinimapResult result = createMinimap(reader);
    QVERIFY(!result.image);
    QCOMPARE(QString::fromStdString(result.failureReason),
             QStringLiteral("the file could not be read (kind marker: Input/output error)"));
}

void TestMinimapJob::mapSize_data()
{
    QTest::addColumn<bool>("savedGame");
    QTest::addColumn<qint64>("mapSize");
    QTest::addColumn<int>("imageSide"); // -1: the job fails

    for (bool savedGame : {false, true}) {
        const char *kind = savedGame ? "saved game" : "scenario";
        // The image is twice as wide and high as the map, so the largest size, 162, gives 324
        // pixels. One more is refused.
        QTest::addRow("%s, N = 162", kind) << savedGame << qint64(162) << 324;
        QTest::addRow("%s, N = 163", kind) << savedGame << qint64(163) << -1;
        QTest::addRow("%s, N = most positive", kind)
            << savedGame << qint64(std::numeric_limits<qint32>::max()) << -1;
        QTest::addRow("%s, N = 1", kind) << savedGame << qint64(1) << 2;
        // A size of 0 or below is no failure: the job succeeds with an image that has no pixels.
        // The most negative number is included because negating or doubling it overflows 32 bits.
        QTest::addRow("%s, N = 0", kind) << savedGame << qint64(0) << 0;
        QTest::addRow("%s, N = -1", kind) << savedGame << qint64(-1) << 0;
        QTest::addRow("%s, N = most negative", kind)
            << savedGame << qint64(std::numeric_limits<qint32>::min()) << 0;
    }
}

void TestMinimapJob::mapSize()
{
    QFETCH(bool, savedGame);
    QFETCH(qint64, mapSize);
    QFETCH(int, imageSide);
    TestMap map = figureMap();
    map.mapSize = qint32(mapSize);
    // The scenario at the size of the game's own, so that only its map size is wrong.
    const QByteArray scenarioFile = scenario(map) + QByteArray(211692 - 211673, '\0');
    const MinimapResult result = runJob(savedGame ? GameFileBuilder::savedGame(map) : scenarioFile);
    if (imageSide < 0) {
        QVERIFY(!result.image);
        const QString cause = QStringLiteral("map size ") + QString::number(mapSize) +
                              QStringLiteral(" is larger than 162");
        QCOMPARE(QString::fromStdString(result.failureReason),
                 savedGame
                     ? damagedSavedGame(cause)
                     : QStringLiteral("a damaged Caesar 3 scenario (") + cause + QLatin1Char(')'));
        return;
    }
    QVERIFY2(result.image, result.failureReason.c_str());
    QCOMPARE(result.image->width(), imageSide);
    QCOMPARE(result.image->height(), imageSide);
    // The result holds an image object even when there is nothing to draw, so emptiness shows in
    // isNull() and not in a null pointer.
    QCOMPARE(result.image->isNull(), imageSide == 0);
    // The size is reported as the file has it: -1 stays -1 and is not raised to 0.
    QCOMPARE(qint64(result.map.mapSize), mapSize);
    if (imageSide > 0)
        QCOMPARE(imageDifference(*result.image, *drawDirectly(map, savedGame)), QString());
}

void TestMinimapJob::climateIsSignExtended()
{
    TestMap map = TestMap::patterned();
    // The stored byte is 0xC8, which as a signed 8-bit number is 200 - 256 = -56. Both kinds of
    // file have to report it alike.
    map.climate = 200;
    for (const QByteArray &data : {scenario(map), savedGame(map)}) {
        const MinimapResult result = runJob(data);
        QVERIFY(result.image);
        QCOMPARE(result.map.climate, -56);
    }
}

// The players' files must draw exactly their expected minimaps.
void TestMinimapJob::realFiles_data()
{
    QTest::addColumn<QString>("name");
    // Without the data the table stays empty; the test function then skips itself before it asks
    // for a row.
    if (!haveRealData())
        return;
    // The leading colons are needed: inside the class, realFiles names the test slot, which hides
    // the global function that lists the files.
    for (const QString &name :
         ::realFiles(QStringLiteral("*.map")) + ::realFiles(QStringLiteral("*.sav")))
        QTest::newRow(qPrintable(name)) << name;
}

void TestMinimapJob::realFiles()
{
    // This check has to come before QFETCH, because without the data there is no row to fetch a
    // name from.
    if (!haveRealData())
        QSKIP(realDataMissing());
    QFETCH(QString, name);
    const QString dir = realDataDir();
    HeldGameFile reader(dir + QLatin1Char('/') + name);
    const MinimapResult result = createMinimap(reader);
    const IndexedImage *image = result.image.get();
    QVERIFY2(image, result.failureReason.c_str());
    const MapFacts &facts = result.map;
    QCOMPARE(facts.savedGame, name.endsWith(QLatin1String(".sav")));
    // The stored picture has to load as an indexed image, since imageDifference() refuses other
    // formats and also compares the order of the colours.
    QImage expected(dir + QStringLiteral("/expected/") + name + QStringLiteral(".png"));
    QVERIFY2(!expected.isNull(), "the expected minimap does not load");
    QCOMPARE(imageDifference(*image, expected), QString());
    // The data's README lists kind, map size, climate and figures drawn per file.
    QFile readme(dir + QStringLiteral("/../README.md"));
    // The table is an extra check: where the README cannot be opened, the picture and the kind
    // have been compared and the facts are left at that.
    if (readme.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString row = QString::fromUtf8(readme.readAll())
                                .split(QLatin1Char('\n'))
                                .filter(QStringLiteral("| %1 |").arg(name))
                                .value(0);
        // Skipping empty parts drops what lies outside the first and last bar, so a row has five
        // fields: name, kind, map size, climate and figures drawn, at indexes 0 to 4.
        const QStringList fields = row.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        QVERIFY2(fields.size() == 5,
                 qPrintable(QStringLiteral("no row for %1 in ").arg(name) + readme.fileName()));
        QCOMPARE(facts.mapSize, fields[2].trimmed().toInt());
        QCOMPARE(facts.climate, fields[3].trimmed().toInt());
        if (facts.savedGame)
            QCOMPARE(facts.figuresDrawn, fields[4].trimmed().toInt());
    }
    qInfo("%s: N = %d, climate %d, %d colours, %d figures drawn", qPrintable(name), facts.mapSize,
          facts.climate, int(image->colorCount()), facts.figuresDrawn);
}

// Drawing with the derived class decodes the building grid and the building
// list, which are otherwise stepped over: damage in them now fails the job.
void TestMinimapJob::derivedClassReadsTheBuildings_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason"); // empty: an image

    const QVector<QByteArray> items = minimapItems(figureMap());
    auto with = [&items](int number, const QByteArray &item) {
        QVector<QByteArray> changed = items;
        changed[number - 1] = item;
        return joined(changed);
    };
    // The smallest 32-bit number has the bits 0x80000000, the mark of a chunk stored plainly.
    const QByteArray plain = int32(std::numeric_limits<qint32>::min());
    QTest::newRow("as built") << joined(items) << QString();
    // A plain chunk has to bring the item's full 256000 bytes, because the items after it are
    // found by that size.
    QTest::newRow("building list stored plainly")
        << with(26, plain + QByteArray(256000, '\0')) << QString();
    // The stream decodes to 300 bytes, far fewer than the list holds, and is accepted like the
    // short grid and figure streams.
    QTest::newRow("short building list stream")
        << with(26, compressedChunk(QByteArray(300, '\1'))) << QString();
    const QByteArray tooSmall = int32(2) + QByteArray::fromHex("0006");
    QTest::newRow("building grid chunk with L = 2")
        << with(5, tooSmall)
        << damagedSavedGame(QStringLiteral("item 5 (building grid): File too small"));
    QTest::newRow("building list chunk with L = 2")
        << with(26, tooSmall)
        << damagedSavedGame(QStringLiteral("item 26 (buildings): File too small"));
    // The first 25 items are followed by a plain item 26 of 1000 bytes and then by nothing, so the
    // missing bytes cannot be taken from a later item.
    QVector<QByteArray> cut = items.mid(0, 25);
    cut.append(plain + QByteArray(1000, '\0'));
    QTest::newRow("file ending in a plain building list")
        << joined(cut)
        << damagedSavedGame(QStringLiteral("item 26 (buildings): the file ends early"));
}

void TestMinimapJob::derivedClassReadsTheBuildings()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    JobOptions options;
    options.deriveGraphicClass = true;
    const MinimapResult result = runJob(data, options);
    QCOMPARE(QString::fromStdString(result.failureReason), reason);
    QCOMPARE(bool(result.image), reason.isEmpty());
    // Without the derived class the two items are stepped over undecoded, so
    // damage inside their chunks goes unnoticed.
    if (!reason.contains(QLatin1String("ends early")))
        QCOMPARE(QString::fromStdString(runJob(data).failureReason), QString());
}

// The graphic class worked out from the buildings and the terrain flags, with
// the stored graphic grid left aside, draws every real file exactly as the grid
// does: the saved games by the building list, the scenarios by the terrain alone.
void TestMinimapJob::realFilesWithDerivedGraphicClass()
{
    if (!haveRealData())
        QSKIP(realDataMissing());
    QFETCH(QString, name);
    const QString dir = realDataDir();
    HeldGameFile reader(dir + QLatin1Char('/') + name);
    JobOptions options;
    // This option is the one difference from realFiles(); the expected pictures are the same.
    options.deriveGraphicClass = true;
    const MinimapResult result = createMinimap(reader, options);
    QVERIFY2(result.image, result.failureReason.c_str());
    QImage expected(dir + QStringLiteral("/expected/") + name + QStringLiteral(".png"));
    QVERIFY2(!expected.isNull(), "the expected minimap does not load");
    QCOMPARE(imageDifference(*result.image, expected), QString());
}

// The open engines' newer scenario draws exactly as its expected picture, with
// the graphic case taken from its terrain.
void TestMinimapJob::realNewerScenario()
{
    const QString path = newerFormatsDir() + QStringLiteral("/Rigomagus.mapx");
    // This file lies in a folder of its own, so it is looked for directly instead of asking for
    // the players' files.
    if (!QFile::exists(path))
        QSKIP(realDataMissing());
    HeldGameFile reader(path);
    const MinimapResult result = createMinimap(reader);
    QVERIFY2(result.image, result.failureReason.c_str());
    QImage expected(newerFormatsDir() + QStringLiteral("/expected/Rigomagus.mapx.png"));
    QVERIFY2(!expected.isNull(), "the expected minimap does not load");
    QCOMPARE(imageDifference(*result.image, expected), QString());
    QCOMPARE(result.map.savedGame, false);
    QCOMPARE(result.map.newerFormat, true);
    QCOMPARE(result.map.mapSize, 120);
    QCOMPARE(result.map.climate, 1);
    QCOMPARE(result.map.scenarioVersion, 11);
    QCOMPARE(result.map.resourceVersion, 4);
}

// Every scenario version has its row of sizes and offsets: each draws the map
// of its grids, with its stored graphic grid left aside and the terrain cut to
// 16 bits, and gives the facts from the places of its version.
void TestMinimapJob::newerScenarioVersions_data()
{
    QTest::addColumn<int>("version");
    // The rows follow newestScenarioVersion, so raising it adds a row by itself, and
    // newerScenario() then has to be able to build that version.
    for (int version = 1; version <= newestScenarioVersion; ++version)
        QTest::addRow("version %d", version) << version;
}

void TestMinimapJob::newerScenarioVersions()
{
    QFETCH(int, version);
    TestMap map = figureMap();
    map.mapSize = 60;
    map.climate = 2;
    JobOptions options;
    options.readFacts = true;
    const MinimapResult result = runJob(newerScenario(map, version), options);
    QVERIFY2(result.image, result.failureReason.c_str());
    TestMap expected = map;
    // The expected map takes its graphic ids from the terrain, cell by cell, because the job
    // ignores the stored ones in this format. The terrain and the other grids stay as they were.
    for (int i = 0; i < cells; ++i)
        expected.graphic[size_t(i)] = scenarioGraphicClass(map.terrain[size_t(i)]);
    QCOMPARE(imageDifference(*result.image, *drawDirectly(expected, false)), QString());
    // The stored ids would draw otherwise: the test tells the two apart.
    QVERIFY(!imageDifference(*result.image, *drawDirectly(map, false)).isEmpty());
    QCOMPARE(result.map.mapSize, 60);
    QCOMPARE(result.map.climate, 2);
    QCOMPARE(result.map.newerFormat, true);
    QCOMPARE(result.map.scenarioVersion, version);
    // Scenario files carry a resource version from version 8 on; below that the job reports -1,
    // which stands for none.
    QCOMPARE(result.map.resourceVersion, version > 7 ? 4 : -1);

    const FileFacts &facts = result.facts;
    QCOMPARE(QString::fromStdString(facts.error), QString());
    QVERIFY(facts.hasScenario);
    const ScenarioFacts &scenario = facts.scenario;
    const TestFacts &stored = map.facts;
    QCOMPARE(QByteArray::fromStdString(scenario.briefDescription), stored.briefDescription);
    QCOMPARE(scenario.startYear, stored.startYear);
    QCOMPARE(scenario.initialFunds, stored.initialFunds);
    QCOMPARE(scenario.romeSuppliesWheat, true);
    QCOMPARE(scenario.rank, stored.rank);
    QCOMPARE(scenario.requests, std::optional<int>(stored.requests));
    // From version 16 the invasions lie in a piece that is not read.
    QCOMPARE(scenario.invasions,
             version < 16 ? std::optional<int>(stored.invasions) : std::optional<int>());
    const WinCriteria &goals = scenario.winCriteria;
    QCOMPARE(goals.culture, std::optional<qint32>(30));
    QCOMPARE(goals.prosperity, std::optional<qint32>(40));
    QCOMPARE(goals.peace, std::optional<qint32>());
    QCOMPARE(goals.favour, std::optional<qint32>(60));
    QCOMPARE(goals.population, std::optional<qint32>(5000));
    QCOMPARE(goals.timeLimitYears, std::optional<qint32>());
    QCOMPARE(goals.survivalYears, std::optional<qint32>(7));
}

// A newer scenario cut at each of its pieces, or with a damaged requests piece:
// the picture fails with the piece it ends in, the facts with their own reason.
void TestMinimapJob::newerScenarioDamaged_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");      // of the picture; empty: drawn
    QTest::addColumn<QString>("factsReason"); // empty: all facts read

    const QString damaged =
        QStringLiteral("a damaged scenario in the newer format of the open Caesar 3 engines (");
    const QByteArray whole = newerScenario(TestMap::patterned(), 11);
    // The offsets add up from the front: 8 bytes of letters, 4 of scenario version and 4 of
    // resource version make 16. Then come 52488 bytes for a 16-bit grid and 26244 for an 8-bit
    // one, and the last 16 bytes end at 209984.
    const struct
    {
        const char *piece;
        int end; // the offset the piece ends at in a version 11 file
    } pieces[] = {{"resource version", 16},   {"graphic grid", 16 + 52488},
                  {"footprint grid", 78748},  {"terrain grid", 131236},
                  {"bitfields grid", 157480}, {"variant grid", 183724},
                  {"elevation grid", 209968}, {"random seed and camera", 209984}};
    for (const auto &piece : pieces)
        QTest::addRow("cut inside the %s", piece.piece)
            << whole.left(piece.end - 1)
            << damaged + QLatin1String(piece.piece) + QStringLiteral(": the file ends early)")
            << QString();
    // The scenario block starts at 209984, and 234 bytes of it are too few to hold the whole map
    // size.
    QTest::newRow("cut before the map size")
        << whole.left(209984 + 232 + 2)
        << damaged + QStringLiteral("map size: the file ends early)") << QString();
    // These 1497 bytes of the block end with the climate, so the picture is complete, while the
    // facts need the block's full 1562 bytes.
    QTest::newRow("cut after the climate byte")
        << whole.left(209984 + 1497) << QString()
        << QStringLiteral("scenario block: the file ends early");
    // The offset right behind the scenario block, where the requests begin: a 32-bit size, a
    // 32-bit compressed length and then the contents. The rows below keep the file up to here and
    // write their own piece.
    const int piece = 209984 + 1562;
    QTest::newRow("cut after the block")
        << whole.left(piece) << QString() << QStringLiteral("requests: the file ends early");
    QTest::newRow("requests cut") << whole.left(piece + 100) << QString()
                                  << QStringLiteral("requests: the file ends early");
    // A size of 0 means that there are no requests, which is a complete answer: the facts are read
    // without an error.
    QTest::newRow("no requests piece") << whole.left(piece) + int32(0) << QString() << QString();
    // The contents open with four 32-bit numbers, so 8 bytes cannot even hold that header of 16.
    QTest::newRow("requests piece of 8 bytes")
        << whole.left(piece) + int32(8) + int32(plainChunkLength) + QByteArray(8, '\0') << QString()
        << QStringLiteral("requests: a piece of 8 bytes");
    QTest::newRow("requests piece of -4 bytes") << whole.left(piece) + int32(-4) << QString()
                                                << QStringLiteral("requests: a piece of -4 bytes");
    // This is 67108864 + 1 bytes. The file ends right after the number, so the reason shows that
    // the size is refused before anything is read for it.
    QTest::newRow("requests piece over 64 MiB")
        << whole.left(piece) + int32(64 * 1024 * 1024 + 1) << QString()
        << QStringLiteral("requests: a piece of 67108865 bytes");
    // After the 16 bytes of the header 20 are left of the 36, and 3 entries of 7 bytes would take
    // 21.
    QTest::newRow("requests entries past the piece")
        << whole.left(piece) + int32(36) + int32(plainChunkLength) + int32(36) + int32(11) +
               int32(3) + int32(7) + QByteArray(20, '\0')
        << QString() << QStringLiteral("requests: 3 entries of 7 bytes do not fit in 36 bytes");
    // Four entries of 5 bytes come to exactly the 20 bytes left, so it is the length of an entry
    // that is turned down here, in the same words.
    QTest::newRow("requests entries of 5 bytes")
        << whole.left(piece) + int32(36) + int32(plainChunkLength) + int32(36) + int32(11) +
               int32(4) + int32(5) + QByteArray(20, '\0')
        << QString() << QStringLiteral("requests: 4 entries of 5 bytes do not fit in 36 bytes");
    // The mark for plain storage is a negative number too, so negative lengths other than that
    // mark have to be refused by themselves.
    QTest::newRow("requests with a negative compressed length")
        << whole.left(piece) + int32(36) + int32(-2) << QString()
        << QStringLiteral("requests: a compressed length of -2 bytes");
    // A zlib stream of one stored block holding the piece's contents: 36 bytes,
    // a header and one entry with a resource.
    QByteArray contents = int32(36) + int32(11) + int32(1) + int32(20) + QByteArray(20, '\0');
    // The header fills bytes 0 to 15, so this is the third byte of the single 20-byte entry.
    contents[16 + 2] = 7;
    // Builds the stream by hand, so that its check value can be spoiled at will: adlerChange flips
    // bits of the finished Adler-32, and 0 leaves it correct. A stored block has a 16-bit length,
    // so the input may have 65535 bytes at most.
    auto zlibStored = [](const QByteArray &bytes, quint32 adlerChange) {
        // Adler-32 starts with a at 1 and b at 0 and keeps both below 65521; b becomes the upper
        // half of the value and a the lower.
        quint32 a = 1, b = 0;
        for (const char byte : bytes) {
            a = (a + quint8(byte)) % 65521;
            b = (b + a) % 65521;
        }
        const quint32 adler = (b << 16 | a) ^ adlerChange;
        const quint16 length = quint16(bytes.size());
        // The bytes 78 01 are the zlib header, and the third, 01, marks a last block that is
        // stored without compression.
        QByteArray stream = QByteArray::fromHex("780101");
        // The block gives its length and then the same length with its bits inverted, low byte
        // first: 36 bytes are written as 24 00 DB FF.
        stream += char(length & 0xFF);
        stream += char(length >> 8);
        stream += char(~length & 0xFF);
        stream += char((~length >> 8) & 0xFF);
        stream += bytes;
        // Unlike the block's length, the check value is stored with its highest byte first, hence
        // the shifts from 24 down to 0.
        for (int shift = 24; shift >= 0; shift -= 8)
            stream += char(adler >> shift & 0xFF);
        return stream;
    };
    // The size announced for the decoded contents is passed apart from the stream, so a row can
    // make the two disagree.
    auto compressed = [&](qint32 size, const QByteArray &stream) {
        return whole.left(piece) + int32(size) + int32(qint32(stream.size())) + stream;
    };
    QTest::newRow("requests in a zlib stream")
        << compressed(36, zlibStored(contents, 0)) << QString() << QString();
    // The two header bytes, taken as one number, must divide by 31. 0x7801 is 30721 = 31 x 991,
    // while 0x1234 is 4660 and leaves 10.
    QTest::newRow("requests stream with a bad header")
        << compressed(36, QByteArray::fromHex("1234") + zlibStored(contents, 0).mid(2)) << QString()
        << QStringLiteral("requests: Damaged zlib header (its check bits are wrong)");
    QTest::newRow("requests stream with a bad Adler-32")
        << compressed(36, zlibStored(contents, 1)) << QString()
        << QStringLiteral("requests: Damaged zlib data (its Adler-32 check value does not match)");
    // The stream holds 36 bytes and the piece announces 40, so it ends 4 bytes short; the next row
    // announces 32, which the same stream overruns.
    QTest::newRow("requests stream ending early")
        << compressed(40, zlibStored(contents, 0)) << QString()
        << QStringLiteral("requests: zlib data ends after 36 of 40 bytes");
    QTest::newRow("requests stream inflating past its piece")
        << compressed(32, zlibStored(contents, 0)) << QString()
        << QStringLiteral("requests: zlib data inflates to more than the 32 bytes expected");
}

void TestMinimapJob::newerScenarioDamaged()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    QFETCH(QString, factsReason);
    JobOptions options;
    options.readFacts = true;
    const MinimapResult result = runJob(data, options);
    QCOMPARE(QString::fromStdString(result.failureReason), reason);
    QCOMPARE(bool(result.image), reason.isEmpty());
    // Once the picture fails, the facts are not compared; those rows leave factsReason empty
    // without claiming that the facts were read.
    if (!reason.isEmpty())
        return;
    QCOMPARE(QString::fromStdString(result.facts.error), factsReason);
    // The scenario facts come whole or not at all: a fault in the requests alone withholds the
    // facts from the block before them too.
    QCOMPARE(result.facts.hasScenario, factsReason.isEmpty());
}

// Loading and writing PNG files through QImage needs no GUI application, so this test too runs
// without a display.
QTEST_GUILESS_MAIN(TestMinimapJob)
#include "tst_minimapjob.moc"
