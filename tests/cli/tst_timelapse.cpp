// orvindel-render --timelapse end to end: the built program on the real saved
// games, the demo city and small files made here, its animations read back by
// ImageMagick and apngdis.

#include "externaltools.h"
#include "files/heldgamefile.h"
#include "gamefile/gamefilereader.h"
#include "gamefilebuilder.h"
#include "job/minimapjob.h"
#include "newersavebuilder.h"
#include "qt/imageview.h"
#include "realdata.h"
#include "render/indexedimage.h"
#include "render/scaledimage.h"
#include "renderprogram.h"
#include "testfiles.h"
#include "testfolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

// The minimap the job draws for the file, at the scale.
QImage minimapOf(const QString &path, int scale)
{
    HeldGameFile reader(path);
    const MinimapResult minimap = createMinimap(reader);
    return minimap.image ? imageCopy(scaledImage(*minimap.image, scale)) : QImage();
}

} // namespace

class TestTimelapse : public QObject
{
    Q_OBJECT

    TestFolder dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    Outcome run(const QStringList &arguments) { return runRender(dir.path(), arguments); }

    // Copies a file into the test's folder under a name of its own.
    bool copyIn(const QString &from, const QString &name)
    {
        QDir(dir.path()).mkpath(QFileInfo(path(name)).path());
        return QFile::copy(from, path(name));
    }

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(renderProgram()), qPrintable(renderProgram())); }
    void init() { QVERIFY(dir.make()); }
    void cleanup() { dir.remove(); }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown suffix") << QStringList{"--timelapse", "out.bmp", "a.sav"}
                                        << "writes a .gif or a .png file, not 'out.bmp'";
        QTest::newRow("delay too short")
            << QStringList{"--timelapse", "out.gif", "--delay", "5", "a.sav"}
            << "--delay takes a whole number of milliseconds from 10 to 30000, not '5'";
        QTest::newRow("delay not a number")
            << QStringList{"--timelapse", "out.gif", "--delay", "fast", "a.sav"} << "not 'fast'";
        QTest::newRow("delay alone") << QStringList{"--delay", "100", "a.sav"}
                                     << "--delay, -v, --caption and --city go with --timelapse";
        QTest::newRow("verbose alone") << QStringList{"-v", "a.sav"} << "go with --timelapse";
        QTest::newRow("caption alone")
            << QStringList{"--caption", "date", "a.sav"} << "go with --timelapse";
        QTest::newRow("city alone")
            << QStringList{"--city", "map6", "a.sav"} << "go with --timelapse";
        QTest::newRow("caption of something else")
            << QStringList{"--timelapse", "out.gif", "--caption", "time", "a.sav"}
            << "--caption takes 'date', not 'time'";
        QTest::newRow("city without a name")
            << QStringList{"--timelapse", "out.gif", "--city", "", "a.sav"}
            << "--city needs the name of a city";
        QTest::newRow("with -o") << QStringList{"--timelapse", "out.gif", "-o", "x.png", "a.sav"}
                                 << "takes none of -o, --info, --describe, --gallery";
        QTest::newRow("with --gallery")
            << QStringList{"--timelapse", "out.gif", "--gallery", "pages", "a.sav"}
            << "takes none of -o";
        QTest::newRow("no saves") << QStringList{"--timelapse", "out.gif"} << "no game file given";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.err.contains(message.toUtf8()), outcome.err.constData());
        QVERIFY(!QFile::exists(path("out.gif")));
    }

    // With fewer than two frames nothing is written, an existing file of the
    // name stays as it was, and every input is named with its reason.
    void fewerThanTwoFramesWritesNothing()
    {
        using namespace GameFileBuilder;
        QVERIFY(writeFile(path("out.gif"), "earlier"));
        QVERIFY(writeFile(path("rome.map"), scenario(TestMap())));
        QVERIFY(writeFile(path("damaged.sav"), QByteArray(100, '\1')));
        const Outcome outcome = run({"--timelapse", "out.gif", "rome.map", "damaged.sav", "gone"});
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(readFile(path("out.gif")), QByteArray("earlier"));
        const QList<QByteArray> lines = outcome.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith("orvindel-render: rome.map: left out: a scenario"), lines[0]);
        QVERIFY2(lines[1].startsWith("orvindel-render: damaged.sav: left out: "), lines[1]);
        QVERIFY2(lines[2].startsWith("orvindel-render: gone: left out: No such file"), lines[2]);
        QVERIFY2(lines[3].startsWith("orvindel-render: out.gif: not written: a timelapse needs "
                                     "two or more"),
                 lines[3]);
    }

    // Names are taken as the exact bytes of the command line, also when they are
    // not UTF-8, for the saves and for the animation; a save can come through a
    // pipe.
    void takesNamesAndPipesAsTheyAre()
    {
        const QByteArray latin1Name = QFile::encodeName(dir.path()) + "/caf\xe9.sav";
        QFile save;
        QVERIFY(save.open(std::fopen(latin1Name.constData(), "wb"), QIODevice::WriteOnly,
                          QFileDevice::AutoCloseHandle));
        QVERIFY(save.write(readFile(examplePath("growing-city-1.sav"))) > 0);
        save.close();
        const Outcome outcome = runToEnd(
            "bash",
            {"-c", "exec \"$0\" -q --timelapse $'\\xe9t\\xe9.gif' $'caf\\xe9.sav' <(cat \"$1\")",
             renderProgram(), examplePath("growing-city-2.sav")},
            dir.path());
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        QCOMPARE(outcome.err, QByteArray());
        QFile animation;
        const QByteArray output = QFile::encodeName(dir.path()) + "/\xe9t\xe9.gif";
        QVERIFY(animation.open(std::fopen(output.constData(), "rb"), QIODevice::ReadOnly,
                               QFileDevice::AutoCloseHandle));
        QCOMPARE(animation.read(6), QByteArray("GIF89a"));
    }

    // The animation may not take the place of one of its own saves.
    void neverOverwritesAGameFile()
    {
        QVERIFY(copyIn(examplePath("growing-city-1.sav"), "city.png"));
        QVERIFY(copyIn(examplePath("growing-city-2.sav"), "later.sav"));
        const QByteArray before = readFile(path("city.png"));
        const Outcome outcome = run({"--timelapse", "./city.png", "city.png", "later.sav"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.contains("would overwrite the game file city.png"),
                 outcome.err.constData());
        QCOMPARE(readFile(path("city.png")), before);
    }

    // The five saves of one city, renamed so that neither the names nor the
    // months give their order (two pairs share a month: the day decides),
    // among saves of seven other cities, the scenarios and a second copy of
    // one save. The GIF has one frame per different picture, in date order,
    // each exactly that save's minimap at scale 2, with its date and file in
    // its comment; everything else is left out with its reason.
    void realSeriesAsGif()
    {
        if (!haveRealData())
            QSKIP(realDataMissing());
        const QString identify = imageMagickIdentify();
        const QString convert = imageMagickConvert();
        if (identify.isEmpty() || convert.isEmpty())
            QSKIP("ImageMagick (identify, convert) is not installed; skipping");
        const QString real = realDataDir() + QLatin1Char('/');
        // In date order: April day 8, May day 6, May day 14, June day 2, June day 6.
        const QStringList series{"e.sav", "c.sav", "b.sav", "d.sav", "a.sav"};
        const QStringList originals{"kknight.sav", "kknight2.sav", "kknight3.sav", "kknight4.sav",
                                    "kknight5.sav"};
        for (int i = 0; i < series.size(); ++i)
            QVERIFY(copyIn(real + originals[i], "saves/" + series[i]));
        QVERIFY(copyIn(real + "kknight2.sav", "saves/c2.sav"));
        QStringList others = realFiles("*.map");
        for (const QString &name : realFiles("*.sav"))
            if (!originals.contains(name))
                others.append(name);
        QCOMPARE(others.size(), 3 + 7);
        for (const QString &name : others)
            QVERIFY(copyIn(real + name, "saves/others/" + name));

        const Outcome outcome = run({"--timelapse", "city.gif", "-v", "saves"});
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        for (const QString &name : others) {
            const QByteArray reason =
                name.endsWith(".map") ? "a scenario" : "a save of another city";
            QVERIFY2(
                outcome.err.contains("saves/others/" + name.toUtf8() + ": left out: " + reason),
                qPrintable(name));
        }
        QVERIFY2(outcome.err.contains("saves/c2.sav: left out: the same picture as saves/c.sav"),
                 outcome.err.constData());
        QVERIFY2(outcome.err.endsWith("\norvindel-render: wrote city.gif: 5 frames of map6, April "
                                      "to June 256 BC\n"),
                 outcome.err.constData());

        const QByteArray listing = runTool(identify, {"-format", "%T|%c\n", path("city.gif")});
        const QStringList dates{"April 256 BC, day 8", "May 256 BC, day 6", "May 256 BC, day 14",
                                "June 256 BC, day 2", "June 256 BC, day 6"};
        QByteArray expected;
        for (int i = 0; i < series.size(); ++i)
            expected += (i + 1 < series.size() ? "50|" : "100|") + dates[i].toUtf8() + ": " +
                        series[i].toUtf8() + '\n';
        QCOMPARE(listing, expected);

        QVERIFY(!runTool(convert, {"city.gif", "-coalesce", "frame-%d.png"}, dir.path()).isNull());
        for (int i = 0; i < series.size(); ++i)
            QVERIFY2(samePicture(QImage(path(QStringLiteral("frame-%1.png").arg(i))),
                                 minimapOf(real + originals[i], 2)),
                     qPrintable(series[i]));
    }

    // A folder of both formats: the walk takes the open engines' newer files
    // beside the game's own saves, and each that gives no frame is named with
    // its reason; the city's saves make the animation. A newer saved game's
    // city goes by its brief description, its scenario name not being placed.
    void mixedFolderOfBothFormats()
    {
        if (!haveNewerFormatFiles())
            QSKIP(newerFormatsMissing());
        for (int i = 1; i <= 3; ++i)
            QVERIFY(copyIn(examplePath(QStringLiteral("growing-city-%1.sav").arg(i)),
                           QStringLiteral("saves/growing-city-%1.sav").arg(i)));
        const QStringList newer = newerFormatFiles("*.mapx") + newerFormatFiles("*.svx");
        QCOMPARE(newer.size(), 3);
        for (const QString &name : newer)
            QVERIFY(copyIn(newerFormatsDir() + '/' + name, "saves/newer/" + name));
        const Outcome outcome = run({"--timelapse", "city.gif", "-v", "saves"});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.contains("saves/newer/Rigomagus.mapx: left out: a scenario, not a "
                                      "saved game: it has no date\n"),
                 outcome.err.constData());
        QVERIFY2(
            outcome.err.contains("saves/newer/Godlike OasisV2.svx: left out: a save of another "
                                 "city (\"Godlike Oasis\", map size 100)"),
            outcome.err.constData());
        QVERIFY2(
            outcome.err.contains("saves/newer/River Frontier - Crusade over the Visochitsa.svx: "
                                 "left out: a save of another city (\"River Frontier - "
                                 "Crusade over the Visochitsa\", map size 120)"),
            outcome.err.constData());
        QVERIFY2(outcome.err.endsWith("\norvindel-render: wrote city.gif: 3 frames of demo, March "
                                      "50 BC to September 46 BC\n"),
                 outcome.err.constData());
    }

    // Newer saved games of one city make a timelapse as the game's own do: in
    // date order, each frame its save's minimap.
    void newerSavesOfOneCity()
    {
        const QString identify = imageMagickIdentify();
        if (identify.isEmpty())
            QSKIP("ImageMagick (identify) is not installed; skipping");
        const int months[] = {7, 2, 4};
        for (int i = 0; i < 3; ++i) {
            NewerSaveBuilder::NewerSave save = NewerSaveBuilder::smallCity(0x9b);
            save.map.facts.month = months[i];
            save.figures[1].x = quint8(3 + 5 * i);
            QVERIFY(writeFile(path(QStringLiteral("city%1.svx").arg(i)),
                              NewerSaveBuilder::newerSavedGame(save)));
        }
        const Outcome outcome =
            run({"--timelapse", "city.gif", "-q", "city0.svx", "city1.svx", "city2.svx"});
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        QCOMPARE(outcome.err, QByteArray());
        const QByteArray listing = runTool(identify, {"-format", "%c\n", path("city.gif")});
        QCOMPARE(listing, QByteArray("March 98 BC, day 3: city1.svx\nMay 98 BC, day 3: city2.svx\n"
                                     "August 98 BC, day 3: city0.svx\n"));
    }

    // The demo city as an APNG, at another delay: every frame exactly its
    // save's minimap, the last held twice as long; demo.sav, whose items end
    // after the map, has no date to read and is left out for it.
    void demoCityAsApng()
    {
        const QString apngdis = findTool({"apngdis"});
        if (apngdis.isEmpty())
            QSKIP("apngdis is not installed; skipping");
        QStringList saves;
        for (int i = 1; i <= 4; ++i)
            saves.append(examplePath(QStringLiteral("growing-city-%1.sav").arg(i)));
        const Outcome outcome = run(QStringList{"--timelapse", "city.PNG", "--delay", "200",
                                                "--scale", "1", examplePath("demo.sav")} +
                                    saves);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.contains("demo.sav: left out: its date cannot be read"),
                 outcome.err.constData());

        QVERIFY(!runTool(apngdis, {"city.PNG", "frame"}, dir.path()).isNull());
        QCOMPARE(QDir(dir.path()).entryList({"frame*.png"}).size(), saves.size());
        for (int i = 0; i < saves.size(); ++i) {
            const QString name = path(QStringLiteral("frame%1").arg(i + 1));
            QVERIFY2(samePicture(QImage(name + ".png"), minimapOf(saves[i], 1)),
                     qPrintable(saves[i]));
            QCOMPARE(readFile(name + ".txt").trimmed(), i + 1 < saves.size()
                                                            ? QByteArray("delay=200/1000")
                                                            : QByteArray("delay=400/1000"));
        }
    }

    // With --caption date each frame is its save's minimap at the scale but
    // for the caption: pixels of one colour, all in the corner left of the
    // diamond, different for each date. The success line names the months.
    void captionShowsTheDate_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("scale");
        QTest::newRow("GIF") << "gif" << 2;
        QTest::newRow("APNG at scale 3") << "png" << 3;
    }
    void captionShowsTheDate()
    {
        QFETCH(QString, suffix);
        QFETCH(int, scale);
        const QString convert = imageMagickConvert();
        if (convert.isEmpty())
            QSKIP("ImageMagick (convert) is not installed; skipping");
        QStringList saves;
        for (int i = 1; i <= 4; ++i)
            saves.append(examplePath(QStringLiteral("growing-city-%1.sav").arg(i)));
        const QString output = "city." + suffix;
        const Outcome outcome = run(QStringList{"--timelapse", output, "--caption", "date",
                                                "--scale", QString::number(scale)} +
                                    saves);
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        QCOMPARE(outcome.err, QByteArray("orvindel-render: wrote " + output.toUtf8() +
                                         ": 4 frames of demo, March 50 BC to March 44 BC\n"));

        const QString apngdis = findTool({"apngdis"});
        if (suffix == "png" && apngdis.isEmpty())
            QSKIP("apngdis is not installed; skipping");
        if (suffix == "png")
            QVERIFY(!runTool(apngdis, {output, "frame-"}, dir.path()).isNull());
        else
            QVERIFY(!runTool(convert, {output, "-coalesce", "frame-%d.png"}, dir.path()).isNull());
        QVector<QImage> captions;
        for (int i = 0; i < saves.size(); ++i) {
            const QImage frame(
                path(QStringLiteral("frame-%1.png").arg(suffix == "png" ? i + 1 : i)));
            const QImage minimap = minimapOf(saves[i], scale);
            QCOMPARE(frame.size(), minimap.size());
            const int mapSize = minimap.width() / (2 * scale);
            QImage caption(frame.size(), QImage::Format_Mono);
            caption.fill(0);
            int differ = 0;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x) {
                    if (frame.pixel(x, y) == minimap.pixel(x, y))
                        continue;
                    QCOMPARE(frame.pixel(x, y), QRgb(0xffffffffu));
                    QVERIFY(x / scale < mapSize - 1 - y / scale);
                    caption.setPixel(x, y, 1);
                    ++differ;
                }
            QVERIFY2(differ > 100, qPrintable(saves[i]));
            for (const QImage &other : captions)
                QVERIFY(other != caption);
            captions.append(caption);
        }
    }

    // --city chooses among mixed cities: the demo city's four saves beside
    // the five of map6, which has more; a city that no save is of is a
    // failure that writes nothing.
    void cityChoosesAmongMixedCities_data()
    {
        QTest::addColumn<QStringList>("city");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("leftOut");
        QTest::addColumn<QByteArray>("lastLine");
        QTest::newRow("the city with the most saves")
            << QStringList{} << 0 << 4
            << QByteArray("orvindel-render: wrote city.gif: 5 frames of map6, April to June "
                          "256 BC");
        QTest::newRow("--city demo")
            << QStringList{"--city", "demo"} << 0 << 5
            << QByteArray("orvindel-render: wrote city.gif: 4 frames of demo, March 50 BC to "
                          "March 44 BC");
        QTest::newRow("--city of no save")
            << QStringList{"--city", "Map6"} << 1 << 9
            << QByteArray("orvindel-render: city.gif: not written: no save among the inputs is "
                          "of the city \"Map6\" that --city names");
    }
    void cityChoosesAmongMixedCities()
    {
        QFETCH(QStringList, city);
        QFETCH(int, exitCode);
        QFETCH(int, leftOut);
        QFETCH(QByteArray, lastLine);
        if (!haveRealData())
            QSKIP(realDataMissing());
        QStringList saves;
        for (const QString &name : realFiles("kknight*.sav"))
            saves.append(realDataDir() + QLatin1Char('/') + name);
        QCOMPARE(saves.size(), 5);
        for (int i = 1; i <= 4; ++i)
            saves.append(examplePath(QStringLiteral("growing-city-%1.sav").arg(i)));
        const Outcome outcome = run(QStringList{"--timelapse", "city.gif"} + city + saves);
        QCOMPARE(outcome.exitCode, exitCode);
        const QList<QByteArray> lines = outcome.err.trimmed().split('\n');
        QCOMPARE(lines.last(), lastLine);
        QCOMPARE(lines.size(), 1 + leftOut);
        QCOMPARE(QFile::exists(path("city.gif")), exitCode == 0);
    }

    // The animation that README shows is the timelapse of the demo city as the
    // program makes it now: four frames, each that save's minimap at scale 2.
    void readmeAnimationIsCurrent()
    {
        const QString apngdis = findTool({"apngdis"});
        if (apngdis.isEmpty())
            QSKIP("apngdis is not installed; skipping");
        QVERIFY(QFile::copy(examplePath("growing-city.png"), path("readme.png")));
        QVERIFY(!runTool(apngdis, {"readme.png", "frame"}, dir.path()).isNull());
        QCOMPARE(QDir(dir.path()).entryList({"frame*.png"}).size(), 4);
        for (int i = 1; i <= 4; ++i)
            QVERIFY2(samePicture(
                         QImage(path(QStringLiteral("frame%1.png").arg(i))),
                         minimapOf(examplePath(QStringLiteral("growing-city-%1.sav").arg(i)), 2)),
                     qPrintable(QString::number(i)));
    }

    // Memory stays flat in the number of saves: 2,000 saves of the demo city
    // (hard links to its four) need no more room at their peak than 40 do,
    // where holding every minimap took 2,000 x 40 KB more.
    void memoryStaysFlatInTheNumberOfSaves()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer's own memory would hide the program's");
