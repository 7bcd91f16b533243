// The demo files in examples/: they hold what orvindel-demogen writes, and
// between them they show every tile colour rule and every drawn figure colour.

#include "bytes.h"
#include "explode/bytesource.h"
#include "explode/exploder.h"
#include "files/heldgamefile.h"
#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"
#include "render/indexedimage.h"
#include "render/minimappalette.h"
#include "render/minimaprenderer.h"
#include "render/tilecolours.h"
#include "testfiles.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// The grids, size, climate and figures of one demo file, read with the program's
// own reader.
struct DemoMap
{
    // Its savedGame flag is filled in by readDemo before the rest, and figures may be null, so a
    // test checks that pointer before it indexes the figures.
    MapLayout layout;
    // The reader's own verdict, copied once the reading is over. It starts as false, and a test
    // checks it before trusting anything in layout.
    bool ok = false;
};

// Hands back the map even when the reading failed, so the caller has to look at ok first.
DemoMap readDemo(const QString &path)
{
    DemoMap map;
    HeldGameFile reader(path);
    // The kind has to be known first: readLayout is given a layout whose savedGame is already set.
    map.layout.savedGame = reader.readKind();
    reader.readLayout(map.layout);
    map.ok = reader.ok;
    return map;
}

// What a stream decodes to, or nothing when it does not decode.
std::optional<QByteArray> decoded(const QByteArray &stream)
{
    // The source takes unsigned bytes while QByteArray holds char, hence the cast. The stream
    // outlives the source, since the caller holds it for the whole call.
    MemoryByteSource source(reinterpret_cast<const unsigned char *>(stream.constData()),
                            stream.size());
    Exploder exploder(&source, int(stream.size()), false);
    QByteArray out;
    unsigned char block[4096];
    int n = 0;
    // Collects the output in blocks of up to 4096 bytes until a read gives nothing more. A zero or
    // negative count ends the loop, so the count passed to append is positive.
    while ((n = exploder.read(block, int(sizeof block))) > 0)
        out.append(reinterpret_cast<const char *>(block), n);
    // The error is asked for only after the loop and this call, so a stream that breaks partway
    // counts as not decodable instead of passing with the bytes it gave until then.
    exploder.skipToEnd();
    if (exploder.hasError())
        return std::nullopt;
    return out;
}

// Two pieces of a saved game hold the same: the same bytes, or, where both are
// compressed streams, the same decoded bytes (a compressor may pack the same
// data differently). Returns the difference, or an empty text.
QString differenceIn(const QString &what, const QByteArray &a, const QByteArray &b, bool stream)
{
    // Identical bytes settle the matter without decoding anything, whatever the stream flag says.
    if (a == b)
        return QString();
    if (stream) {
        // Both sides must decode before they are compared. Two empty optionals are equal in C++,
        // so without the test of da and db two different broken streams would count as the same.
        const std::optional<QByteArray> da = decoded(a), db = decoded(b);
        if (da && db && *da == *db)
            return QString();
    }
    return what + QStringLiteral(" differs");
}

