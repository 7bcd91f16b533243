// orvindel-render end to end: the built program on small game files made here.

#include "files/heldgamefile.h"
#include "gamefile/gamefilereader.h"
#include "gamefilebuilder.h"
#include "hostilenames.h"
#include "job/minimapjob.h"
#include "processrun.h"
#include "qt/imageview.h"
#include "realdata.h"
#include "render/indexedimage.h"
#include "systemfiles.h"
#include "testfiles.h"
#include "testfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <QStandardPaths>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace GameFileBuilder;

namespace {

const QString program = QStringLiteral(ORVINDEL_BINARY_DIR "/orvindel-render");

// A scenario and a saved game with a little of everything: a road, water, a
// building, and figures of drawn and undrawn types.
TestMap sampleMap(qint32 mapSize = 40, quint8 climate = 0)
{
    TestMap map;
    map.mapSize = mapSize;
    map.climate = climate;
    for (int i = 0; i < cells; ++i)
        map.variant[i] = quint8(i % 8);
    for (int x = 60; x < 100; ++x)
        map.terrain[size_t(80 * side + x)] = 64;
    for (int y = 65; y < 75; ++y)
        for (int x = 65; x < 75; ++x)
            map.terrain[size_t(y * side + x)] = 4;
    map.terrain[size_t(90 * side + 90)] = 8;
    map.footprint[size_t(90 * side + 90)] = 64;
    map.figures = {{11, 3, 4}, {45, 10, 10}, {69, 20, 5}, {70, 1, 1}, {0, 2, 2}};
    return map;
}

bool setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(time, QFileDevice::FileModificationTime);
}

// The image that the job draws for a file, to compare the written PNG with.
std::unique_ptr<QImage> expectedImage(const QString &path)
{
    HeldGameFile reader(path);
    const std::unique_ptr<IndexedImage> image = createMinimap(reader).image;
    return image ? std::make_unique<QImage>(imageCopy(*image)) : nullptr;
}

bool sameIndexedImage(const QImage &written, const QImage &expected)
{
    if (written.format() != QImage::Format_Indexed8 || written.size() != expected.size() ||
        written.colorTable() != expected.colorTable())
        return false;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (written.pixelIndex(x, y) != expected.pixelIndex(x, y))
                return false;
    return true;
}

QStringList pngFilesIn(const QString &folder)
{
    return QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name);
}

// How often each system call was made, from strace -c -f output.
QHash<QString, int> callCounts(const QByteArray &summary)
{
    QHash<QString, int> counts;
    for (const QByteArray &line : summary.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // % time, seconds, usecs/call, calls, [errors,] syscall
        if (fields.size() < 5 || !fields[0].at(0) || !QChar(fields[0].at(0)).isDigit())
            continue;
        bool isNumber = false;
        const int calls = fields[3].toInt(&isNumber);
        if (isNumber)
            counts[QString::fromLatin1(fields.last())] += calls;
    }
    return counts;
}

} // namespace

class TestOrvindelRender : public QObject
{
    Q_OBJECT

    TestFolder dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    // Runs the program in the test's folder, with these bytes on a pipe as its
    // standard input when given.
    Outcome run(const QStringList &arguments, const QByteArray &input = QByteArray())
    {
        return runProcess(program, arguments, input);
    }

    // Runs a bash script in the test's folder, the program's path in $R, so
    // that a test can set limits, redirect streams and pass names as bytes.
    Outcome shell(const QString &script)
    {
        return runProcess(QStringLiteral("bash"), {"-c", "R=\"" + program + "\"; " + script});
    }

