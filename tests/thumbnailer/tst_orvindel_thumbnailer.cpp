// orvindel-thumbnailer end to end: the built program on the demo files, the
// players' real files and damaged ones, as a file manager's thumbnail service
// runs it: SIZE INPUT OUTPUT.

#include "cli/thumbnailer/thumbnailimage.h"
#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"
#include "realdata.h"
#include "render/indexedimage.h"
#include "testfiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

const QString program = QStringLiteral(ORVINDEL_BINARY_DIR "/orvindel-thumbnailer");
const QString demoSave = QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/demo.sav");
const QString demoScenario = QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/demo.map");

struct Outcome
{
    int exitCode = -1;
    QByteArray err;
    qint64 milliseconds = 0;
};

Outcome run(const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.err = process.readAllStandardError();
    outcome.milliseconds = clock.elapsed();
    return outcome;
}

// Whether pixel (x, y) of a 2N x 2N minimap belongs to a tile: row y (up to
// 2N - 2) is a band of tiles centred on the minimap's middle column line, two
// pixels wide at the top and bottom rows and 2N wide at row N - 1.
bool insideDiamond(int x, int y, int n)
{
    if (y > 2 * n - 2)
        return false;
    const int halfWidth = qMin(y, 2 * n - 2 - y) + 1;    // in pixels, each side
    return qAbs(2 * x + 1 - 2 * n) <= 2 * halfWidth - 1; // distance from the middle
}

} // namespace

class TestOrvindelThumbnailer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsTheDemoFiles_data();
    void drawsTheDemoFiles();
    void showsRealMinimapsUnchangedInsideTheDiamond_data();
    void showsRealMinimapsUnchangedInsideTheDiamond();
    void failsOnWhatIsNoGameFile_data();
    void failsOnWhatIsNoGameFile();
    void writesIntoTheOutputFileThatTheCallerHoldsOpen();
    void failsWhenTheOutputCannotBeWritten();
    void givesUpOnAFileThatNeverEnds();
    void rejectsBadArguments_data();
    void rejectsBadArguments();

private:
    QTemporaryDir dir;
};

void TestOrvindelThumbnailer::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QFile::exists(program));
}

void TestOrvindelThumbnailer::drawsTheDemoFiles_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("size");

    QTest::newRow("saved game, normal flavour") << demoSave << 128;
    QTest::newRow("saved game, large flavour") << demoSave << 256;
    QTest::newRow("scenario, normal flavour") << demoScenario << 128;
    QTest::newRow("scenario, xx-large flavour") << demoScenario << 1024;
}

// The thumbnail is the job's minimap under the thumbnail rules, as a PNG with
// an alpha channel.
void TestOrvindelThumbnailer::drawsTheDemoFiles()
{
    QFETCH(QString, input);
    QFETCH(int, size);
    const QString output = dir.filePath(QStringLiteral("demo-%1.png").arg(size));
    const Outcome outcome = run({QString::number(size), input, output});
    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
    QVERIFY(outcome.err.isEmpty());

    GameFileReader reader(input);
    const std::unique_ptr<IndexedImage> minimap = createMinimap(reader).image;
    QVERIFY(minimap);
    const QImage expected = thumbnailImage(*minimap, size);
    QVERIFY(readFile(output).startsWith("\x89PNG"));
    const QImage written(output, "png");
    QVERIFY(written.hasAlphaChannel());
    QVERIFY(written.width() <= size && written.height() <= size);
    QCOMPARE(written.convertToFormat(QImage::Format_ARGB32), expected);
}

void TestOrvindelThumbnailer::showsRealMinimapsUnchangedInsideTheDiamond_data()
{
    QTest::addColumn<QString>("name");
    if (!haveRealData())
        QSKIP(realDataMissing());
    for (const QString &name : realFiles(QStringLiteral("*.map")) + realFiles("*.sav"))
        QTest::newRow(qPrintable(name)) << name;
}

// At the minimap's own size nothing is scaled, so every pixel can be held against
// the expected minimap: the same colour inside the diamond, transparent outside.
// curses.sav has black figure pixels inside the diamond; they stay opaque black.
void TestOrvindelThumbnailer::showsRealMinimapsUnchangedInsideTheDiamond()
{
    QFETCH(QString, name);
    const QImage expected(realDataDir() + "/expected/" + name + ".png");
    QVERIFY(!expected.isNull());
    const int n = expected.width() / 2;
    const QString output = dir.filePath(name + ".png");
    const Outcome outcome =
        run({QString::number(expected.width()), realDataDir() + '/' + name, output});
    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());

    const QImage written = QImage(output).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(written.size(), expected.size());
    int blackInside = 0;
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x) {
            const QRgb pixel = written.pixel(x, y);
            if (!insideDiamond(x, y, n)) {
                QCOMPARE(qAlpha(pixel), 0);
                continue;
            }
            QCOMPARE(pixel, expected.pixel(x, y) | 0xff000000);
            if (pixel == qRgb(0, 0, 0))
                ++blackInside;
        }
    if (name == QLatin1String("curses.sav"))
        QVERIFY2(blackInside > 0, "curses.sav shows black figures inside the diamond");
}

