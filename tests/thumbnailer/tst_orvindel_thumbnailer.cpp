// orvindel-thumbnailer end to end: the built program on the demo files, the
// players' real files and damaged ones, as a file manager's thumbnail service
// runs it: SIZE INPUT OUTPUT.

#include "files/heldgamefile.h"
#include "gamefile/gamefilereader.h"
#include "hostilenames.h"
#include "job/minimapjob.h"
#include "qt/imageview.h"
#include "realdata.h"
#include "render/indexedimage.h"
#include "testfiles.h"
#include "thumbnailer/thumbnailimage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// Runs the thumbnailer, with a file-size limit of that many bytes when given.
Outcome run(const QStringList &arguments, rlim_t fileSizeLimit = RLIM_INFINITY,
            const QString &command = program)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setChildProcessModifier([fileSizeLimit] {
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        if (fileSizeLimit != RLIM_INFINITY)
            ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(command, arguments);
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

// Runs the thumbnailer through bash, each argument given as its exact bytes.
Outcome runWithBytes(const QList<QByteArray> &arguments)
{
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray &argument : arguments) {
        script += QStringLiteral(" $'");
        for (const char byte : argument)
            script += QStringLiteral("\\x%1").arg(uint(quint8(byte)), 2, 16, QLatin1Char('0'));
        script += '\'';
    }
    return run({"-c", script, program}, RLIM_INFINITY, QStringLiteral("bash"));
}

mode_t typeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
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
    void failsWhenTheOutputCannotBeWritten_data();
    void failsWhenTheOutputCannotBeWritten();
    void givesUpOnWhatNeverEnds_data();
    void givesUpOnWhatNeverEnds();
    void opensNamesByTheirExactBytes_data();
    void opensNamesByTheirExactBytes();
    void confinesItselfBeforeReading();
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

    HeldGameFile reader(input);
    const std::unique_ptr<IndexedImage> minimap = createMinimap(reader).image;
    QVERIFY(minimap);
    RgbaImage thumbnail = thumbnailImage(*minimap, size);
    const QImage expected = imageView(thumbnail);
    QVERIFY(readFile(output).startsWith("\x89PNG"));
    const QImage written(output, "png");
    QVERIFY(written.hasAlphaChannel());
    QVERIFY(written.width() <= size && written.height() <= size);
    QCOMPARE(written.convertToFormat(QImage::Format_ARGB32), expected);
}

void TestOrvindelThumbnailer::showsRealMinimapsUnchangedInsideTheDiamond_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    if (!haveRealData() && !haveNewerFormatFiles())
        QSKIP(realDataMissing());
    if (haveRealData())
        for (const QString &name : realFiles(QStringLiteral("*.map")) + realFiles("*.sav"))
            QTest::newRow(qPrintable(name)) << realDataDir() << name;
    else
        qWarning("%s", realDataMissing());
    // The open engines' newer scenarios have a size of their own.
    if (haveNewerFormatFiles())
        for (const QString &name :
             newerFormatFiles(QStringLiteral("*.mapx")) + newerFormatFiles(QStringLiteral("*.svx")))
            QTest::newRow(qPrintable(name)) << newerFormatsDir() << name;
    else
        qWarning("%s", newerFormatsMissing());
}

// At the minimap's own size nothing is scaled, so every pixel can be held against
// the expected minimap: the same colour inside the diamond, transparent outside.
// curses.sav has black figure pixels inside the diamond; they stay opaque black.
void TestOrvindelThumbnailer::showsRealMinimapsUnchangedInsideTheDiamond()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    const QImage expected(folder + "/expected/" + name + ".png");
    QVERIFY(!expected.isNull());
    const int n = expected.width() / 2;
    const QString output = dir.filePath(name + ".png");
    const Outcome outcome = run({QString::number(expected.width()), folder + '/' + name, output});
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
    // A newer scenario has no fixed size, but one cut short is still damaged.
    if (haveNewerFormatFiles()) {
        const QByteArray newer = readFile(newerFormatsDir() + "/Rigomagus.mapx");
        QTest::newRow("newer scenario cut short")
            << "short.mapx" << newer.left(100000) << QByteArray("terrain grid");
    }
    QTest::newRow("zeros of a scenario's size: no tiles")
        << "zeros.map" << QByteArray(211692, '\0') << QByteArray("no tiles");
}