// The first difference between two demo saved games, item by item. The growing
// city's saves hold every item of a real save and its trailing bytes; the demo
// saved game ends with one chunk after the climate byte.
QString savedGameDifference(const QByteArray &committed, const QByteArray &generated)
{
    // These tell whether the items of each file were found complete. The growing city's saves take
    // that path, while demo.sav stops inside item 41.
    bool wholeA = false, wholeB = false;
    const std::vector<SavedGameItemSpan> a = savedGameItemSpans(bytesOf(committed), &wholeA);
    const std::vector<SavedGameItemSpan> b = savedGameItemSpans(bytesOf(generated), &wholeB);
    // Item numbers count from 1 and the vectors from 0, so the scenario block, item 41, is found
    // at index 40.
    const int blockItem = 41;
    // One file with all its items and one without cannot be compared by either path below.
    if (wholeA != wholeB)
        return QStringLiteral("the number of items differs");
    // Guards the indexing further down: both lists need at least 41 entries before index 40 may be
    // used.
    if (a.size() < std::size_t(blockItem) || b.size() < std::size_t(blockItem))
        return QStringLiteral("a saved game ends before its scenario block");
    // A complete save is compared through its last item. Otherwise the loop covers the 40 items
    // before the scenario block, which is then handled apart because it is not followed by the
    // usual items.
    const int compared = wholeA ? savedGameItemCount : blockItem - 1;
    for (int i = 0; i < compared; ++i) {
        // Checked first because the comparison below takes the compressed flag from the first file
        // alone and applies it to both pieces.
        if (a[i].compressed != b[i].compressed)
            return QStringLiteral("item %1 is stored differently").arg(a[i].number);
        // Each piece is cut out with its own file's offset and length. A chunk that packs to
        // another size moves everything behind it, so the same item may start at different places
        // in the two files.
        const QString difference = differenceIn(
            QStringLiteral("item %1").arg(a[i].number), committed.mid(a[i].offset, a[i].length),
            generated.mid(b[i].offset, b[i].length), a[i].compressed);
        if (!difference.isEmpty())
            return difference;
    }
    // What follows the last item is not a stream, so it has to match byte for byte.
    if (wholeA)
        return differenceIn(QStringLiteral("the trailing bytes"),
                            committed.mid(a.back().offset + a.back().length),
                            generated.mid(b.back().offset + b.back().length), false);
    // The block up to the climate byte, then a length field and its stream.
    const int kept = ScenarioBlock::climate.offset + 1;
    // Where the climate byte has just been passed. The two positions may differ, since the
    // compressed items before the block may differ in size.
    const qint64 restA = a[blockItem - 1].offset + kept, restB = b[blockItem - 1].offset + kept;
    const QString block = differenceIn(QStringLiteral("the scenario block"),
                                       committed.mid(a[blockItem - 1].offset, kept),
                                       generated.mid(b[blockItem - 1].offset, kept), false);
    if (!block.isEmpty())
        return block;
    // Skips the four bytes of the length field without comparing them: the packed length may
    // differ between two streams that decode to the same data.
    return differenceIn(QStringLiteral("the chunk after the climate byte"),
                        committed.mid(restA + 4), generated.mid(restB + 4), true);
}

// Names every case of the tile colour rules that the tile falls into, as the
// program's own decision gives it: the rule and the palette columns of its
// pixels and, for the rules that test two flags, which of the flags is set.
QStringList ruleCases(quint16 t, quint16 g, quint8 f, quint8 r, quint8 d, quint8 v)
{
    // r and d are the footprint bytes of the right and the lower neighbour, as everyTileRuleShows
    // passes them. The decision itself is left to the program's tileCells, so this function only
    // names its outcome.
    const TileCells tile = tileCells(t, g, f, r, d, v);
    const int left = tile.left.column, right = tile.right.column;
    QStringList cases;
    // Adds one case for each tested flag that is set, so a tree tile with both 1 and 16 counts for
    // both.
    const auto flags = [&](std::initializer_list<int> tested) {
        for (int flag : tested)
            if (t & flag)
                cases << QStringLiteral("flag %1").arg(flag);
    };
    // The variant is read off the left pixel's column: a water tile whose left column is 3 gives
    // "water variant 3".
    const auto variantLine = [&](const char *line) {
        cases << QStringLiteral("%1 variant %2").arg(QLatin1String(line)).arg(left);
    };
    // A building tile drawn like terrain: graphic 3177 under the flag 8.
    if ((t & 8) && tile.rule < TileRule::FixedRow13)
        cases << "graphic 3177 with flag 8";
    switch (tile.rule) {
    case TileRule::OffMap:
        cases << "terrain exactly 5";
        break;
    case TileRule::Trees:
        flags({1, 16});
        variantLine("trees");
        break;
    case TileRule::Rocks:
        flags({2, 512});
        variantLine("rocks");
        break;
    case TileRule::Water:
        flags({4});
        variantLine("water");
        break;
    case TileRule::Road:
        cases << "flag 64";
        break;
    case TileRule::Meadow:
        flags({2048});
        variantLine("meadow");
        break;
    case TileRule::Wall:
        cases << "flag 16384";
        break;
    case TileRule::Ground:
        variantLine("default");
        break;
    case TileRule::FixedRow13:
        cases << "graphics 668 to 695";
        break;
    case TileRule::Row14Single:
        cases << "row 14, F = 64";
        break;
    case TileRule::Row15Single:
        cases << "row 15, F = 64";
        break;
    case TileRule::Row14:
    case TileRule::Row13:
    case TileRule::Row15: {
        // The three rules share this branch because the row in the palette tells them apart. Left
        // and right pixel are recorded as separate cases, so a row 14 tile with columns 0 and 3
        // gives "row 14 left 0" and "row 14 right 3".
        const int row = tile.left.row;
        cases << QStringLiteral("row %1 left %2").arg(row).arg(left)
              << QStringLiteral("row %1 right %2").arg(row).arg(right);
        break;
    }
    }
    return cases;
}