void TestOrvindelThumbnailer::failsOnWhatIsNoGameFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("reason");

    const QByteArray scenario = readFile(demoScenario);
    const QByteArray save = readFile(demoSave);
    QCOMPARE(scenario.size(), 211692);

    QTest::newRow("text named .map")
        << "notes.map" << QByteArray("A map of the river crossing, drawn by hand.\n")
        << QByteArray();
    QTest::newRow("scenario with bytes after its end")
        << "longer.map" << scenario + QByteArray(100, '\0') << QByteArray("211792 bytes");
    QTest::newRow("scenario cut short") << "short.map" << scenario.left(150000) << QByteArray();
    QTest::newRow("saved game cut short")
        << "short.sav" << save.left(save.size() / 2) << QByteArray();
    QTest::newRow("saved game with damaged chunk")
        << "damaged.sav" << save.left(12) + QByteArray(64, '\xff') + save.mid(76) << QByteArray();
    QTest::newRow("empty file") << "empty.sav" << QByteArray() << QByteArray();
    QTest::newRow("zeros of a scenario's size: no tiles")
        << "zeros.map" << QByteArray(211692, '\0') << QByteArray("no tiles");
}

// No thumbnail and a failure exit, with one line that names the file, so that
// the file manager falls back to the type's icon; the output is never created.
void TestOrvindelThumbnailer::failsOnWhatIsNoGameFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, reason);
    const QString input = dir.filePath(name);
    QVERIFY(writeFile(input, bytes));
    const QString output = dir.filePath(name + ".png");
    const Outcome outcome = run({"128", input, output});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.err.startsWith("orvindel-thumbnailer: " + input.toLocal8Bit() + ": "),
             outcome.err.constData());
    QVERIFY2(outcome.err.contains(reason), outcome.err.constData());
    QCOMPARE(outcome.err.count('\n'), 1);
    QVERIFY(!QFile::exists(output));
}

// A thumbnail service creates the output file, runs the thumbnailer and reads the
// PNG through the file it still holds open; so the PNG must land in that file,
// not in a new one renamed over its name.
void TestOrvindelThumbnailer::writesIntoTheOutputFileThatTheCallerHoldsOpen()
{
    QFile held(dir.filePath(QStringLiteral("held.png")));
    QVERIFY(held.open(QIODevice::ReadWrite));
    const Outcome outcome = run({"128", demoSave, held.fileName()});
    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
    QVERIFY(held.seek(0));
    QImage image;
    QVERIFY(image.loadFromData(held.readAll(), "png"));
    QCOMPARE(image.size(), QSize(128, 128));
}

void TestOrvindelThumbnailer::failsWhenTheOutputCannotBeWritten()
{
    const QString output = dir.filePath(QStringLiteral("no such folder/thumb.png"));
    const Outcome outcome = run({"128", demoSave, output});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.err.contains("cannot write"), outcome.err.constData());
    QVERIFY(!QFile::exists(output));
}

// A pipe that nobody writes blocks the read for ever; the thumbnailer gives up
// at its time limit with a failure exit instead of holding the service.
void TestOrvindelThumbnailer::givesUpOnAFileThatNeverEnds()
{
    const QString fifo = dir.filePath(QStringLiteral("stalled.sav"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString output = dir.filePath(QStringLiteral("stalled.png"));
    const Outcome outcome = run({"--time-limit", "1", "128", fifo, output});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.err.contains("gave up after 1 seconds"), outcome.err.constData());
    QVERIFY2(outcome.milliseconds < 10000, QByteArray::number(outcome.milliseconds));
    QVERIFY(!QFile::exists(output));
}

void TestOrvindelThumbnailer::rejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString out = QStringLiteral("unused.png");

    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no output") << QStringList{"128", demoSave};
    QTest::newRow("one too many") << QStringList{"128", demoSave, out, out};
    QTest::newRow("size zero") << QStringList{"0", demoSave, out};
    QTest::newRow("size not a number") << QStringList{"large", demoSave, out};
    QTest::newRow("size too large") << QStringList{"4097", demoSave, out};
    QTest::newRow("time limit zero") << QStringList{"--time-limit", "0", "128", demoSave, out};
}

void TestOrvindelThumbnailer::rejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    const Outcome outcome = run(arguments);
    QCOMPARE(outcome.exitCode, 2);
    QVERIFY(outcome.err.startsWith("orvindel-thumbnailer: "));
    QVERIFY(!QFile::exists(QStringLiteral("unused.png")));
}

QTEST_GUILESS_MAIN(TestOrvindelThumbnailer)
#include "tst_orvindel_thumbnailer.moc"