    Outcome runProcess(const QString &command, const QStringList &arguments,
                       const QByteArray &input = QByteArray())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LeakSanitizer cannot work under ptrace; the sanitizer build's leak
        // check runs in every other test.
        if (command.endsWith(QLatin1String("strace")))
            environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        return runToEnd(command, arguments, dir.path(), environment, input);
    }

    // One map under `count` names, m.map and links to it from m1.map on, added
    // to the arguments; false when a link could not be made.
    bool oneMapUnderNames(int count, QStringList *arguments) const
    {
        for (int i = 0; i < count; ++i) {
            const QString name = i > 0 ? QStringLiteral("m%1.map").arg(i) : QStringLiteral("m.map");
            if (i > 0 && !QFile::link("m.map", path(name)))
                return false;
            *arguments << name;
        }
        return true;
    }

    // The program under strace, which writes each look at a name (stat, lstat,
    // statx, readlink...) to the file calls; two workers, the images into out.
    QStringList nameLooksTraced() const
    {
        return {"-f", "-e",    "trace=stat,lstat,newfstatat,statx,readlink,readlinkat",
                "-o", "calls", program,
                "-q", "-j",    "2",
                "-o", "out"};
    }

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(program), qPrintable(program)); }
    void init() { QVERIFY(dir.make()); }
    void cleanup() { dir.remove(); }

    // Without -o the PNG goes next to the file, the last suffix replaced, and is
    // the job's very image: palette, colour table and every index.
    void rendersNextToTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("savedGame");
        QTest::addColumn<QString>("png");
        QTest::newRow("scenario") << "rome.map" << false << "rome.png";
        QTest::newRow("saved game") << "rome.old.sav" << true << "rome.old.png";
        // The kind comes from the contents, not the name.
        QTest::newRow("saved game named .map") << "odd.map" << true << "odd.png";
    }
    void rendersNextToTheFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, savedGame);
        QFETCH(QString, png);
        const TestMap map = sampleMap();
        QVERIFY(writeFile(path(name), savedGame ? GameFileBuilder::savedGame(map) : scenario(map)));
        const Outcome outcome = run({name});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.out, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        const auto expected = expectedImage(path(name));
        QVERIFY(expected);
        QCOMPARE(expected->size(), QSize(80, 80));
        QVERIFY(sameIndexedImage(QImage(path(png)), *expected));
    }

    // Every failure: exit 1, one line "orvindel-render: FILE: REASON", no PNG.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("contents"); // "-" for no file at all
        QTest::addColumn<QString>("reason");
        const QByteArray fullScenario = scenario(sampleMap());
        QTest::newRow("missing file")
            << QByteArray("-") << "the file cannot be opened: No such file or directory";
        QTest::newRow("shorter than 8 bytes")
            << QByteArray(7, '\0')
            << "too short to be a Caesar 3 scenario or saved game (kind marker: the file is "
               "shorter than 8 bytes)";
        QTest::newRow("scenario one byte short")
            << fullScenario.left(211672)
            << "not a Caesar 3 scenario of the right size: it has 211672 bytes, a scenario 211692 "
               "(climate: the file ends early)";
        QTest::newRow("map size 163")
            << scenario(sampleMap(163)) + QByteArray(19, '\0')
            << "a damaged Caesar 3 scenario (map size 163 is larger than 162)";
        QTest::newRow("a text file")
            << QByteArray("Rome was not built in a day.\n").repeated(50)
            << "a text file, not a Caesar 3 scenario or saved game (graphic grid: ";
        QTest::newRow("newer saved game, header alone")
            << int32(0) + int32(0x9b) + int32(5) + int32(13)
            << "a damaged saved game in the newer format of the open Caesar 3 engines (edge grid: "
               "the file ends early)";
        QTest::newRow("saved game newer than the known ones")
            << int32(0) + int32(0xbe) + int32(5) + int32(13)
            << "a saved game in the newer format of the open Caesar 3 engines (version 190), "
               "which Orvindel cannot read yet";
        QTest::newRow("map size 0") << scenario(sampleMap(0)) << "no tiles";
        QTest::newRow("map size -1") << scenario(sampleMap(-1)) << "no tiles";
        QTest::newRow("map size INT_MIN")
            << scenario(sampleMap(std::numeric_limits<qint32>::min())) << "no tiles";
        QVector<QByteArray> items = savedGameItems(sampleMap());
        items[16] = chunkOf(implode(figureRecords({})).left(100));
        QTest::newRow("figure stream ends early")
            << joined(items) << "a damaged Caesar 3 saved game (figure list: Unexpected EOF)";
        QTest::newRow("saved game cut after 2000 bytes")
            << GameFileBuilder::savedGame(sampleMap()).left(2000)
            << "a damaged Caesar 3 saved game (variant grid: the file ends early)";
    }
    void failures()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, reason);
        if (contents != "-")
            QVERIFY(writeFile(path("bad.map"), contents));
        const Outcome outcome = run({"bad.map"});
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.out, QByteArray());
        const QString err = QString::fromLocal8Bit(outcome.err);
        QVERIFY2(err.startsWith("orvindel-render: bad.map: "), qPrintable(err));
        QVERIFY2(err.endsWith('\n') && err.count('\n') == 1, qPrintable(err));
        QVERIFY2(err.contains(reason), qPrintable(err));
        QCOMPARE(pngFilesIn(dir.path()), QStringList());
    }

    // A failure never touches an existing file of the output's name; a success
    // replaces it whole.
    void existingOutput()
    {
        const QByteArray old("an older picture");
        QVERIFY(writeFile(path("rome.png"), old));
        QVERIFY(writeFile(path("rome.map"), scenario(sampleMap(163))));
        QCOMPARE(run({"rome.map"}).exitCode, 1);
        QCOMPARE(readFile(path("rome.png")), old);

        QVERIFY(writeFile(path("rome.map"), scenario(sampleMap())));
        QCOMPARE(run({"rome.map"}).exitCode, 0);
        QVERIFY(sameIndexedImage(QImage(path("rome.png")), *expectedImage(path("rome.map"))));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
                 (QStringList{"rome.map", "rome.png"}));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no file") << QStringList{};
        QTest::newRow("unknown option") << QStringList{"--bogus", "rome.map"};
        QTest::newRow("--scale 0") << QStringList{"--scale", "0", "rome.map"};
        QTest::newRow("--scale 17") << QStringList{"--scale", "17", "rome.map"};
        QTest::newRow("--scale x") << QStringList{"--scale", "x", "rome.map"};
        QTest::newRow("-j 0") << QStringList{"-j", "0", "rome.map"};
        QTest::newRow("-j -3") << QStringList{"-j", "-3", "rome.map"};
        QTest::newRow("--png-compression 6") << QStringList{"--png-compression", "6", "rome.map"};
        QTest::newRow("-o without value") << QStringList{"rome.map", "-o"};
        QTest::newRow("-o a file for two files")
            << QStringList{"-o", "x.png", "rome.map", "rome.sav"};
        QTest::newRow("--size 0") << QStringList{"--size", "0", "rome.map"};
        QTest::newRow("--size 4097") << QStringList{"--size", "4097", "rome.map"};
        QTest::newRow("--size x") << QStringList{"--size", "x", "rome.map"};
        QTest::newRow("--size with --scale")
            << QStringList{"--size", "100", "--scale", "2", "rome.map"};
        QTest::newRow("--gallery without folder") << QStringList{"rome.map", "--gallery"};
        QTest::newRow("--gallery with -o")
            << QStringList{"--gallery", "g", "-o", "x.png", "rome.map"};
        QTest::newRow("--gallery with --info")
            << QStringList{"--gallery", "g", "--info", "rome.map"};
        QTest::newRow("-o - for two files") << QStringList{"-o", "-", "rome.map", "rome.sav"};
        QTest::newRow("-o - with --info") << QStringList{"-o", "-", "--info", "rome.map"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QVERIFY(writeFile(path("rome.map"), scenario(sampleMap())));
        QVERIFY(writeFile(path("rome.sav"), scenario(sampleMap())));
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.err.startsWith("orvindel-render: "), outcome.err.constData());
        QCOMPARE(pngFilesIn(dir.path()), QStringList());
    }

    void helpAndVersion()
    {
        Outcome outcome = run({"--help"});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(outcome.out.contains("--scale"));
        QVERIFY(outcome.out.contains("--info"));
        QVERIFY(outcome.out.contains("--png-compression"));
        outcome = run({"--version"});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray("orvindel-render " ORVINDEL_TEST_VERSION "\n"));
    }

    // A batch into a folder: each image named after its file; a failed file is
    // reported and the others are still written; reports come in input order
    // whatever the number of jobs.
    void batchIntoAFolder_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::newRow("1 job") << "1";
        QTest::newRow("3 jobs") << "3";
        QTest::newRow("default") << "";
    }
    void batchIntoAFolder()
    {
        QFETCH(QString, jobs);
        QVERIFY(QDir(dir.path()).mkdir("in"));
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QStringList names{"a.map", "b.sav", "broken.map", "c.map", "d.sav", "empty.sav"};
        QVERIFY(writeFile(path("in/a.map"), scenario(sampleMap(40, 0))));
        QVERIFY(writeFile(path("in/b.sav"), GameFileBuilder::savedGame(sampleMap(60, 1))));
        QVERIFY(writeFile(path("in/broken.map"), QByteArray(100, '\0')));
        QVERIFY(writeFile(path("in/c.map"), scenario(sampleMap(162, 2))));
        QVERIFY(writeFile(path("in/d.sav"), GameFileBuilder::savedGame(sampleMap(1, 0))));
        QVERIFY(writeFile(path("in/empty.sav"), GameFileBuilder::savedGame(sampleMap(0, 0))));
        QStringList arguments{"-o", "out"};
        if (!jobs.isEmpty())
            arguments << "-j" << jobs;
        for (const QString &name : names)
            arguments << "in/" + name;
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.out, QByteArray());
        const QList<QByteArray> lines = outcome.err.split('\n');
        QCOMPARE(lines.size(), 3); // two failures and the empty rest after the last newline
        QVERIFY2(lines[0].startsWith("orvindel-render: in/broken.map: "), lines[0].constData());
        QVERIFY2(lines[1].startsWith("orvindel-render: in/empty.sav: "), lines[1].constData());
        QCOMPARE(pngFilesIn(path("out")), (QStringList{"a.png", "b.png", "c.png", "d.png"}));
        QCOMPARE(pngFilesIn(path("in")), QStringList());
        for (const QString name : {"a.map", "b.sav", "c.map", "d.sav"}) {
            const QString png = path("out/" + QFileInfo(name).completeBaseName() + ".png");
            QVERIFY2(sameIndexedImage(QImage(png), *expectedImage(path("in/" + name))),
                     qPrintable(name));
        }
    }

    // Inputs whose images would share a name are each named after their whole
    // file name, whatever their order, and one that fails takes no name from
    // the other.
    void sharedNamesTakeWholeFileNames_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::newRow("saved game first") << QStringList{"city.sav", "city.map"};
        QTest::newRow("scenario first") << QStringList{"city.map", "city.sav"};
    }
    void sharedNamesTakeWholeFileNames()
    {
        QFETCH(QStringList, order);
        QVERIFY(writeFile(path("city.map"), scenario(sampleMap(40))));
        QVERIFY(writeFile(path("city.sav"), QByteArray(100, '\x01'))); // damaged
        const Outcome outcome = run(order);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.startsWith("orvindel-render: city.sav: ") &&
                     !outcome.err.contains("already") && !outcome.err.contains("png"),
                 outcome.err.constData());
        QCOMPARE(outcome.err.count('\n'), 1);
        QCOMPARE(pngFilesIn(dir.path()), QStringList{"city.map.png"});
        QVERIFY(sameIndexedImage(QImage(path("city.map.png")), *expectedImage(path("city.map"))));
    }

    // The same file name from two folders into one -o folder still collides:
    // both fail, each naming the other.
    // Memory stays flat in the number of inputs: each result is let go once
    // it is reported, the inputs are argv's own bytes, and the command line's
    // text goes back to the system before the run. 20,000 inputs (hard links
    // to one save) peak within 2 MiB of 100: about 1 MiB more (argv itself
    // and the list of inputs), where copying the names and keeping the
    // parser's freed memory took 3.7 MiB, and keeping every JSON line to the
    // end more still. xargs starts the program: a child's peak counts its
    // parent's memory before exec, and a shell or Python holding 20,000
    // arguments is larger than the program.
    void infoBatchMemoryStaysFlat()
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizer's own memory would hide the program's");
#endif
        if (QStandardPaths::findExecutable("python3").isEmpty())
            QSKIP("python3 is not installed; skipping");
        const QString save = QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/growing-city-4.sav");
        qint64 peaks[2] = {0, 0};
        const int counts[2] = {100, 20000};
        for (int run = 0; run < 2; ++run) {
            const QString folder = QStringLiteral("inputs%1").arg(run);
            QVERIFY(QDir(dir.path()).mkdir(folder));
            for (int i = 0; i < counts[run]; ++i) {
                const QByteArray to =
                    QFile::encodeName(path(folder + QStringLiteral("/c%1.sav").arg(i)));
                QVERIFY(::link(QFile::encodeName(save).constData(), to.constData()) == 0 ||
                        QFile::copy(save, QFile::decodeName(to)));
            }
            // The peak resident size of the program alone, in KiB: xargs runs
            // it once with every name, or fails.
            const Outcome outcome =
                shell("python3 -c 'import resource, subprocess, sys\n"
                      "code = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL).returncode\n"
                      "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
                      "sys.exit(code)' sh -c 'find \"$1\" -name \"*.sav\" -print0 | "
                      "xargs -0 -x -n 20000 -s 2000000 \"$0\" -q -j 4 --info' \"$R\" " +
                      folder);
            QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
            bool isNumber = false;
            peaks[run] = outcome.out.trimmed().toLongLong(&isNumber);
            QVERIFY2(isNumber, outcome.out.constData());
        }
        QVERIFY2(peaks[1] < peaks[0] + 2048,
                 qPrintable(QStringLiteral("%1 KiB at 100 inputs, %2 KiB at 20,000")
                                .arg(QString::number(peaks[0]), QString::number(peaks[1]))));
    }

    void stillCollidingInputsBothFail()
    {
        QVERIFY(QDir(dir.path()).mkpath("one"));
        QVERIFY(QDir(dir.path()).mkpath("two"));
        QVERIFY(QDir(dir.path()).mkpath("out"));
        QVERIFY(writeFile(path("one/rome.map"), scenario(sampleMap(40))));
        QVERIFY(writeFile(path("two/rome.map"), scenario(sampleMap(50))));
        const Outcome outcome = run({"-o", "out", "one/rome.map", "two/rome.map"});
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.err, QByteArray("orvindel-render: one/rome.map: its output "
                                         "out/rome.map.png would also be written for "
                                         "two/rome.map\n"
                                         "orvindel-render: two/rome.map: its output "
                                         "out/rome.map.png would also be written for "
                                         "one/rome.map\n"));
        QCOMPARE(pngFilesIn(path("out")), QStringList());
    }

    // A game file that is itself named .png is never overwritten by its image.
    void outputWouldReplaceTheInput()
    {
        const QByteArray contents = scenario(sampleMap());
        QVERIFY(writeFile(path("rome.png"), contents));
        const Outcome outcome = run({"rome.png"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.startsWith("orvindel-render: rome.png: "), outcome.err.constData());
        QCOMPARE(readFile(path("rome.png")), contents);
    }

    // --info: one JSON object per file, in input order, and no image unless -o.
    // The facts' members are tested with the facts.
    void info()
    {
        QVERIFY(writeFile(path("rome.map"), wholeScenario(sampleMap(40, 1))));
        QVERIFY(writeFile(path("rome2.sav"), GameFileBuilder::savedGame(sampleMap(60, 255))));
        const Outcome outcome = run({"--info", "rome.map", "rome2.sav"});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(pngFilesIn(dir.path()), QStringList());
        const QList<QByteArray> lines = outcome.out.split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[2].isEmpty());

        const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(first.value("file").toString(), QString("rome.map"));
        QCOMPARE(first.value("kind").toString(), QString("scenario"));
        QCOMPARE(first.value("mapSize").toInt(), 40);
        QCOMPARE(first.value("climate").toInt(), 1);
        QCOMPARE(first.value("colours").toInt(), expectedImage(path("rome.map"))->colorCount());
        QVERIFY(!first.contains("figuresDrawn"));
        QCOMPARE(first.keys(),
                 (QStringList{"climate", "colours", "file", "kind", "mapSize", "scenario"}));

        const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(second.value("file").toString(), QString("rome2.sav"));
        QCOMPARE(second.value("kind").toString(), QString("saved game"));
        QCOMPARE(second.value("mapSize").toInt(), 60);
        QCOMPARE(second.value("climate").toInt(), -1); // byte 255, sign-extended
        QCOMPARE(second.value("colours").toInt(), expectedImage(path("rome2.sav"))->colorCount());
        QCOMPARE(second.value("figuresDrawn").toInt(), 3); // types 11, 45 and 69
        QCOMPARE(second.keys(), (QStringList{"city", "climate", "colours", "figuresDrawn", "file",
                                             "kind", "mapSize", "scenario"}));
    }

    // The files are exactly the positional arguments, in order, wherever they
    // stand among the options: a name that is also an option's value, a name
    // after "--" that looks like an option, the same name twice.
    void inputsAreThePositionalArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("an option's value of the same name")
            << QStringList{"--text-encoding", "koi8-r", "koi8-r", "rome.map"}
            << QStringList{"koi8-r", "rome.map"};
        QTest::newRow("after --") << QStringList{"rome.map", "--", "-q", "rome.map"}
                                  << QStringList{"rome.map", "-q", "rome.map"};
        QTest::newRow("options between")
            << QStringList{"-j", "2", "-q", "rome.map", "-j", "1", "koi8-r"}
            << QStringList{"rome.map", "koi8-r"};
    }
    void inputsAreThePositionalArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        for (const char *name : {"rome.map", "koi8-r", "-q"})
            QVERIFY(writeFile(path(name), wholeScenario(sampleMap(40, 1))));
        const Outcome outcome = run(QStringList{"--info"} + arguments);
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QStringList said;
        for (const QByteArray &line : outcome.out.trimmed().split('\n'))
            said.append(QJsonDocument::fromJson(line).object().value("file").toString());
        QCOMPARE(said, files);
    }

    // --info with -o also writes the image.
    void infoWithOutput()
    {
        QVERIFY(writeFile(path("rome.sav"), GameFileBuilder::savedGame(sampleMap())));
        const Outcome outcome = run({"--info", "-o", "map.png", "rome.sav"});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out.count('\n'), 1);
        QVERIFY(QJsonDocument::fromJson(outcome.out).isObject());
        QVERIFY(sameIndexedImage(QImage(path("map.png")), *expectedImage(path("rome.sav"))));
    }

    // --scale K: every pixel a K x K block, still an 8-bit palette image with the
    // job's colour table.
    void scale_data()
    {
        QTest::addColumn<int>("factor");
        QTest::newRow("1") << 1;
        QTest::newRow("3") << 3;
        QTest::newRow("16") << 16;
    }
    void scale()
    {
        QFETCH(int, factor);
        QVERIFY(writeFile(path("rome.sav"), GameFileBuilder::savedGame(sampleMap(162))));
        const Outcome outcome =
            run({"--scale", QString::number(factor), "-o", "big.png", "rome.sav"});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        const auto expected = expectedImage(path("rome.sav"));
        const QImage written(path("big.png"));
        QCOMPARE(written.format(), QImage::Format_Indexed8);
        QCOMPARE(written.size(), expected->size() * factor);
        QCOMPARE(written.colorTable(), expected->colorTable());
        for (int y = 0; y < written.height(); ++y)
            for (int x = 0; x < written.width(); ++x)
                if (written.pixelIndex(x, y) != expected->pixelIndex(x / factor, y / factor))
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
    }

    // The program writes its PNGs itself, so a run never scans Qt's plugin
    // folders for image formats (that scan costs milliseconds at start-up).
    void loadsNoPlugins()
    {
        QVERIFY(writeFile(path("rome.sav"), GameFileBuilder::savedGame(sampleMap())));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_DEBUG_PLUGINS", "1");
        const Outcome outcome =
            runToEnd(program, {"-q", "-o", "rome.png", "rome.sav"}, dir.path(), environment);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(!outcome.err.contains("plugin"), outcome.err.left(300).constData());
        QVERIFY(QImage(path("rome.png")).format() == QImage::Format_Indexed8);
    }

    // --size PX: enlarged by the largest whole factor that fits, still the job's
    // palette image; a picture larger than the box is shrunk to it.
    void size_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("factor"); // 0: shrunk, no longer whole pixels
        QTest::newRow("exactly the picture") << 80 << 80 << 1;
        QTest::newRow("room for two and a half") << 200 << 160 << 2;
        QTest::newRow("room for three") << 240 << 240 << 3;
        QTest::newRow("smaller than the picture") << 50 << 50 << 0;
    }
    void size()
    {
        QFETCH(int, box);
        QFETCH(int, side);
        QFETCH(int, factor);
        QVERIFY(writeFile(path("rome.sav"), GameFileBuilder::savedGame(sampleMap(40))));
        const Outcome outcome = run({"--size", QString::number(box), "-o", "fit.png", "rome.sav"});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        const QImage written(path("fit.png"));
        QCOMPARE(written.size(), QSize(side, side));
        if (factor > 0) {
            const auto expected = expectedImage(path("rome.sav"));
            QCOMPARE(written.format(), QImage::Format_Indexed8);
            QCOMPARE(written.colorTable(), expected->colorTable());
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    if (written.pixelIndex(x, y) != expected->pixelIndex(x / factor, y / factor))
                        QFAIL(qPrintable(QStringLiteral("pixel (%1, %2)").arg(x).arg(y)));
        }
    }

    // --no-figures: a saved game's picture is its terrain alone, the picture a
    // scenario of the same grids gives, and --info counts no figure drawn.
    void noFigures()
    {
        const TestMap map = sampleMap();
        QVERIFY(writeFile(path("rome.sav"), GameFileBuilder::savedGame(map)));
        QVERIFY(writeFile(path("rome.map"), scenario(map)));
        const Outcome outcome = run({"--no-figures", "--info", "-o", "bare.png", "rome.sav"});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(outcome.out).object().value("figuresDrawn").toInt(-1), 0);
        QVERIFY(sameIndexedImage(QImage(path("bare.png")), *expectedImage(path("rome.map"))));
        // The figures do change this map's picture.
        QVERIFY(!sameIndexedImage(QImage(path("bare.png")), *expectedImage(path("rome.sav"))));
    }

    // --skip-existing: a PNG newer than its game file is left as it is; an older
    // one, or none, is drawn.
    void skipExisting()
    {
        QVERIFY(QDir(dir.path()).mkdir("out"));
        QVERIFY(writeFile(path("old.map"), scenario(sampleMap())));
        QVERIFY(writeFile(path("new.map"), scenario(sampleMap())));
        QVERIFY(writeFile(path("none.map"), scenario(sampleMap())));
        const QByteArray placeholder("a picture drawn before");
        QVERIFY(writeFile(path("out/old.png"), placeholder));
        QVERIFY(writeFile(path("out/new.png"), placeholder));
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(setModified(path("old.map"), now.addSecs(-3600)));
        QVERIFY(setModified(path("out/old.png"), now.addSecs(-60)));
        QVERIFY(setModified(path("out/new.png"), now.addSecs(-7200)));

        const Outcome outcome =
            run({"--skip-existing", "-o", "out", "old.map", "new.map", "none.map"});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(readFile(path("out/old.png")), placeholder);
        QVERIFY(sameIndexedImage(QImage(path("out/new.png")), *expectedImage(path("new.map"))));
        QVERIFY(sameIndexedImage(QImage(path("out/none.png")), *expectedImage(path("none.map"))));
    }

    // A picture carries its game file's modification time from before the
    // reading, so that a change made while the file was drawn (here: a new map
    // dated to the start of the first run) leaves the game file newer than the
    // picture, and --skip-existing draws it again instead of keeping it.
    void skipExistingRedrawsAFileChangedWhileDrawn()
    {
        QVERIFY(writeFile(path("city.map"), scenario(sampleMap(40, 0))));
        const QDateTime before(QDate(2001, 1, 1), QTime(12, 0));
        QVERIFY(setModified(path("city.map"), before));
        const QDateTime start = QDateTime::currentDateTime();
        const Outcome first = run({"-o", "city.png", "city.map"});
        QCOMPARE(first.err, QByteArray());
        QCOMPARE(QFileInfo(path("city.png")).lastModified(), before);

        QVERIFY(writeFile(path("city.map"), scenario(sampleMap(40, 1))));
        QVERIFY(setModified(path("city.map"), start));
        const Outcome second = run({"--skip-existing", "-o", "city.png", "city.map"});
        QCOMPARE(second.err, QByteArray());
        QVERIFY(sameIndexedImage(QImage(path("city.png")), *expectedImage(path("city.map"))));
    }

    // A game file modified less than a second before it is read may still be
    // being written within the same tick of the file system's clock: its
    // picture gets a moment less than the file's time, and the next
    // --skip-existing run draws it again; after that it is up to date.
    void skipExistingDrawsAFreshFileAgain()
    {
        QVERIFY(writeFile(path("city.map"), scenario(sampleMap())));
        struct stat map, picture;
        auto look = [&] {
            return ::stat(QFile::encodeName(path("city.map")).constData(), &map) == 0 &&
                   ::stat(QFile::encodeName(path("city.png")).constData(), &picture) == 0;
        };
        auto nanoseconds = [](const timespec &time) {
            return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
        };
        QCOMPARE(run({"--skip-existing", "-o", "city.png", "city.map"}).exitCode, 0);
        QVERIFY(look());
        QCOMPARE(nanoseconds(picture.st_mtim), nanoseconds(map.st_mtim) - 1);
        const ino_t first = picture.st_ino;
        QTest::qSleep(1100);
        QCOMPARE(run({"--skip-existing", "-o", "city.png", "city.map"}).exitCode, 0);
        QVERIFY(look());
        QVERIFY(picture.st_ino != first);
        QCOMPARE(nanoseconds(picture.st_mtim), nanoseconds(map.st_mtim));
        const ino_t second = picture.st_ino;
        QCOMPARE(run({"--skip-existing", "-o", "city.png", "city.map"}).exitCode, 0);
        QVERIFY(look());
        QCOMPARE(picture.st_ino, second);
    }

    // --skip-existing finds the picture of a name that is not valid UTF-8 by
    // its exact bytes: the second run leaves the first run's picture alone.
    void skipExistingFindsNamesAsExactBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        for (const HostileName &name : nonUtf8Names())
            QTest::newRow(name.row) << name.bytes;
    }
    void skipExistingFindsNamesAsExactBytes()
    {
        QFETCH(QByteArray, name);
        const QByteArray here = QFile::encodeName(dir.path()) + '/';
        const QByteArray input = here + name + ".map";
        const QByteArray output = here + name + ".png";
        const QByteArray map = scenario(sampleMap());
        const int fd = ::open(input.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, map.constData(), size_t(map.size())), ssize_t(map.size()));
        const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        QCOMPARE(::futimens(fd, hourAgo), 0);
        ::close(fd);
        QString word = QStringLiteral("$'");
        for (const char byte : name + ".map")
            word += QStringLiteral("\\x%1").arg(uint(quint8(byte)), 2, 16, QLatin1Char('0'));
        word += '\'';
        struct stat first, second;
        QCOMPARE(shell("exec \"$R\" --skip-existing " + word).exitCode, 0);
        QCOMPARE(::stat(output.constData(), &first), 0);
        QCOMPARE(shell("exec \"$R\" --skip-existing " + word).exitCode, 0);
        QCOMPARE(::stat(output.constData(), &second), 0);
        // A rewritten picture would be a new file under the name.
        QCOMPARE(second.st_ino, first.st_ino);
        // QTemporaryDir cannot remove names that are not valid UTF-8.
        QCOMPARE(::unlink(input.constData()), 0);
        QCOMPARE(::unlink(output.constData()), 0);
    }

    // -o into a folder that does not exist says so, and creates nothing.
    void unwritableOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("a file in a missing folder")
            << "missing/rome.png"
            << QByteArray("orvindel-render: rome.map: cannot write missing/rome.png: the folder "
                          "missing/ does not exist\n");
        QTest::newRow("a missing folder")
            << "missing/"
            << QByteArray("orvindel-render: rome.map: cannot write missing/rome.png: the folder "
                          "missing/ does not exist\n");
    }
    void unwritableOutput()
    {
        QFETCH(QString, output);
        QFETCH(QByteArray, err);
        QVERIFY(writeFile(path("rome.map"), scenario(sampleMap())));
        const Outcome outcome = run({"-o", output, "rome.map"});
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.err, err);
        QVERIFY(!QFileInfo::exists(path("missing")));
    }

    // An existing target that is not a regular file is written into and stays
    // what it was; nothing is renamed over it.
    void writesIntoNonRegularTargets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("device node") << "device";
        QTest::newRow("link to a device node") << "link";
        QTest::newRow("FIFO with a reader") << "fifo";
    }
    void writesIntoNonRegularTargets()
    {
        QFETCH(QString, kind);
        const QString node = path("node");
        int reader = -1;
        if (kind == "fifo") {
            QVERIFY(::mkfifo(QFile::encodeName(node).constData(), 0666) == 0);
            // The reader is there before the program opens the FIFO; the image
            // fits into the FIFO's buffer, so it is read afterwards.
            reader = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
        } else {
            // A null device of our own (major 1, minor 3), never the system's.
            if (::geteuid() != 0)
                QSKIP("making a device node needs root");
            QVERIFY(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) ==
                    0);
        }
        const QString target = kind == "link" ? QStringLiteral("link") : QStringLiteral("node");
        if (kind == "link")
            QVERIFY(QFile::link("node", path("link")));
        QVERIFY(writeFile(path("rome.sav"), GameFileBuilder::savedGame(sampleMap())));
        const Outcome outcome = run({"-o", target, "rome.sav"});
        const QByteArray received = reader >= 0 ? drainAndClose(reader) : QByteArray();
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(typeOf(node), mode_t(kind == "fifo" ? S_IFIFO : S_IFCHR));
        if (kind == "link")
            QCOMPARE(typeOf(path("link")), mode_t(S_IFLNK));
        if (kind == "fifo")
            QVERIFY(sameIndexedImage(QImage::fromData(received, "png"),
                                     *expectedImage(path("rome.sav"))));
    }

    // A FIFO without a reader, or a socket, fails at once with the system's
    // reason instead of holding the run; it stays what it was.
    void targetsThatTakeNoWrite_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO without a reader") << "fifo";
        QTest::newRow("socket") << "socket";
    }
    void targetsThatTakeNoWrite()
    {
        QFETCH(QString, kind);
        const QByteArray node = QFile::encodeName(path("node"));
        int socket = -1;
        if (kind == "fifo") {
            QVERIFY(::mkfifo(node.constData(), 0666) == 0);
        } else {
            QVERIFY(makeSocket(node, &socket));
        }
        QVERIFY(writeFile(path("rome.map"), scenario(sampleMap())));
        const Outcome outcome = run({"-o", "node", "rome.map"});
        if (socket >= 0)
            ::close(socket);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.err,
                 QByteArray("orvindel-render: rome.map: cannot write node: No such device or "
                            "address\n"));
        QCOMPARE(typeOf(path("node")), mode_t(kind == "fifo" ? S_IFIFO : S_IFSOCK));
    }

    // -o - writes the PNG to standard output and no file.
    void pngToStandardOutput()
    {
        QVERIFY(writeFile(path("rome.sav"), GameFileBuilder::savedGame(sampleMap())));
        const Outcome outcome = run({"-o", "-", "rome.sav"});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(sameIndexedImage(QImage::fromData(outcome.out, "png"),
                                 *expectedImage(path("rome.sav"))));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"rome.sav"});
    }

    // A write past the file-size limit fails that file alone, with the
    // system's reason, and the run goes on instead of dying of SIGXFSZ.
    void fileSizeLimitFailsOneFile()
    {
        QVERIFY(QDir(dir.path()).mkdir("out"));
        QVERIFY(writeFile(path("small.map"), scenario(sampleMap(4))));
        QVERIFY(writeFile(path("large.sav"), GameFileBuilder::savedGame(sampleMap(162))));
        QVERIFY(writeFile(path("last.map"), scenario(sampleMap(5))));
        const Outcome outcome =
            shell("ulimit -f 1 && exec \"$R\" -j 1 -o out small.map large.sav last.map");
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.err, QByteArray("orvindel-render: large.sav: cannot write "
                                         "out/large.png: File too large\n"));
        QCOMPARE(pngFilesIn(path("out")), (QStringList{"last.png", "small.png"}));
        QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // The same bytes give the same picture from a pipe as from a regular file,
    // for every real game file.
    void realFilesThroughAPipe_data()
    {
        QTest::addColumn<QString>("name");
        if (!haveRealData())
            return;
        for (const QString &name : realFiles(QStringLiteral("*.*")))
            QTest::newRow(qPrintable(name)) << name;
    }
    void realFilesThroughAPipe()
    {
        if (!haveRealData())
            QSKIP(realDataMissing());
        QFETCH(QString, name);
        const QString file = realDataDir() + '/' + name;
        QFile source(file);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const Outcome plain = run({"-o", "plain.png", file});
        const Outcome piped = run({"-o", "piped.png", "/dev/stdin"}, bytes);
        QCOMPARE(piped.err, plain.err);
        QCOMPARE(piped.exitCode, plain.exitCode);
        QCOMPARE(piped.err, QByteArray());
        QCOMPARE(piped.exitCode, 0);
        QCOMPARE(readFile(path("piped.png")), readFile(path("plain.png")));
        const QImage expected(realDataDir() + "/expected/" + name + ".png");
        QCOMPARE(QImage(path("piped.png")).convertToFormat(QImage::Format_RGB32),
                 expected.convertToFormat(QImage::Format_RGB32));
    }

    // A name that is not valid UTF-8 opens by its exact bytes, its image takes
    // the same bytes, and messages show it escaped on one line.
    void namesAsExactBytes()
    {
        const QByteArray good("lat\xe9.sav");
        const QByteArray bad("br\xe8ve\nd\x1b[1m.map");
        const QByteArray here = QFile::encodeName(dir.path()) + '/';
        QVERIFY(writeFileAt(here + good, GameFileBuilder::savedGame(sampleMap())));
        QVERIFY(writeFileAt(here + bad, QByteArray(5, '\0')));
        const Outcome outcome = shell("exec \"$R\" $'lat\\xe9.sav' $'br\\xe8ve\\nd\\x1b[1m.map'");
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.err, QByteArray("orvindel-render: br\\xe8ve\\nd\\x1b[1m.map: too short "
                                         "to be a Caesar 3 scenario or saved game (kind marker: "
                                         "the file is shorter than 8 bytes)\n"));
        const QByteArray png = here + "lat\xe9.png";
        const int fd = ::open(png.constData(), O_RDONLY);
        QVERIFY2(fd >= 0, "no image under the exact bytes of the name");
        QFile image;
        QVERIFY(image.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        HeldGameFile reader(here + good, InputKinds::Any);
        const std::unique_ptr<IndexedImage> expected = createMinimap(reader).image;
        QVERIFY(expected);
        QVERIFY(sameIndexedImage(QImage::fromData(image.readAll(), "png"), imageCopy(*expected)));
        // QTemporaryDir cannot remove names that are not valid UTF-8.
        for (const QByteArray &name : {good, bad, QByteArray("lat\xe9.png")})
            QCOMPARE(::unlink((here + name).constData()), 0);
    }

    // Inputs that cannot be opened say why in the system's words; no library
    // warning reaches the terminal.
    void openFailuresGiveTheSystemsReason_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("folder") << "folder"
                                << QByteArray("orvindel-render: target: the file cannot be opened: "
                                              "Is a directory\n");
        QTest::newRow("loop of links")
            << "loop"
            << QByteArray("orvindel-render: target: the file cannot be opened: Too many levels "
                          "of symbolic links\n");
        QTest::newRow("empty name")
            << "empty"
            << QByteArray("orvindel-render: : the file cannot be opened: No such file or "
                          "directory\n");
    }
    void openFailuresGiveTheSystemsReason()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, line);
        if (kind == "folder")
            QVERIFY(QDir(dir.path()).mkdir("target"));
        else if (kind == "loop")
            QVERIFY(QFile::link("target", path("target")));
        const Outcome outcome = run({"-o", "x.png", kind == "empty" ? "" : "target"});
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.err, line);
    }

    // A JSON line that cannot be written is a failure, not a silent loss.
    void standardOutputFailures_data()
    {
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full device") << "> /dev/full"
                                     << "No space left on device";
        QTest::newRow("closed") << ">&-"
                                << "Bad file descriptor";
    }
    void standardOutputFailures()
    {
        QFETCH(QString, redirect);
        QFETCH(QString, reason);
        if (redirect.contains("/dev/full") && !QFile::exists("/dev/full"))
            QSKIP("no /dev/full here");
        QVERIFY(writeFile(path("rome.map"), scenario(sampleMap())));
        QVERIFY(writeFile(path("rome2.map"), scenario(sampleMap())));
        const Outcome outcome = shell("exec \"$R\" --info rome.map rome2.map " + redirect);
        QCOMPARE(outcome.exitCode, 1);
        // Last, after any line about the files themselves.
        const QByteArray line =
            ("orvindel-render: cannot write to standard output: " + reason + "\n").toUtf8();
        QVERIFY2(outcome.err.endsWith(line) && outcome.err.count(line) == 1,
                 outcome.err.constData());
        QCOMPARE(pngFilesIn(dir.path()), QStringList());
    }

    // figuresDrawn counts the figures that put a pixel on the image: on a
    // 2 x 2 map (4 x 4 pixels) the figures at (0, 0) and (1, 1) are inside,
    // those at (2, 0) and (0, 2) keep one of their two pixels, those far
    // outside count for nothing, and type 70 is never drawn.
    void figuresDrawnCountsFiguresOnTheImage()
    {
        TestMap map = sampleMap(2);
        map.figures = {{11, 0, 0},   {45, 1, 1},   {69, 2, 0}, {69, 0, 2},
                       {11, 40, 40}, {12, 200, 3}, {70, 0, 0}};
        QVERIFY(writeFile(path("tiny.sav"), GameFileBuilder::savedGame(map)));
        const Outcome outcome = run({"--info", "tiny.sav"});
        QCOMPARE(outcome.exitCode, 0);
        const QJsonObject info = QJsonDocument::fromJson(outcome.out).object();
        QCOMPARE(info.value("mapSize").toInt(), 2);
        QCOMPARE(info.value("figuresDrawn").toInt(), 4);
    }

    // -j is capped, and says so.
    void jobsAreCapped()
    {
        QVERIFY(run({"--help"}).out.contains("at most 64"));
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed (Debian package strace)");
        QStringList arguments{"-c", "-f",    "-e",    "trace=clone,clone3",
                              "-o", "calls", program, "-q",
                              "-j", "10000", "-o",    "out"};
        QVERIFY(QDir(dir.path()).mkdir("out"));
        for (int i = 0; i < 300; ++i) {
            const QString name = QStringLiteral("m%1.map").arg(i);
            QVERIFY(writeFile(path(name), scenario(sampleMap(20 + i % 100))));
            arguments << name;
        }
        const Outcome outcome = runProcess(strace, arguments);
        QCOMPARE(outcome.exitCode, 0);
        const QHash<QString, int> calls = callCounts(readFile(path("calls")));
        const int threads = calls.value("clone") + calls.value("clone3");
        QVERIFY2(threads <= 64 + 4, qPrintable(QString::number(threads)));
    }

    // A batch syncs once at its end, not once per file; and working out the
    // names looks at each input and output a fixed number of times.
    void oneSyncAndLinearPlanning()
    {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed (Debian package strace)");
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const int count = 400;
        QStringList arguments{"-c", "-f", "-o", "calls", program, "-q", "-j", "4", "-o", "out"};
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("m%1.map").arg(i);
            if (i < 20)
                QVERIFY(writeFile(path(name), scenario(sampleMap(20 + i))));
            arguments << name; // the others are missing
        }
        const Outcome outcome = runProcess(strace, arguments);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(pngFilesIn(path("out")).size(), 20);
        const QHash<QString, int> calls = callCounts(readFile(path("calls")));
        QCOMPARE(calls.value("fsync") + calls.value("fdatasync"), 0);
        QCOMPARE(calls.value("syncfs"), 1);
        const int looks = calls.value("stat") + calls.value("lstat") + calls.value("newfstatat") +
                          calls.value("statx") + calls.value("readlink") +
                          calls.value("readlinkat");
        QVERIFY2(looks <= 4 * count, qPrintable(QString::number(looks)));
    }

    // Each image's name is looked at twice at most: once while the names are
    // worked out, and, for a name taken then, once before its file is
    // written, to tell a regular file from a link. The looks that the other
    // workers' files in the folder make wait for each other; each new image
    // took three.
    void outputNamesAreLookedAtTwice()
    {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed (Debian package strace)");
        QVERIFY(QDir(dir.path()).mkdir("out"));
        QVERIFY(writeFile(path("m.map"), scenario(sampleMap(30))));
        QVERIFY(writeFile(path("out/m1.png"), "an older image"));
        const int count = 20;
        QStringList arguments = nameLooksTraced();
        QVERIFY(oneMapUnderNames(count, &arguments));
        const Outcome outcome = runProcess(strace, arguments);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(pngFilesIn(path("out")).size(), count);
        const qsizetype looks = readFile(path("calls")).count("\"out/m");
        QVERIFY2(looks <= 2 * count, qPrintable(QString::number(looks)));
    }

    // Each new image is one change to its folder, the link of its finished
    // file under its name: no temporary name is created and renamed. Each
    // such change waits for the folder's lock while the other workers change
    // the folder too; a new image took two.
    void newImagesChangeTheirFolderOnce()
    {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed (Debian package strace)");
        QVERIFY(QDir(dir.path()).mkdir("out"));
        if (!makesUnnamedFiles(path("out")))
            QSKIP("this file system makes no files without a name (O_TMPFILE), or /proc is "
                  "missing");
        QVERIFY(writeFile(path("m.map"), scenario(sampleMap(30))));
        const int count = 20;
        QStringList arguments{"-c", "-f", "-o", "calls", program, "-q", "-j", "3", "-o", "out"};
        QVERIFY(oneMapUnderNames(count, &arguments));
        const Outcome outcome = runProcess(strace, arguments);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(pngFilesIn(path("out")).size(), count);
        const QHash<QString, int> calls = callCounts(readFile(path("calls")));
        QCOMPARE(calls.value("linkat"), count);
        QCOMPARE(calls.value("rename") + calls.value("renameat") + calls.value("renameat2"), 0);
    }

    // A new image's name, seen free while the names are worked out, is not
    // looked at again before its file is written: one look each. On tmpfs
    // every look at a name not taken waits for the folder's lock while the
    // other workers add their files; each new image took two.
    void newOutputNamesAreLookedAtOnce()
    {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed (Debian package strace)");
        QVERIFY(QDir(dir.path()).mkdir("out"));
        if (!makesUnnamedFiles(path("out")))
            QSKIP("this file system makes no files without a name (O_TMPFILE), or /proc is "
                  "missing");
        QVERIFY(writeFile(path("m.map"), scenario(sampleMap(30))));
        const int count = 20;
        QStringList arguments = nameLooksTraced();
        QVERIFY(oneMapUnderNames(count, &arguments));
        const Outcome outcome = runProcess(strace, arguments);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(pngFilesIn(path("out")).size(), count);
        QCOMPARE(readFile(path("calls")).count("\"out/m"), qsizetype(count));
    }

    // A game file is read whole, once, when it is opened: the reader's seeks
    // from item to item cost no calls to the system. Read through the file,
    // each input took 33 statx and 35 lseek calls and four reads.
    void filesAreReadWholeOnce()
    {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed (Debian package strace)");
        const int count = 200;
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("m%1.sav").arg(i);
            if (i < 4)
                QVERIFY(writeFile(path(names.last()),
                                  GameFileBuilder::savedGame(sampleMap(60 + 30 * i))));
            else
                QVERIFY(QFile::link(QStringLiteral("m%1.sav").arg(i % 4), path(names.last())));
        }
        // The calls of a batch over the first n inputs.
        auto callsFor = [&](int n) {
            const QStringList arguments =
                QStringList{"-c", "-f", "-o", "calls", program, "-q", "-j", "2", "--info"} +
                names.mid(0, n);
            const Outcome outcome = runProcess(strace, arguments);
            return outcome.exitCode == 0 ? callCounts(readFile(path("calls")))
                                         : QHash<QString, int>();
        };
        const QHash<QString, int> half = callsFor(count / 2);
        const QHash<QString, int> all = callsFor(count);
        QVERIFY(!half.isEmpty() && !all.isEmpty());
        const int seeks = all.value("lseek") + all.value("statx");
        QVERIFY2(seeks <= 20, qPrintable(QString::number(seeks)));
        // Two reads an input: its bytes, and the end after them. The start-up's
        // own reads (and a sanitizer's) are the same in both runs.
        const int reads = all.value("read") - half.value("read");
        QVERIFY2(reads <= 2 * (count / 2) + 10, qPrintable(QString::number(reads)));
    }

    // The heaps of the batch's threads keep their memory from file to file:
    // glibc's own thresholds give it back to the system with a madvise, a
    // flush of every core's address cache, every other file at 8 jobs (about 200
    // over these 400 files). Each thread's stack is given back once, when the
    // thread ends; the bound leaves room for that and for a few more.
    void heapsAreNotTrimmedBetweenFiles()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer has a heap of its own, not steered by glibc");