// The list that a demo file must cover, written out by hand instead of derived from the tiles. Its
// texts have to match those of ruleCases letter for letter, because the two are compared as
// strings; a new case must be added in both places.
QStringList allRuleCases()
{
    QStringList all = {"terrain exactly 5",
                       "flag 1",
                       "flag 16",
                       "flag 2",
                       "flag 512",
                       "flag 4",
                       "flag 64",
                       "flag 2048",
                       "flag 16384",
                       "graphics 668 to 695",
                       "graphic 3177 with flag 8",
                       "row 14, F = 64",
                       "row 14 left 0",
                       "row 14 left 2",
                       "row 14 right 1",
                       "row 14 right 3",
                       "row 13 left 0",
                       "row 13 left 1",
                       "row 13 right 0",
                       "row 13 right 1",
                       "row 15, F = 64",
                       "row 15 left 0",
                       "row 15 left 2",
                       "row 15 right 1",
                       "row 15 right 3"};
    // Four columns for each of the four terrain kinds make 16 cases.
    for (int c = 0; c < 4; ++c)
        for (const char *line : {"trees", "rocks", "water", "meadow"})
            all << QStringLiteral("%1 variant %2").arg(line).arg(c);
    // Plain ground has eight variants instead of four. With these the list comes to 25 + 16 + 8 =
    // 49 cases.
    for (int c = 0; c < 8; ++c)
        all << QStringLiteral("default variant %1").arg(c);
    return all;
}

} // namespace

// Qt Test calls the private slots as tests and runs a test once for each row that the slot of the
// same name with _data sets up. The tests look at the committed files from three sides: against a
// fresh run of the generator, through the tile and figure rules, and through the finished minimap.
class TestDemoFiles : public QObject
{
    Q_OBJECT

private slots:
    void generatorReproducesExamples();
    void generatorRejectsBadArguments_data();
    void generatorRejectsBadArguments();
    void everyTileRuleShows_data();
    void everyTileRuleShows();
    void figuresCoverDrawnAndUndrawnTypes();
    void minimapUsesEveryColourOfItsPalette_data();
    void minimapUsesEveryColourOfItsPalette();
};