#endif
        const QString python = findTool({"python3"});
        if (python.isEmpty())
            QSKIP("python3 is not installed; skipping");
        // The peak resident size of the program alone, in KiB, on standard output.
        const QString peak = "import resource, subprocess, sys\n"
                             "code = subprocess.run(sys.argv[1:], stderr=subprocess.DEVNULL)"
                             ".returncode\n"
                             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
                             "sys.exit(code)\n";
        qint64 peaks[2] = {0, 0};
        const int counts[2] = {10, 500};
        for (int run = 0; run < 2; ++run) {
            const QString folder = QStringLiteral("saves%1").arg(run);
            QVERIFY(QDir(dir.path()).mkdir(folder));
            for (int i = 0; i < counts[run]; ++i)
                for (int k = 1; k <= 4; ++k) {
                    const QByteArray from = QFile::encodeName(
                        examplePath(QStringLiteral("growing-city-%1.sav").arg(k)));
                    const QByteArray to = QFile::encodeName(
                        path(folder + QStringLiteral("/c%1-%2.sav").arg(k).arg(i)));
                    QVERIFY(::link(from.constData(), to.constData()) == 0 ||
                            QFile::copy(QFile::decodeName(from), QFile::decodeName(to)));
                }
            const Outcome outcome = runToEnd(python,
                                             {"-c", peak, renderProgram(), "-j", "4", "--timelapse",
                                              folder + QStringLiteral(".gif"), folder},
                                             dir.path());
            QCOMPARE(outcome.exitCode, 0);
            bool isNumber = false;
            peaks[run] = outcome.out.trimmed().toLongLong(&isNumber);
            QVERIFY2(isNumber, outcome.out.constData());
        }
        QVERIFY2(peaks[1] < peaks[0] + 16 * 1024,
                 qPrintable(QStringLiteral("%1 KiB at 40 saves, %2 KiB at 2,000")
                                .arg(QString::number(peaks[0]), QString::number(peaks[1]))));
    }

    // The animation is written forward only, frame by frame, so that a FIFO
    // takes it as it comes: what its reader gets is the file that a regular
    // output holds.
    void writesIntoAFifo_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("GIF") << "gif";
        QTest::newRow("APNG") << "png";
    }
    void writesIntoAFifo()
    {
        QFETCH(QString, suffix);
        QStringList saves;
        for (int k = 1; k <= 4; ++k)
            saves << examplePath(QStringLiteral("growing-city-%1.sav").arg(k));
        const Outcome regular = run(QStringList{"--timelapse", "regular." + suffix} + saves);
        QCOMPARE(regular.exitCode, 0);
        // The program opens a FIFO only while it has a reader (else it fails,
        // not to wait forever), so the reader's end is opened before the
        // program starts rather than by a reader that may not have run yet:
        // fd 3, opened for reading and writing, lets fd 4 open for reading at
        // once, and holds the FIFO open until the program has ended; cat then
        // reads fd 4 to the end that closing fd 3 gives.
        const Outcome fifo = runToEnd(
            "bash",
            QStringList{"-c",
                        "mkfifo \"$1\" && exec 3<>\"$1\" 4<\"$1\" && "
                        "{ cat > read.out <&4 3>&- 4<&- & } && exec 4<&- && "
                        "\"$0\" --timelapse \"$1\" \"${@:2}\" 3>&-; code=$?; exec 3>&-; wait; "
                        "exit $code",
                        renderProgram(), "fifo." + suffix} +
                saves,
            dir.path());
        QVERIFY2(fifo.exitCode == 0, fifo.err.constData());
        QCOMPARE(readFile(path("read.out")), readFile(path("regular." + suffix)));
    }
};

QTEST_GUILESS_MAIN(TestTimelapse)
#include "tst_timelapse.moc"
