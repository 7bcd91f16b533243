// The demo files in examples/: they are exactly what orvindel-demogen writes, and
// between them they show every tile colour rule and every drawn figure colour.

#include "gamefile/gamefilereader.h"
#include "render/indexedimage.h"
#include "render/minimappalette.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QString examplePath(const QString &name)
{
    return QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/") + name;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The grids, size, climate and figures of one demo file, read with the program's
// own reader step by step.
struct DemoMap
{
    std::unique_ptr<ShortGrid> graphic, terrain;
    std::unique_ptr<ByteGrid> footprint, variant;
    std::unique_ptr<FigurePosition[]> figures; // null for a scenario
    qint32 mapSize = 0;
    quint8 climate = 0;
    bool ok = false;
};

DemoMap readDemo(const QString &path)
{
    DemoMap map;
    GameFileReader reader(path);
    reader.readInt32();
    const bool savedGame = reader.readInt32() != 0;
    if (savedGame) {
        map.graphic.reset(reader.readCompressedShortGrid());
        map.footprint.reset(reader.readCompressedByteGrid());
        reader.skipCompressedChunk();
        map.terrain.reset(reader.readCompressedShortGrid());
        map.variant.reset(reader.readSavedVariantGrid());
        map.figures.reset(reader.readFigureList());
        reader.readSavedMapInfo(map.mapSize, map.climate);
    } else {
        reader.skip(-8);
        map.graphic.reset(reader.readRawShortGrid());
        map.footprint.reset(reader.readRawByteGrid());
        map.terrain.reset(reader.readRawShortGrid());
        reader.skip(26244);
        map.variant.reset(reader.readRawByteGrid());
        reader.skip(210356 - 183708);
        map.mapSize = reader.readInt32();
        reader.skip(211672 - 210360);
        map.climate = reader.readByte();
    }
    map.ok = reader.ok;
    return map;
}

// Names every case of the tile colour rules that the tile falls into: the branch
// of the decision, the palette columns its pixels take and, for the terrain lines
// that test two flags, which of the flags is set.
QStringList ruleCases(quint16 t, quint16 g, quint8 f, quint8 r, quint8 d, quint8 v)
{
    const QString n = QString::number(v & 3);
    if ((t & 8) && g != 3177) {
        if (g >= 2560 && g <= 2822) {
            if (f == 64)
                return {"row 14, F = 64"};
            return {QStringLiteral("row 14 left %1").arg((f & 7) && (d & 63) >= f ? 0 : 2),
                    QStringLiteral("row 14 right %1").arg(f >= 8 && r == (f & 63) + 1 ? 1 : 3)};
        }
        if (g == 2863)
            return {QStringLiteral("row 13 left %1").arg((f & 7) == 0 || f >= 16 ? 1 : 0),
                    QStringLiteral("row 13 right %1").arg(f < 8 || (f & 7) == 2 ? 1 : 0)};
        if (f == 64)
            return {"row 15, F = 64"};
        return {QStringLiteral("row 15 left %1").arg((f & 7) && d == (f & 63) + 8 ? 2 : 0),
                QStringLiteral("row 15 right %1").arg(f >= 8 && r == (f & 63) + 1 ? 3 : 1)};
    }
    QStringList cases;
    if (t & 8)
        cases << "graphic 3177 with flag 8";
    if (!(t & 64) && g >= 668 && g <= 695)
        return cases << "graphics 668 to 695";
    if (t == 5)
        return cases << "terrain exactly 5";
    const auto pair = [&](int first, int second, const char *line) {
        if (t & first)
            cases << QStringLiteral("flag %1").arg(first);
        if (t & second)
            cases << QStringLiteral("flag %1").arg(second);
        cases << QStringLiteral("%1 variant %2").arg(line, n);
        return cases;
    };
    if (t & (1 | 16))
        return pair(1, 16, "trees");
    if (t & (2 | 512))
        return pair(2, 512, "rocks");
    if (t & 4)
        return pair(4, 4, "water");
    if (t & 64)
        return cases << "flag 64";
    if (t & 2048)
        return pair(2048, 2048, "meadow");
    if (t & 16384)
        return cases << "flag 16384";
    return cases << QStringLiteral("default variant %1").arg(v & 7);
}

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
    for (int c = 0; c < 4; ++c)
        for (const char *line : {"trees", "rocks", "water", "meadow"})
            all << QStringLiteral("%1 variant %2").arg(line).arg(c);
    for (int c = 0; c < 8; ++c)
        all << QStringLiteral("default variant %1").arg(c);
    return all;
}