// No thumbnail and a failure exit, with one line that names the file, so that
// the file manager falls back to the type's icon. The output that the caller
// made (here with old bytes in it) is left empty, never removed.
void TestOrvindelThumbnailer::failsOnWhatIsNoGameFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, reason);
    const QString input = dir.filePath(name);
    QVERIFY(writeFile(input, bytes));
    const QString output = dir.filePath(name + ".png");
    QVERIFY(writeFile(output, "a thumbnail of something else"));
    const Outcome outcome = run({"128", input, output});
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.err.startsWith("orvindel-thumbnailer: " + input.toLocal8Bit() + ": "),
             outcome.err.constData());
    QVERIFY2(outcome.err.contains(reason), outcome.err.constData());
    QCOMPARE(outcome.err.count('\n'), 1);
    QCOMPARE(typeOf(output), mode_t(S_IFREG));
    QCOMPARE(readFile(output), QByteArray());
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

void TestOrvindelThumbnailer::failsWhenTheOutputCannotBeWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("missing folder") << "missing" << QByteArray("No such file or directory");
    QTest::newRow("folder") << "folder" << QByteArray("Is a directory");
    QTest::newRow("FIFO without a reader") << "fifo" << QByteArray("No such device or address");
    QTest::newRow("full device") << "full" << QByteArray("No space left on device");
    QTest::newRow("file-size limit") << "limit" << QByteArray("File too large");
}

// The write fails with the system's reason and a failure exit, at once; the
// output stays what it was (a device is never removed), and a regular file
// cut short by the file-size limit is left empty instead of half a PNG.
void TestOrvindelThumbnailer::failsWhenTheOutputCannotBeWritten()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, reason);
    QString output = dir.filePath(kind + ".png");
    rlim_t limit = RLIM_INFINITY;
    mode_t type = 0;
    if (kind == "missing") {
        output = dir.filePath(QStringLiteral("no such folder/thumb.png"));
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir(kind + ".png"));
        type = S_IFDIR;
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
        type = S_IFIFO;
    } else if (kind == "full") {
        // A full device of our own (major 1, minor 7); the system's is never touched.
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        QCOMPARE(::mknod(QFile::encodeName(output).constData(), S_IFCHR | 0666, makedev(1, 7)), 0);
        type = S_IFCHR;
    } else if (kind == "limit") {
        limit = 4096;
        type = S_IFREG;
    }
    // The largest flavour of the scenario is far larger than the limit.
    const Outcome outcome = run({"1024", demoScenario, output}, limit);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.err.startsWith("orvindel-thumbnailer: " + demoScenario.toLocal8Bit() +
                                    ": cannot write " + output.toLocal8Bit() + ": " + reason),
             outcome.err.constData());
    QVERIFY2(outcome.milliseconds < 10000, QByteArray::number(outcome.milliseconds));
    QCOMPARE(typeOf(output), type);
    if (kind == "limit")
        QCOMPARE(readFile(output), QByteArray());
}

void TestOrvindelThumbnailer::givesUpOnWhatNeverEnds_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("stalledOutput");
    QTest::newRow("input that never ends") << "stalled.sav" << false;
    // The name's '%1' must not take the number of seconds.
    QTest::newRow("input that never ends, '%' in its name") << "a%1b.sav" << false;
    QTest::newRow("output that is never read") << "" << true;
}

// A pipe that is open but never written blocks the read for ever, and a FIFO
// whose reader never reads blocks the write; the thumbnailer gives up at its
// time limit with a failure exit instead of holding the service.
void TestOrvindelThumbnailer::givesUpOnWhatNeverEnds()
{
    QFETCH(QString, input);
    QFETCH(bool, stalledOutput);
    const QString output = dir.filePath(QStringLiteral("stalled.png"));
    QFile::remove(output);
    int held = -1;
    if (stalledOutput) {
        input = demoScenario;
        QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
        // A reader that takes nothing, with a pipe buffer far smaller than the PNG.
        held = ::open(QFile::encodeName(output).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(held >= 0);
        ::fcntl(held, F_SETPIPE_SZ, 4096);
    } else {
        input = dir.filePath(input);
        QFile::remove(input);
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
        // A writer that writes nothing.
        held = ::open(QFile::encodeName(input).constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(held >= 0);
    }
    const Outcome outcome = run({"--time-limit", "1", "4096", input, output});
    ::close(held);
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(outcome.err,
             "orvindel-thumbnailer: " + input.toLocal8Bit() + ": gave up after 1 second\n");
    QVERIFY2(outcome.milliseconds < 10000, QByteArray::number(outcome.milliseconds));
    if (!stalledOutput) {
        QCOMPARE(readFile(output), QByteArray());
        QFile::remove(input);
    }
    QFile::remove(output);
}

void TestOrvindelThumbnailer::opensNamesByTheirExactBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const HostileName &name : nonUtf8Names())
        QTest::newRow(name.row) << name.bytes;
}