void TestDemoFiles::generatorReproducesExamples()
{
    // The generator writes here, not into examples/, and the folder goes away with this object
    // when the test ends.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess generator;
    generator.start(QStringLiteral(ORVINDEL_DEMOGEN), {out.path()});
    // Also false when the program could not be started, so a missing generator fails here and not
    // at the exit code.
    QVERIFY(generator.waitForFinished(60000));
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(generator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(generator.exitCode(), 0);
    // The scenario byte for byte; the saved games item by item, their chunks by
    // what they decode to, since another StormLib may compress them differently.
    for (const QString &name :
         {QStringLiteral("demo.map"), QStringLiteral("demo.sav"),
          QStringLiteral("growing-city-1.sav"), QStringLiteral("growing-city-2.sav"),
          QStringLiteral("growing-city-3.sav"), QStringLiteral("growing-city-4.sav")}) {
        const QByteArray committed = readFile(examplePath(name));
        const QByteArray generated = readFile(out.filePath(name));
        // Without this, two empty files would compare as equal and the test would pass on nothing.
        QVERIFY2(!committed.isEmpty(), qPrintable(name));
        // Only the saved games hold compressed chunks, so the scenario gets the strict comparison
        // of whole files.
        const QString difference = name.endsWith(QLatin1String(".sav"))
                                       ? savedGameDifference(committed, generated)
                                   : committed == generated ? QString()
                                                            : QStringLiteral("the bytes differ");
        QVERIFY2(difference.isEmpty(),
                 qPrintable(name + ": " + difference +
                            " from what orvindel-demogen writes now; regenerate examples/ (see "
                            "tools/README.md)"));
    }
}

// Too few arguments, too many, and a folder that does not exist all have to end with the same exit
// code, 2.
void TestDemoFiles::generatorRejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no folder") << QStringList() << 2;
    QTest::newRow("two folders") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << 2;
    QTest::newRow("missing folder") << QStringList{QStringLiteral("/nonexistent/demo")} << 2;
}

void TestDemoFiles::generatorRejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QProcess generator;
    generator.start(QStringLiteral(ORVINDEL_DEMOGEN), arguments);
    QVERIFY(generator.waitForFinished(60000));
    QCOMPARE(generator.exitCode(), exitCode);
    // The exit code alone is not enough: the generator must also say something on its error
    // output.
    QVERIFY(!generator.readAllStandardError().isEmpty());
}

// The two files differ in size and climate, and each has to show the full list of cases on its
// own.
void TestDemoFiles::everyTileRuleShows_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("mapSize");
    QTest::addColumn<int>("climate");
    QTest::newRow("scenario") << QStringLiteral("demo.map") << 100 << 0;
    QTest::newRow("saved game") << QStringLiteral("demo.sav") << 120 << 2;
}

void TestDemoFiles::everyTileRuleShows()
{
    QFETCH(QString, file);
    QFETCH(int, mapSize);
    QFETCH(int, climate);
    const DemoMap map = readDemo(examplePath(file));
    QVERIFY(map.ok);
    QCOMPARE(map.layout.mapSize, mapSize);
    QCOMPARE(int(map.layout.climate), climate);

    QSet<QString> seen;
    // The map sits in the middle of a grid 162 tiles wide. A size of 100 gives s = 31 and tiles 31
    // to 130; a size of 120 gives s = 21 and tiles 21 to 140. The neighbours at x + 1 and y + 1
    // therefore still lie inside the grid.
    const int s = (162 - mapSize) / 2;
    for (int y = s; y < s + mapSize; ++y)
        for (int x = s; x < s + mapSize; ++x)
            for (const QString &c :
                 ruleCases(map.layout.terrain->at(x, y), map.layout.graphic->at(x, y),
                           map.layout.footprint->at(x, y), map.layout.footprint->at(x + 1, y),
                           map.layout.footprint->at(x, y + 1), map.layout.variant->at(x, y)))
                seen.insert(c);
    // Gathers the absent cases before failing, so that one run names them all.
    QStringList missing;
    for (const QString &c : allRuleCases())
        if (!seen.contains(c))
            missing << c;
    QVERIFY2(missing.isEmpty(), qPrintable("not shown: " + missing.join(", ")));
}