bool isDrawnType(quint16 type)
{
    return type == 69 || type == 11 || type == 12 || type == 13 || type == 49 || type == 57 ||
           type == 45 || type == 47;
}

} // namespace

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
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess generator;
    generator.start(QStringLiteral(ORVINDEL_DEMOGEN), {out.path()});
    QVERIFY(generator.waitForFinished(60000));
    QCOMPARE(generator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(generator.exitCode(), 0);
    for (const QString &name :
         {QStringLiteral("demo.map"), QStringLiteral("demo.sav"),
          QStringLiteral("growing-city-1.sav"), QStringLiteral("growing-city-2.sav"),
          QStringLiteral("growing-city-3.sav"), QStringLiteral("growing-city-4.sav")}) {
        const QByteArray committed = contents(examplePath(name));
        const QByteArray generated = contents(out.filePath(name));
        QVERIFY2(!committed.isEmpty(), qPrintable(name));
        QVERIFY2(committed == generated,
                 qPrintable(name + " differs from what orvindel-demogen writes now; "
                                   "regenerate examples/ (see tools/README.md)"));
    }
}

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
    QVERIFY(!generator.readAllStandardError().isEmpty());
}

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
    QCOMPARE(map.mapSize, mapSize);
    QCOMPARE(int(map.climate), climate);

    QSet<QString> seen;
    const int s = (162 - mapSize) / 2;
    for (int y = s; y < s + mapSize; ++y)
        for (int x = s; x < s + mapSize; ++x)
            for (const QString &c : ruleCases(map.terrain->at(x, y), map.graphic->at(x, y),
                                              map.footprint->at(x, y), map.footprint->at(x + 1, y),
                                              map.footprint->at(x, y + 1), map.variant->at(x, y)))
                seen.insert(c);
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
    QVERIFY(map.figures);
    const int s = (162 - map.mapSize) / 2;
    QSet<quint16> drawn, undrawn;
    for (int i = 0; i < 1000; ++i) {
        const FigurePosition &f = map.figures[i];
        if (f.type == 0)
            continue;
        (isDrawnType(f.type) ? drawn : undrawn).insert(f.type);
        QVERIFY2(f.x < map.mapSize && f.y < map.mapSize, qPrintable(QString::number(i)));
        // Boats (type 25) sail; everyone else stands on land or a bridge.
        const quint16 terrain = map.terrain->at(f.x + s, f.y + s);
        const bool onWater = (terrain & 4) && !(terrain & 8);
        QVERIFY2(onWater == (f.type == 25),
                 qPrintable(QStringLiteral("figure %1 of type %2 at (%3, %4)")
                                .arg(i)
                                .arg(f.type)
                                .arg(f.x)
                                .arg(f.y)));
    }
    QCOMPARE(drawn, (QSet<quint16>{69, 11, 12, 13, 49, 57, 45, 47}));
    QVERIFY(undrawn.size() >= 3);
}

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
    GameFileReader reader(examplePath(file));
    const std::unique_ptr<IndexedImage> image(reader.createMinimap());
    QVERIFY2(image, qPrintable(reader.failureReason()));
    const QList<QRgb> table = image->colorTable();

    const MinimapPalette palette(climate);
    QList<QPoint> cells = {{0, 0}, {0, 11}, {1, 11}, {0, 12}, {1, 12}, {0, 13}, {1, 13}};
    for (int column = 0; column < 8; ++column)
        cells << QPoint(column, 1) << QPoint(column, 2);
    for (int row = 3; row <= (figures ? 16 : 15); ++row)
        for (int column = 0; column < 4; ++column)
            if (row < 11 || row > 13)
                cells << QPoint(column, row);
    for (const QPoint &cell : cells) {
        const QRgb colour = palette.colour(cell.y(), cell.x()) | 0xff000000u;
        QVERIFY2(table.contains(colour),
                 qPrintable(QStringLiteral("colour %1 of row %2, column %3 missing")
                                .arg(colour & 0xffffff, 6, 16, QLatin1Char('0'))
                                .arg(cell.y())
                                .arg(cell.x())));
    }
}

QTEST_GUILESS_MAIN(TestDemoFiles)
#include "tst_demofiles.moc"