#endif
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed (Debian package strace)");
        QVERIFY(QDir(dir.path()).mkdir("out"));
        QStringList arguments{"-c", "-f", "-o", "calls", program, "-q", "-j", "8", "-o", "out"};
        const int count = 400;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("m%1.sav").arg(i);
            const QString first = QStringLiteral("m%1.sav").arg(i % 8);
            if (i < 8)
                QVERIFY(writeFile(path(name), GameFileBuilder::savedGame(sampleMap(110 + 7 * i))));
            else
                QVERIFY(QFile::link(first, path(name)));
            arguments << name;
        }
        const Outcome outcome = runProcess(strace, arguments);
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(pngFilesIn(path("out")).size(), count);
        const QHash<QString, int> calls = callCounts(readFile(path("calls")));
        QVERIFY2(calls.value("madvise") <= 24, qPrintable(QString::number(calls.value("madvise"))));
    }

    // Under a memory limit a file that cannot get memory fails alone with "not
    // enough memory"; the run does not abort.
    void memoryLimitFailsFilesAlone()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer cannot run under a memory limit");
#endif
        QVERIFY(QDir(dir.path()).mkdir("out"));
        QVERIFY(writeFile(path("big.sav"), GameFileBuilder::savedGame(sampleMap(162))));
        // 200 inputs of the largest map, each a link of its own to one file.
        QString links;
        for (int i = 0; i < 200; ++i) {
            QVERIFY(QFile::link("big.sav", path(QStringLiteral("b%1.sav").arg(i))));
            links += QStringLiteral(" b%1.sav").arg(i);
        }
        const Outcome outcome =
            shell("ulimit -v 700000 && exec \"$R\" -q -j 15 --scale 16 -o out" + links);
        QVERIFY2(outcome.exitCode == 0 || outcome.exitCode == 1, outcome.err.constData());
        const QList<QByteArray> lines = outcome.err.split('\n');
        for (const QByteArray &line : lines)
            QVERIFY2(line.isEmpty() || line.endsWith(": not enough memory") ||
                         line.contains("not enough memory for the image"),
                     line.constData());
        QCOMPARE(pngFilesIn(path("out")).size() + lines.size() - 1, 200);
    }
};

QTEST_GUILESS_MAIN(TestOrvindelRender)
#include "tst_orvindel_render.moc"