void TestDemoFiles::figuresCoverDrawnAndUndrawnTypes()
{
    const DemoMap map = readDemo(examplePath(QStringLiteral("demo.sav")));
    QVERIFY(map.ok);
    QVERIFY(map.layout.figures);
    const int s = (162 - map.layout.mapSize) / 2;
    // Sets of types, not of figures: several figures of one type count once.
    QSet<quint16> drawn, undrawn;
    for (int i = 0; i < 1000; ++i) {
        // Entries of type 0 are skipped, so they need no valid position.
        const FigurePosition &f = map.layout.figures[i];
        if (f.type == 0)
            continue;
        (figureColumn(f.type) >= 0 ? drawn : undrawn).insert(f.type);
        // Figure positions count from the map's corner, not the grid's. The check comes before the
        // terrain lookup, which adds s: on the 120 map, x = 0 becomes grid column 21.
        QVERIFY2(f.x < map.layout.mapSize && f.y < map.layout.mapSize,
                 qPrintable(QString::number(i)));
        // Boats (type 25) sail; everyone else stands on land or a bridge.
        const quint16 terrain = map.layout.terrain->at(f.x + s, f.y + s);
        // Flag 8 on top of flag 4 means that something stands over the water, so a bridge tile
        // does not count as water here.
        const bool onWater = (terrain & 4) && !(terrain & 8);
        QVERIFY2(onWater == (f.type == 25),
                 qPrintable(QStringLiteral("figure %1 of type %2 at (%3, %4)")
                                .arg(i)
                                .arg(f.type)
                                .arg(f.x)
                                .arg(f.y)));
    }
    // The sets must be equal, so a drawn type that is not listed fails just as a missing one does.
    // A change to the types figureColumn accepts may need a change here.
    QCOMPARE(drawn, (QSet<quint16>{69, 11, 12, 13, 49, 57, 45, 47}));
    // Figures without a colour must be present too, so that the demo also exercises leaving them
    // out.
    QVERIFY(undrawn.size() >= 3);
}

// The climate chooses the palette to compare with, and the last column says whether the figures'
// palette row is expected as well.
void TestDemoFiles::minimapUsesEveryColourOfItsPalette_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("climate");
    QTest::addColumn<bool>("figures");
    QTest::newRow("scenario") << QStringLiteral("demo.map") << 0 << false;
    QTest::newRow("saved game") << QStringLiteral("demo.sav") << 2 << true;
}

// Through the whole job: every palette cell that a tile rule (and, for the saved
// game, the figure overlay) can produce ends up in the minimap's colour table.
void TestDemoFiles::minimapUsesEveryColourOfItsPalette()
{
    QFETCH(QString, file);
    QFETCH(int, climate);
    QFETCH(bool, figures);
    HeldGameFile reader(examplePath(file));
    const MinimapResult result = createMinimap(reader);
    // Only borrowed: result owns the image and has to stay alive while the pointer is used.
    const IndexedImage *image = result.image.get();
    QVERIFY2(image, result.failureReason.c_str());
    const QList<uint> table(image->colorTable().begin(), image->colorTable().end());

    const MinimapPalette palette(climate);
    // Points are written as column, then row, so {1, 11} is column 1 of row 11. Rows 0 and 11 to
    // 13 are listed by hand because fewer than four of their columns are expected.
    QList<QPoint> cells = {{0, 0}, {0, 11}, {1, 11}, {0, 12}, {1, 12}, {0, 13}, {1, 13}};
    for (int column = 0; column < 8; ++column)
        cells << QPoint(column, 1) << QPoint(column, 2);
    // Rows 11 to 13 are left out as already listed, and row 16 joins in only with figures. That
    // makes 63 cells for the scenario and 67 for the saved game.
    for (int row = 3; row <= (figures ? 16 : 15); ++row)
        for (int column = 0; column < 4; ++column)
            if (row < 11 || row > 13)
                cells << QPoint(column, row);
    for (const QPoint &cell : cells) {
        // Sets the alpha byte to opaque to match the entries of the colour table. The failure
        // message masks it off again and prints six hex digits.
        const uint colour = palette.colour(cell.y(), cell.x()) | 0xff000000u;
        QVERIFY2(table.contains(colour),
                 qPrintable(QStringLiteral("colour %1 of row %2, column %3 missing")
                                .arg(colour & 0xffffff, 6, 16, QLatin1Char('0'))
                                .arg(cell.y())
                                .arg(cell.x())));
    }
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDemoFiles)
#include "tst_demofiles.moc"