// A game file whose name is not valid UTF-8 is read by its exact bytes, and
// the thumbnail goes to the exact bytes of OUTPUT.
void TestOrvindelThumbnailer::opensNamesByTheirExactBytes()
{
    QFETCH(QByteArray, name);
    const QByteArray here = QFile::encodeName(dir.path()) + '/';
    const QByteArray input = here + name + ".sav";
    const QByteArray output = here + name + ".png";
    const QByteArray save = readFile(demoSave);
    const int fd = ::open(input.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, save.constData(), size_t(save.size())), ssize_t(save.size()));
    ::close(fd);
    const Outcome outcome = runWithBytes({"128", input, output});
    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
    const int png = ::open(output.constData(), O_RDONLY);
    QVERIFY2(png >= 0, "no thumbnail under the exact bytes of OUTPUT");
    QFile written;
    QVERIFY(written.open(png, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QCOMPARE(QImage::fromData(written.readAll(), "png").size(), QSize(128, 128));
    // QTemporaryDir cannot remove names that are not valid UTF-8.
    QCOMPARE(::unlink(input.constData()), 0);
    QCOMPARE(::unlink(output.constData()), 0);
}

// The thumbnailer opens its input and its output, then confines itself before
// it reads the game file: under strace the filter goes in after both opens,
// and every open after it is refused.
void TestOrvindelThumbnailer::confinesItselfBeforeReading()
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    const QString output = dir.filePath(QStringLiteral("confined.png"));
    const QString trace = dir.filePath(QStringLiteral("confined.trace"));
    // LeakSanitizer cannot work under ptrace.
    const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS",
            sanitizerOptions + (sanitizerOptions.isEmpty() ? "" : ":") + "detect_leaks=0");
    const Outcome outcome = run({"-f", "-qq", "-e", "trace=open,openat,openat2,seccomp,read", "-o",
                                 trace, program, "128", demoSave, output},
                                RLIM_INFINITY, strace);
    if (sanitizerOptions.isEmpty())
        qunsetenv("ASAN_OPTIONS");
    else
        qputenv("ASAN_OPTIONS", sanitizerOptions);
    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
    QVERIFY(QImage(output).size() == QSize(128, 128));

    const QList<QByteArray> lines = readFile(trace).split('\n');
    qsizetype confined = -1, openedInput = -1, openedOutput = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (confined < 0 && line.contains("seccomp(SECCOMP_SET_MODE_FILTER") &&
            line.trimmed().endsWith("= 0"))
            confined = i;
        if (line.contains('"' + demoSave.toLocal8Bit() + '"') && !line.contains("= -1"))
            openedInput = i;
        if (line.contains('"' + output.toLocal8Bit() + '"') && !line.contains("= -1"))
            openedOutput = i;
        if (confined >= 0 && i > confined && line.contains("open"))
            QVERIFY2(line.contains("= -1 EPERM"), line.constData());
    }
    QVERIFY2(confined >= 0, "no seccomp filter was installed");
    QVERIFY(openedInput >= 0 && openedInput < confined);
    QVERIFY(openedOutput >= 0 && openedOutput < confined);
    // The game file is read only after the filter is in.
    const QByteArray inputRead =
        " read(" + lines[openedInput].mid(lines[openedInput].lastIndexOf('=') + 2).trimmed() + ',';
    for (qsizetype i = 0; i < confined; ++i)
        QVERIFY2(!lines[i].contains(inputRead), lines[i].constData());
    bool readAfter = false;
    for (qsizetype i = confined + 1; i < lines.size(); ++i)
        readAfter = readAfter || lines[i].contains(inputRead);
    QVERIFY2(readAfter, inputRead.constData());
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
    QTest::newRow("size negative") << QStringList{"-5", demoSave, out};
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
