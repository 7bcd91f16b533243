// orvindel-render --gallery end to end: the page, the catalogue and the pictures
// of real and made-up files, and what a second run draws again.

#include "files/heldgamefile.h"
#include "gamefile/gamefilereader.h"
#include "gamefilebuilder.h"
#include "hostilenames.h"
#include "inlinedcatalogue.h"
#include "job/minimapjob.h"
#include "qt/imageview.h"
#include "realdata.h"
#include "render/indexedimage.h"
#include "renderprogram.h"
#include "testfolder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace GameFileBuilder;

namespace {

QJsonArray catalogueIn(const QString &folder)
{
    const QByteArray bytes = readFile(folder + "/catalogue.json");
    return QJsonDocument::fromJson(bytes).object().value("files").toArray();
}

QJsonObject entryFor(const QJsonArray &files, const QString &file)
{
    for (const QJsonValue &value : files)
        if (value.toObject().value("file").toString() == file)
            return value.toObject();
    return QJsonObject();
}

// The picture the job draws for a game file, at the gallery's scale, as RGB.
QImage drawnAtScale(const QString &path, int scale)
{
    HeldGameFile reader(path);
    const std::unique_ptr<IndexedImage> image = createMinimap(reader).image;
    if (!image)
        return QImage();
    const QImage minimap = imageView(*image);
    return minimap.scaled(minimap.size() * scale).convertToFormat(QImage::Format_RGB32);
}

QImage asRgb(const QString &path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// Checks a JSON document against the catalogue's schema with Python's jsonschema,
// the validator most sites that take such a catalogue use: empty when it holds,
// else what the validator said. Null when no validator is installed.
QString schemaComplaint(const QString &json)
{
    // Debian's python3, with python3-jsonschema, before any other on the path.
    QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable("python3");
    const QString check =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))\n";
    if (python.isEmpty() || runToEnd(python, {"-c", "import jsonschema"}).exitCode != 0)
        return QString();
    const Outcome outcome =
        runToEnd(python, {"-c", check, ORVINDEL_SOURCE_DIR "/cli/info.schema.json", json});
    return outcome.exitCode == 0 ? QStringLiteral("")
                                 : QString::fromUtf8(outcome.err.right(600) + " ");
}

qint64 modifiedOf(const QString &path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
}

// Every file below the folder with its bytes, and every link with its target:
// what a run must leave as it was.
QMap<QString, QByteArray> contentsOf(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    QDirIterator files(folder,
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QFileInfo info(file);
        contents.insert(file,
                        info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : readFile(file));
    }
    return contents;
}

QJsonObject stateIn(const QString &folder)
{
    return QJsonDocument::fromJson(readFile(folder + "/.orvindel-gallery-state.json")).object();
}

// A shell word that printf %b turns back into the exact bytes.
QString printfEscaped(const QByteArray &bytes)
{
    QString escaped;
    for (const char c : bytes)
        escaped += QStringLiteral("\\0%1").arg(uint(uchar(c)), 3, 8, QChar('0'));
    return escaped;
}

} // namespace

class TestGallery : public QObject
{
    Q_OBJECT

    TestFolder dir;

    QString path(const QString &name) const { return dir.filePath(name); }
    Outcome run(const QStringList &arguments) { return runRender(dir.path(), arguments); }

private slots:
    void init() { QVERIFY(dir.make()); }
    void cleanup() { dir.remove(); }

    // Every real file gets an entry with its facts, its minimap at scale 2
    // exactly as expected, and a thumbnail; the page needs nothing from outside
    // the folder.
    void realFilesGallery()
    {
        if (!haveRealData())
            QSKIP(realDataMissing());
        QStringList inputs;
        for (const QString &name : ::realFiles("*.map") + ::realFiles("*.sav"))
            inputs << QDir(realDataDir()).filePath(name);
        const Outcome outcome = run(QStringList{"-q", "--gallery", "out"} + inputs);
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);

        const QJsonArray files = catalogueIn(path("out"));
        QCOMPARE(files.size(), inputs.size());
        for (const QString &input : inputs) {
            // Each file given alone is shown by its own name.
            const QJsonObject entry = entryFor(files, QFileInfo(input).fileName());
            QVERIFY2(!entry.isEmpty(), qPrintable(input));
            QCOMPARE(entry.value("kind").toString(),
                     input.endsWith(".map") ? QString("scenario") : QString("saved game"));
            const QImage expected(realDataDir() + "/expected/" + QFileInfo(input).fileName() +
                                  ".png");
            const QImage image = asRgb(path("out/" + entry.value("image").toString()));
            QVERIFY2(image ==
                         expected.scaled(expected.size() * 2).convertToFormat(QImage::Format_RGB32),
                     qPrintable(input));
            // The facts the file holds, as --info gives them.
            const QJsonObject facts =
                QJsonDocument::fromJson(
                    readFile(realDataDir() + "/expected/" + QFileInfo(input).fileName() + ".json"))
                    .object();
            QCOMPARE(entry.value("scenario"), facts.value("scenario"));
            QCOMPARE(entry.value("city"), facts.value("city"));
            const QImage thumbnail(path("out/" + entry.value("thumbnail").toString()));
            QVERIFY2(!thumbnail.isNull() && thumbnail.width() <= 160 && thumbnail.width() >= 80,
                     qPrintable(input));
            // Clear outside the diamond, as the file manager's thumbnails; the
            // full picture stays the game's, opaque.
            QCOMPARE(qAlpha(thumbnail.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(thumbnail.pixel(thumbnail.width() - 1, thumbnail.height() / 2 - 1)),
                     255);
            QVERIFY(!QImage(path("out/" + entry.value("image").toString())).hasAlphaChannel());
        }

        const QString complaint = schemaComplaint(path("out/catalogue.json"));
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));

        const QString page = QString::fromUtf8(readFile(path("out/index.html")));
        QVERIFY(page.contains("<script type=\"application/json\" id=\"catalogue\">"));
        const QRegularExpression outside(
            QStringLiteral("(src|href|action)\\s*=\\s*[\"']?\\s*(https?:|//)|@import|url\\("));
        QVERIFY2(!outside.match(page).hasMatch(), qPrintable(outside.match(page).captured()));
        // The page's copy of the catalogue is the catalogue, its keys written once.
        const QByteArray pageBytes = readFile(path("out/index.html"));
        QCOMPARE(inlinedCatalogueFiles(pageBytes), catalogueIn(path("out")));
        const QJsonArray shapes = QJsonDocument::fromJson(inlinedCatalogueText(pageBytes))
                                      .object()
                                      .value("shapes")
                                      .toArray();
        QVERIFY(shapes.size() < inputs.size());
        QVERIFY(inlinedCatalogueText(pageBytes).count("\"kind\"") <= shapes.size());

        // The facts kept from this run hold to the schema when read back, and
        // the next run's catalogue is the same to the byte.
        const QByteArray catalogue = readFile(path("out/catalogue.json"));
        const Outcome again = run(QStringList{"--gallery", "out"} + inputs);
        QVERIFY2(again.err.contains(
                     QStringLiteral("%1 files, 0 drawn, %1 unchanged").arg(inputs.size()).toUtf8()),
                 again.err.constData());
        QCOMPARE(readFile(path("out/catalogue.json")), catalogue);
    }

    // Memory stays flat in the number of files: the state, the catalogue and
    // the page are written and the state read a record at a time, so a gallery
    // of 6,000 files (hard links to one saved game) peaks little above one of
    // 1,000, on its first run as on the next, which keeps every file: less than
    // 3.5 KiB more for each file added, where the program now adds 0.7 to 1.5
    // and holding the documents whole took some 10 KB a file, 50 MB more at
    // 6,000. The bound is per file added, so a larger count shows the same
    // slope, at 20,000 files in six times the time.
    void memoryStaysFlatInTheNumberOfFiles()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer's own memory would hide the program's");
#endif
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty())
            QSKIP("python3 is not installed; skipping");
        // The peak resident size of the program alone, in KiB, on standard output.
        const QString peak = "import resource, subprocess, sys\n"
                             "code = subprocess.run(sys.argv[1:], stderr=subprocess.DEVNULL)"
                             ".returncode\n"
                             "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n"
                             "sys.exit(code)\n";
        QVERIFY(writeFile(path("city.sav"), savedGame(TestMap::withLake(40, 1))));
        const int counts[2] = {1000, 6000};
        qint64 peaks[2][2] = {{0, 0}, {0, 0}};
        for (int size = 0; size < 2; ++size) {
            const QString folder = QStringLiteral("saves%1").arg(size);
            QVERIFY(QDir(dir.path()).mkdir(folder));
            for (int i = 0; i < counts[size]; ++i) {
                const QByteArray to =
                    QFile::encodeName(path(folder + QStringLiteral("/c%1.sav").arg(i)));
                QVERIFY(::link(QFile::encodeName(path("city.sav")).constData(), to.constData()) ==
                        0);
            }
            for (int run = 0; run < 2; ++run) {
                const Outcome outcome =
                    runToEnd(python,
                             {"-c", peak, renderProgram(), "-q", "-j", "2", "--size", "16",
                              "--gallery", folder + QStringLiteral("-out"), folder},
                             dir.path());
                QCOMPARE(outcome.exitCode, 0);
                peaks[size][run] = outcome.out.trimmed().toLongLong();
                QVERIFY(peaks[size][run] > 0);
            }
            QCOMPARE(catalogueIn(path(folder + QStringLiteral("-out"))).size(), counts[size]);
        }
        const qint64 boundKiB = (counts[1] - counts[0]) * 7 / 2;
        for (int run = 0; run < 2; ++run)
            QVERIFY2(peaks[1][run] < peaks[0][run] + boundKiB,
                     qPrintable(QStringLiteral("%1 KiB at %2 files, %3 KiB at %4")
                                    .arg(peaks[0][run])
                                    .arg(counts[0])
                                    .arg(peaks[1][run])
                                    .arg(counts[1])));
    }

    // A tree as players keep one: nested folders, upper-case suffixes, a link
    // back up the tree, a damaged file, a name that is markup and one that is
    // not UTF-8. Each game file gets one entry,
    // whatever the loop; a second run after a file went away drops it and its pictures and draws
    // nothing again.
    void galleryOfATree()
    {
        QVERIFY(QDir(dir.path()).mkpath("maps/a/b"));
        QVERIFY(writeFile(path("maps/a/b/deep.map"), scenario(TestMap::withLake(40, 0))));
        QVERIFY(writeFile(path("maps/UPPER.MAP"), scenario(TestMap::withLake(60, 1))));
        QVERIFY(writeFile(path("maps/a/Mixed.Sav"), savedGame(TestMap::withLake(80, 2))));
        QVERIFY(writeFile(path("maps/<script>x<script>.map"), scenario(TestMap::withLake(40, 2))));
        QVERIFY(
            writeFile(path("maps/damaged.sav"), savedGame(TestMap::withLake(40, 0)).left(4000)));
        QVERIFY(writeFile(path("maps/notes.txt"), "not a game file"));
        QVERIFY(QFile::link("..", path("maps/a/b/up")));
        // A name in Latin-1, as an old Windows copy leaves it: not valid UTF-8.
        const QByteArray latin1 = QFile::encodeName(path("maps")) + "/caf\xe9.map";
        const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        // QTemporaryDir cannot see such a name to remove it, so the test does.
        struct Unlink
        {
            QByteArray path;
            ~Unlink() { ::unlink(path.constData()); }
        } removeLatin1{latin1};
        const QByteArray bytes = scenario(TestMap::withLake(40, 1));
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        Outcome outcome = run({"--gallery", "out", "maps"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.contains("maps/damaged.sav: "), outcome.err.constData());
        QJsonArray files = catalogueIn(path("out"));
        QStringList listed;
        for (const QJsonValue &value : files)
            listed << value.toObject().value("file").toString();
        QCOMPARE(listed.size(), 6);
        // Named inside the folder given.
        for (const char *file :
             {"a/b/deep.map", "UPPER.MAP", "a/Mixed.Sav", "<script>x<script>.map", "damaged.sav"})
            QVERIFY2(listed.contains(QString::fromUtf8(file)), qPrintable(listed.join(", ")));
        // The Latin-1 name was read by its bytes and drawn, and is named with the
        // byte that is not UTF-8 spelled out.
        const QJsonObject cafe = entryFor(files, "caf\\xe9.map");
        QVERIFY2(cafe.contains("image"), qPrintable(listed.join(", ")));
        QCOMPARE(cafe.value("climate").toInt(), 1);
        QVERIFY(schemaComplaint(path("out/catalogue.json")).isEmpty());

        const QString upperImage =
            path("out/" + entryFor(files, "UPPER.MAP").value("image").toString());
        QVERIFY(QFileInfo::exists(upperImage));
        QVERIFY(QFile::remove(path("maps/UPPER.MAP")));
        outcome = run({"--gallery", "out", "maps"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.contains("5 files, 0 drawn, 4 unchanged, 1 failed"),
                 outcome.err.constData());
        QVERIFY(entryFor(catalogueIn(path("out")), "UPPER.MAP").isEmpty());
        QVERIFY(!QFileInfo::exists(upperImage));
    }

    // Each file is shown by its path inside the folder given, or by its own
    // name when given alone; names two files would share grow towards the
    // start of their paths only as far as tells them apart. No path of the
    // machine's own folders reaches the page, the catalogue, the state or the
    // pictures' names. "@" is the test's folder, given as an absolute path.
    void shownNames_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("file alone")
            << QStringList{"deep/er/a.map"} << QStringList{"deep/er/a.map"} << QStringList{"a.map"};
        QTest::newRow("absolute file alone")
            << QStringList{"deep/er/a.map"} << QStringList{"@/deep/er/a.map"}
            << QStringList{"a.map"};
        QTest::newRow("inside a folder") << QStringList{"maps/x/a.map", "maps/b.sav"}
                                         << QStringList{"maps"} << QStringList{"b.sav", "x/a.map"};
        QTest::newRow("inside an absolute folder")
            << QStringList{"maps/x/a.map", "maps/b.sav"} << QStringList{"@/maps/"}
            << QStringList{"b.sav", "x/a.map"};
        QTest::newRow("same name in two folders")
            << QStringList{"one/a.map", "two/a.map"} << QStringList{"one/a.map", "two/a.map"}
            << QStringList{"one/a.map", "two/a.map"};
        QTest::newRow("told apart further up") << QStringList{"p/q/s/a.map", "r/q/s/a.map"}
                                               << QStringList{"@/p/q/s/a.map", "@/r/q/s/a.map"}
                                               << QStringList{"p/q/s/a.map", "r/q/s/a.map"};
        QTest::newRow("only the twins grow")
            << QStringList{"one/a.map", "one/b.map", "two/a.map"} << QStringList{"one", "two"}
            << QStringList{"one/a.map", "b.map", "two/a.map"};
        QTest::newRow("a file alone and one in a folder")
            << QStringList{"a.map", "maps/a.map"} << QStringList{"a.map", "maps"}
            << QStringList{"a.map", "maps/a.map"};
    }
    void shownNames()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, shown);
        for (const QString &file : files) {
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(file).path()));
            QVERIFY(writeFile(path(file), scenario(TestMap::withLake(40, 0))));
        }
        for (QString &input : inputs)
            input.replace("@", dir.path());
        const Outcome outcome = run(QStringList{"-q", "--gallery", "out"} + inputs);
        QCOMPARE(outcome.exitCode, 0);
        QStringList names;
        for (const QJsonValue &entry : catalogueIn(path("out")))
            names << entry.toObject().value("file").toString();
        QCOMPARE(names, shown);
        const QByteArray machine = QFile::encodeName(dir.path());
        for (const char *written :
             {"out/index.html", "out/catalogue.json", "out/.orvindel-gallery-state.json"})
            QVERIFY2(!readFile(path(written)).contains(machine), written);
        for (const QString &picture : QDir(path("out/images")).entryList(QDir::Files))
            QVERIFY2(!picture.contains(QFileInfo(dir.path()).fileName()), qPrintable(picture));
        // A second run keeps every file under its name.
        QVERIFY2(run(QStringList{"--gallery", "out"} + inputs).err.contains(" 0 drawn"),
                 outcome.err.constData());
    }

    // Damaged files, odd names and upper-case suffixes: each gets its entry, a
    // failure its reason instead of pictures, and the exit status tells.
    void oddFiles()
    {
        QVERIFY(QDir(dir.path()).mkpath("maps/deeper/deepest"));
        const QString scriptName = "maps/<script>alert(\"&\")<script> \u00e9t\u00e9.map";
        QVERIFY(writeFile(path(scriptName), scenario(TestMap::withLake(40, 0))));
        QVERIFY(
            writeFile(path("maps/deeper/deepest/CITY.SAV"), savedGame(TestMap::withLake(60, 2))));
        QVERIFY(writeFile(path("maps/deeper/Island.Map"), scenario(TestMap::withLake(162, 1))));
        QVERIFY(
            writeFile(path("maps/damaged.sav"), savedGame(TestMap::withLake(60, 1)).left(3000)));
        const QStringList inputs{scriptName, "maps/deeper/deepest/CITY.SAV",
                                 "maps/deeper/Island.Map", "maps/damaged.sav"};

        const Outcome outcome = run(QStringList{"-q", "--gallery", "out"} + inputs);
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.err.count('\n'), 1);
        QVERIFY2(outcome.err.startsWith("orvindel-render: maps/damaged.sav: "),
                 outcome.err.constData());

        const QJsonArray files = catalogueIn(path("out"));
        QCOMPARE(files.size(), 4);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject entry = files[i].toObject();
            QCOMPARE(entry.value("file").toString(), QFileInfo(inputs[i]).fileName());
            QVERIFY(!entry.contains("error"));
            QCOMPARE(asRgb(path("out/" + entry.value("image").toString())),
                     drawnAtScale(path(inputs[i]), 2));
            // Picture names need no escaping anywhere.
            QVERIFY2(QRegularExpression("^(images|thumbnails)/[A-Za-z0-9._-]+\\.png$")
                         .match(entry.value("thumbnail").toString())
                         .hasMatch(),
                     qPrintable(entry.value("thumbnail").toString()));
        }
        const QJsonObject damaged = files[3].toObject();
        QCOMPARE(damaged.keys(), (QStringList{"error", "file"}));
        QVERIFY2(damaged.value("error").toString().contains("grid"),
                 qPrintable(damaged.value("error").toString()));
        const QString complaint = schemaComplaint(path("out/catalogue.json"));
        if (complaint.isNull())
            qWarning("python3 with jsonschema is not installed: the catalogue's schema is "
                     "not checked (tools/install-deps.sh test brings it)");
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        // Three pictures and three thumbnails, none for the damaged file.
        QCOMPARE(QDir(path("out/images")).entryList(QDir::Files).size(), 3);
        QCOMPARE(QDir(path("out/thumbnails")).entryList(QDir::Files).size(), 3);
    }

    // The open engines' newer files in a folder get an entry each, with the
    // reason that names their format; the same words reach standard error.
    void newerFormatsInAFolder()
    {
        QVERIFY(QDir(dir.path()).mkpath("maps"));
        QVERIFY(writeFile(path("maps/a.map"), scenario(TestMap::withLake(40, 0))));
        QVERIFY(writeFile(path("maps/b.svx"), int32(0) + int32(0xbe) + QByteArray(64, '\0')));
        QVERIFY(writeFile(path("maps/c.mapx"),
                          QByteArray("VERSION\0", 8) + int32(27) + QByteArray(64, '\0')));
        const Outcome outcome = run({"-q", "--gallery", "out", "maps"});
        QCOMPARE(outcome.exitCode, 1);
        const QJsonArray files = catalogueIn(path("out"));
        QCOMPARE(files.size(), 3);
        QVERIFY(entryFor(files, "a.map").contains("image"));
        const struct
        {
            const char *file;
            const char *reason;
        } newer[] = {{"maps/b.svx", "a saved game in the newer format of the open Caesar 3 engines "
                                    "(version 190), which Orvindel cannot read yet"},
                     {"maps/c.mapx", "a scenario in the newer format of the open Caesar 3 engines "
                                     "(version 27), which Orvindel cannot read yet"}};
        for (const auto &file : newer) {
            // Shown inside the folder given; named as given on standard error.
            const QJsonObject entry = entryFor(files, QFileInfo(file.file).fileName());
            QCOMPARE(entry.value("error").toString(), QString::fromUtf8(file.reason));
            const QByteArray line =
                QByteArray("orvindel-render: ") + file.file + ": " + file.reason + '\n';
            QVERIFY2(outcome.err.contains(line), outcome.err.constData());
        }
        QVERIFY(schemaComplaint(path("out/catalogue.json")).isEmpty());
    }

    // A folder of both formats: the game's own files and the open engines' newer
    // ones (a newer saved game also under a .sav name, as the engines name
    // campaign missions) each get their card and picture, exactly as expected;
    // each copy for download keeps the suffix of its kind and format.
    void mixedFolderOfBothFormats()
    {
        if (!haveNewerFormatFiles())
            QSKIP(newerFormatsMissing());
        QVERIFY(QDir(dir.path()).mkpath("mixed"));
        const QString examples = QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/");
        const QString newer = newerFormatsDir() + '/';
        const struct
        {
            QString source;
            QString file;
            const char *copySuffix;
        } files[] = {
            {examples + "demo.map", "demo.map", ".map"},
            {examples + "demo.sav", "demo.sav", ".sav"},
            {newer + "Rigomagus.mapx", "Rigomagus.mapx", ".mapx"},
            {newer + "Godlike OasisV2.svx", "Godlike OasisV2.svx", ".svx"},
            {newer + "Godlike OasisV2.svx", "mission.sav", ".svx"},
        };
        for (const auto &file : files)
            QVERIFY(QFile::copy(file.source, path("mixed/" + file.file)));
        const Outcome outcome = run({"-q", "--with-files", "--gallery", "out", "mixed"});
        QCOMPARE(outcome.exitCode, 0);
        const QJsonArray catalogue = catalogueIn(path("out"));
        QCOMPARE(catalogue.size(), int(std::size(files)));
        for (const auto &file : files) {
            const QJsonObject entry = entryFor(catalogue, file.file);
            QVERIFY2(!entry.isEmpty(), qPrintable(file.file));
            const QString name = QFileInfo(file.source).fileName();
            const QImage expected = file.source.startsWith(newer)
                                        ? QImage(newer + "expected/" + name + ".png")
                                              .convertToFormat(QImage::Format_RGB32)
                                        : drawnAtScale(file.source, 1);
            QVERIFY(!expected.isNull());
            QCOMPARE(asRgb(path("out/" + entry.value("image").toString())),
                     expected.scaled(expected.size() * 2));
            QCOMPARE(entry.value("format").toString() == "newer", file.source.startsWith(newer));
            const QString download = entry.value("download").toString();
            QVERIFY2(download.endsWith(file.copySuffix), qPrintable(download));
            QCOMPARE(readFile(path("out/" + download)), readFile(file.source));
        }
        const QString complaint = schemaComplaint(path("out/catalogue.json"));
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
    }

    // A second run draws only what changed since the first: by size and time of
    // modification. Files no longer listed lose their entry and pictures; a file
    // that fails now loses its old pictures; other settings draw everything.
    void secondRun()
    {
        const QStringList names{"a.map", "b.sav", "c.map"};
        QVERIFY(writeFile(path("a.map"), scenario(TestMap::withLake(40, 0))));
        QVERIFY(writeFile(path("b.sav"), savedGame(TestMap::withLake(60, 1))));
        QVERIFY(writeFile(path("c.map"), scenario(TestMap::withLake(80, 2))));
        Outcome outcome = run(QStringList{"--gallery", "out"} + names);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.contains("3 files, 3 drawn, 0 unchanged"), outcome.err.constData());
        const QJsonArray first = catalogueIn(path("out"));
        const QString pictureB = path("out/" + entryFor(first, "b.sav").value("image").toString());
        const QString pictureC = path("out/" + entryFor(first, "c.map").value("image").toString());
        // Old enough that a redraw shows in the picture's time.
        for (const QString &picture : QDir(path("out/images")).entryList(QDir::Files)) {
            QFile file(path("out/images/" + picture));
            QVERIFY(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(QDateTime::currentDateTime().addSecs(-600),
                                     QFileDevice::FileModificationTime));
        }
        const qint64 stampB = modifiedOf(pictureB);
        const QString pictureA = path("out/" + entryFor(first, "a.map").value("image").toString());
        const qint64 stampA = modifiedOf(pictureA);

        outcome = run(QStringList{"--gallery", "out"} + names);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.contains("3 files, 0 drawn, 3 unchanged"), outcome.err.constData());
        QCOMPARE(catalogueIn(path("out")), first);
        QCOMPARE(modifiedOf(pictureB), stampB);

        // b.sav changes (another climate, the same size), c.map is no longer named.
        QVERIFY(writeFile(path("b.sav"), savedGame(TestMap::withLake(60, 2))));
        outcome = run({"--gallery", "out", "a.map", "b.sav"});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.contains("2 files, 1 drawn, 1 unchanged"), outcome.err.constData());
        const QJsonArray second = catalogueIn(path("out"));
        QCOMPARE(second.size(), 2);
        QCOMPARE(entryFor(second, "b.sav").value("climate").toInt(), 2);
        QCOMPARE(asRgb(pictureB), drawnAtScale(path("b.sav"), 2));
        QCOMPARE(modifiedOf(pictureA), stampA);
        QVERIFY(!QFileInfo::exists(pictureC));

        // b.sav is damaged now: its entry tells why and its pictures go.
        QVERIFY(writeFile(path("b.sav"), QByteArray(100, '\1')));
        outcome = run({"--gallery", "out", "a.map", "b.sav"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(entryFor(catalogueIn(path("out")), "b.sav").contains("error"));
        QVERIFY(!QFileInfo::exists(pictureB));

        // Without figures every picture looks different: all are drawn again.
        QVERIFY(writeFile(path("b.sav"), savedGame(TestMap::withLake(60, 2))));
        outcome = run({"--gallery", "out", "--no-figures", "a.map", "b.sav"});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.contains("2 files, 2 drawn, 0 unchanged"), outcome.err.constData());
        QCOMPARE(entryFor(catalogueIn(path("out")), "b.sav").value("figuresDrawn").toInt(-1), 0);
    }

    // --text-encoding reads the files' texts in another code page; a run in
    // another one than the last reads every file again.
    void textEncoding()
    {
        TestMap map = TestMap::withLake(40, 0);
        map.facts.playerName = "\xc8\xe2\xe0\xed"; // "Ivan" in Windows-1251
        QVERIFY(writeFile(path("ivan.sav"), savedGame(map)));
        Outcome outcome = run({"--gallery", "out", "--text-encoding", "windows-1251", "ivan.sav"});
        QCOMPARE(outcome.exitCode, 0);
        const auto governor = [this] {
            return entryFor(catalogueIn(path("out")), "ivan.sav")
                .value("city")
                .toObject()
                .value("playerName")
                .toString();
        };
        QCOMPARE(governor(), QString::fromUtf8("\u0418\u0432\u0430\u043d"));
        outcome = run({"--gallery", "out", "ivan.sav"});
        QVERIFY2(outcome.err.contains("1 file, 1 drawn, 0 unchanged"), outcome.err.constData());
        QCOMPARE(governor(), QString::fromUtf8("\u00c8\u00e2\u00e0\u00ed"));
    }

    // The schema holds the catalogue to its form: these break it.
    void schemaRejects_data()
    {
        QTest::addColumn<QByteArray>("catalogue");
        const QByteArray drawn = "\"kind\":\"scenario\",\"mapSize\":40,\"climate\":0,"
                                 "\"colours\":20,\"image\":\"images/a.png\"";
        QTest::newRow("no files") << QByteArray("{}");
        QTest::newRow("drawn without thumbnail")
            << "{\"files\":[{\"file\":\"a.map\"," + drawn + "}]}";
        QTest::newRow("picture outside the folder")
            << "{\"files\":[{\"file\":\"a.map\"," + drawn + ",\"thumbnail\":\"../a.png\"}]}";
        QTest::newRow("failure without reason") << QByteArray("{\"files\":[{\"file\":\"a.map\"}]}");
        QTest::newRow("failure with a picture") << QByteArray(
            "{\"files\":[{\"file\":\"a.map\",\"error\":\"x\",\"image\":\"images/a.png\"}]}");
    }
    void schemaRejects()
    {
        QFETCH(QByteArray, catalogue);
        QVERIFY(writeFile(path("catalogue.json"), catalogue));
        const QString complaint = schemaComplaint(path("catalogue.json"));
        if (complaint.isNull())
            QSKIP(
                "python3 with jsonschema is not installed (tools/install-deps.sh test brings it)");
        QVERIFY(!complaint.isEmpty());
    }

    // The record of the last run is only a hint: a damaged one draws everything
    // again, and names in it that are not the program's own pictures (a path
    // out of the folder) are never removed.
    void untrustedState()
    {
        QVERIFY(writeFile(path("a.map"), scenario(TestMap::withLake(40, 0))));
        QVERIFY(writeFile(path("victim.png"), "keep me"));
        QVERIFY(QDir(dir.path()).mkpath("out"));
        QVERIFY(writeFile(path("out/victim.png"), "keep me too"));
        QVERIFY(QDir(dir.path()).mkpath("out/images"));
        QVERIFY(QDir(dir.path()).mkpath("out/thumbnails"));
        // Names inside the gallery's folders that are not the program's own.
        QVERIFY(writeFile(path("out/images/victim.png"), "keep me"));
        QVERIFY(writeFile(path("out/thumbnails/victim.png"), "keep me"));
        const QByteArray entry = "{\"file\":\"gone.map\",\"kind\":\"scenario\"}";
        const QByteArray settings = "scale=2 size=0 figures=1 thumbnail=160";
        for (const QByteArray &name :
             {QByteArray("../../victim"), QByteArray("../victim"),
              QByteArray("victim/../../../victim"), QByteArray("victim")}) {
            const QJsonObject record{{"file", "gone.map"},
                                     {"size", 1},
                                     {"modified", "1"},
                                     {"name", QString::fromUtf8(name)},
                                     {"entry", QString::fromUtf8(entry)}};
            const QJsonObject state{{"version", 1},
                                    {"settings", QString::fromUtf8(settings)},
                                    {"files", QJsonArray{record}}};
            QVERIFY(
                writeFile(path("out/.orvindel-gallery-state.json"), QJsonDocument(state).toJson()));
            const Outcome outcome = run({"--gallery", "out", "a.map"});
            QCOMPARE(outcome.exitCode, 0);
            QCOMPARE(readFile(path("victim.png")), QByteArray("keep me"));
            QCOMPARE(readFile(path("out/victim.png")), QByteArray("keep me too"));
            QCOMPARE(readFile(path("out/images/victim.png")), QByteArray("keep me"));
            QCOMPARE(readFile(path("out/thumbnails/victim.png")), QByteArray("keep me"));
        }

        QVERIFY(writeFile(path("out/.orvindel-gallery-state.json"), "{\"files\": [tru"));
        const Outcome outcome = run({"--gallery", "out", "a.map"});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.contains("1 file, 1 drawn, 0 unchanged"), outcome.err.constData());
        QCOMPARE(catalogueIn(path("out")).size(), 1);
    }

    // Links planted inside the gallery's folder lead nowhere: the run fails
    // naming the link, and nothing outside the folder is touched. OUTDIR itself
    // may be a link.
    void plantedLinks_data()
    {
        QTest::addColumn<QString>("link");   // inside out/
        QTest::addColumn<QString>("target"); // inside home/
        QTest::newRow("page") << "index.html"
                              << "notes.txt";
        QTest::newRow("catalogue") << "catalogue.json"
                                   << "notes.txt";
        QTest::newRow("state") << ".orvindel-gallery-state.json"
                               << "notes.txt";
        QTest::newRow("lock") << ".orvindel-gallery.lock"
                              << "notes.txt";
        QTest::newRow("pictures") << "images"
                                  << "Pictures";
        QTest::newRow("thumbnails") << "thumbnails"
                                    << "Pictures";
        QTest::newRow("picture") << "images/PICTURE"
                                 << "thesis.txt";
        QTest::newRow("thumbnail") << "thumbnails/PICTURE"
                                   << "thesis.txt";
        QTest::newRow("copies") << "files"
                                << "Pictures";
        QTest::newRow("copy") << "files/COPY"
                              << "thesis.txt";
    }
    void plantedLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QVERIFY(QDir(dir.path()).mkpath("home/Pictures"));
        QVERIFY(writeFile(path("home/notes.txt"), "my notes"));
        QVERIFY(writeFile(path("home/thesis.txt"), "my thesis"));
        QVERIFY(writeFile(path("home/Pictures/holiday.png"), "a holiday"));
        QVERIFY(writeFile(path("a.map"), scenario(TestMap::withLake(40, 0))));
        QVERIFY(run({"--with-files", "--gallery", "out", "a.map"}).exitCode == 0);
        // The picture's name is easy to foresee; so is a change of the file.
        const QString picture =
            QFileInfo(entryFor(catalogueIn(path("out")), "a.map").value("image").toString())
                .fileName();
        link.replace("PICTURE", picture);
        link.replace("COPY", QFileInfo(picture).completeBaseName() + ".map");
        QVERIFY(writeFile(path("a.map"), scenario(TestMap::withLake(40, 1))));
        // The record of the last run names a picture where the link leads.
        QJsonObject state = stateIn(path("out"));
        QJsonArray files = state.value("files").toArray();
        files.append(QJsonObject{{"file", "holiday.map"}, {"name", "holiday"}});
        state.insert("files", files);
        QVERIFY(writeFile(path("out/.orvindel-gallery-state.json"), QJsonDocument(state).toJson()));
        if (QFileInfo(path("out/" + link)).isDir())
            QVERIFY(QDir(path("out/" + link)).removeRecursively());
        else
            QVERIFY(QFile::remove(path("out/" + link)));
        QVERIFY(QFile::link(path("home/" + target), path("out/" + link)));
        const QMap<QString, QByteArray> home = contentsOf(path("home"));

        const Outcome outcome = run({"--with-files", "--gallery", "out", "a.map"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.contains(QFileInfo(link).fileName().toUtf8() + " is a symbolic link"),
                 outcome.err.constData());
        QCOMPARE(contentsOf(path("home")), home);
    }
    // --with-files: each game file's copy beside the pictures, the same bytes
    // and time, linked from its entry; a changed file's copy is replaced, a
    // gone file's removed, and a run without the option removes them all.
    void withFiles()
    {
        const QByteArray first = scenario(TestMap::withLake(40, 0));
        const QByteArray saved = savedGame(TestMap::withLake(60, 1));
        QVERIFY(writeFile(path("a.map"), first));
        QVERIFY(writeFile(path("b.sav"), saved));
        QVERIFY(writeFile(path("c.map"), scenario(TestMap::withLake(40, 2))));
        const auto copyOf = [this](const QString &file) {
            const QJsonObject entry = entryFor(catalogueIn(path("out")), file);
            return entry.value("download").toString();
        };
        QCOMPARE(run({"--with-files", "--gallery", "out", "a.map", "b.sav", "c.map"}).exitCode, 0);
        QVERIFY2(copyOf("a.map").startsWith("files/a.map-") && copyOf("a.map").endsWith(".map"),
                 qPrintable(copyOf("a.map")));
        QVERIFY2(copyOf("b.sav").endsWith(".sav"), qPrintable(copyOf("b.sav")));
        QCOMPARE(readFile(path("out/" + copyOf("a.map"))), first);
        QCOMPARE(readFile(path("out/" + copyOf("b.sav"))), saved);
        QCOMPARE(modifiedOf(path("out/" + copyOf("b.sav"))), modifiedOf(path("b.sav")));
        QVERIFY(schemaComplaint(path("out/catalogue.json")).isEmpty());
        QCOMPARE(entryFor(inlinedCatalogueFiles(readFile(path("out/index.html"))), "a.map")
                     .value("download")
                     .toString(),
                 copyOf("a.map"));

        // a.map changes into a saved game, c.map goes.
        const QString oldCopy = copyOf("a.map");
        const QString keptCopy = copyOf("c.map");
        QVERIFY(writeFile(path("a.map"), saved + "x"));
        Outcome outcome = run({"--with-files", "--gallery", "out", "a.map", "b.sav"});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.contains("2 files, 1 drawn, 1 unchanged"), outcome.err.constData());
        QCOMPARE(readFile(path("out/" + copyOf("a.map"))), saved + "x");
        QVERIFY(copyOf("a.map").endsWith(".sav"));
        QVERIFY(!QFileInfo::exists(path("out/" + oldCopy)));
        QVERIFY(!QFileInfo::exists(path("out/" + keptCopy)));
        QCOMPARE(QDir(path("out/files")).entryList(QDir::Files | QDir::Hidden).size(), 2);

        // A kept file gets its copy when the option comes later, and every
        // copy goes when it is left out.
        QVERIFY(QFile::remove(path("out/" + copyOf("b.sav"))));
        outcome = run({"--with-files", "--gallery", "out", "a.map", "b.sav"});
        QVERIFY2(outcome.err.contains("2 files, 0 drawn, 2 unchanged"), outcome.err.constData());
        QCOMPARE(readFile(path("out/" + copyOf("b.sav"))), saved);
        outcome = run({"--gallery", "out", "a.map", "b.sav"});
        QVERIFY2(outcome.err.contains("2 files, 0 drawn, 2 unchanged"), outcome.err.constData());
        QVERIFY(copyOf("a.map").isEmpty());
        QCOMPARE(QDir(path("out/files")).entryList(QDir::Files | QDir::Hidden).size(), 0);
        QCOMPARE(run({"--with-files", "a.map"}).exitCode, 2);
    }

    void outputFolderIsALink()
    {
        QVERIFY(QDir(dir.path()).mkpath("home/www/maps"));
        QVERIFY(QFile::link(path("home/www/maps"), path("public_html")));
        QVERIFY(writeFile(path("a.map"), scenario(TestMap::withLake(40, 0))));
        const Outcome outcome = run({"--gallery", "public_html", "a.map"});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(catalogueIn(path("home/www/maps")).size(), 1);
        QVERIFY(QFileInfo(path("public_html")).isSymLink());
    }

    // One run at a time on a gallery: while another holds the gallery's lock a
    // run stops at once, saying so, and writes nothing.
    void oneRunAtATime()
    {
        QVERIFY(writeFile(path("a.map"), scenario(TestMap::withLake(40, 0))));
        QVERIFY(QDir(dir.path()).mkpath("out"));
        const QByteArray lock = QFile::encodeName(path("out/.orvindel-gallery.lock"));
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        Outcome outcome = run({"--gallery", "out", "a.map"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.contains("another run is writing the gallery in out"),
                 outcome.err.constData());
        QVERIFY(!QFileInfo::exists(path("out/index.html")));
        QVERIFY(!QFileInfo::exists(path("out/.orvindel-gallery-state.json")));
        ::close(fd);
        outcome = run({"--gallery", "out", "a.map"});
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(catalogueIn(path("out")).size(), 1);
    }

    // A record whose facts do not hold to the catalogue's schema, or whose
    // numbers are not whole numbers that fit, is not trusted: the file is read
    // and drawn again, and the page gets its true facts.
    void tamperedState_data()
    {
        QTest::addColumn<QString>("member"); // of the record; "entry." for its entry's
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("thumbnail elsewhere")
            << "entry.thumbnail" << QJsonValue("https://example.invalid/x.png");
        QTest::newRow("image outside") << "entry.image" << QJsonValue("../../x.png");
        QTest::newRow("another picture's image") << "entry.image" << QJsonValue("images/b.png");
        QTest::newRow("map size out of range") << "entry.mapSize" << QJsonValue(9999);
        QTest::newRow("fraction") << "entry.colours" << QJsonValue(2.5);
        QTest::newRow("member not in the schema") << "entry.onload" << QJsonValue("alert(1)");
        QTest::newRow("another file's entry") << "entry.file" << QJsonValue("b.map");
        QTest::newRow("no entry") << "entry" << QJsonValue();
        QTest::newRow("size too large for a number") << "size" << QJsonValue(1e300);
        QTest::newRow("size as a number") << "size" << QJsonValue(1234);
        QTest::newRow("size past 64 bits") << "size" << QJsonValue("99999999999999999999");
        QTest::newRow("negative size") << "size" << QJsonValue("-1");
        QTest::newRow("inode not a number") << "inode" << QJsonValue("1e3");
    }
    void tamperedState()
    {
        QFETCH(QString, member);
        QFETCH(QJsonValue, value);
        QVERIFY(writeFile(path("a.map"), scenario(TestMap::withLake(40, 0))));
        QVERIFY(run({"--gallery", "out", "a.map"}).exitCode == 0);
        const QJsonArray first = catalogueIn(path("out"));
        Outcome outcome = run({"--gallery", "out", "a.map"});
        QVERIFY2(outcome.err.contains("1 file, 0 drawn, 1 unchanged"), outcome.err.constData());

        QJsonObject state = stateIn(path("out"));
        QJsonArray files = state.value("files").toArray();
        QJsonObject record = files[0].toObject();
        if (member.startsWith("entry.")) {
            QJsonObject entry = record.value("entry").toObject();
            entry.insert(member.mid(6), value);
            record.insert("entry", entry);
        } else if (value.isNull()) {
            record.remove(member);
        } else {
            record.insert(member, value);
        }
        files[0] = record;
        state.insert("files", files);
        QVERIFY(writeFile(path("out/.orvindel-gallery-state.json"), QJsonDocument(state).toJson()));
        outcome = run({"--gallery", "out", "a.map"});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.err.contains("1 file, 1 drawn, 0 unchanged"), outcome.err.constData());
        QCOMPARE(catalogueIn(path("out")), first);
        QVERIFY(!readFile(path("out/index.html")).contains("example.invalid"));
    }

    // A file put in the place of another with the same size and modification
    // time, as cp -p, touch -r or unpacking a map pack leave it, is drawn again.
    void sameSizeAndTime_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("new file renamed over it (cp -p)") << false;
        QTest::newRow("rewritten in place (touch -r)") << true;
    }
    void sameSizeAndTime()
    {
        QFETCH(bool, inPlace);
        QVERIFY(writeFile(path("a.map"), scenario(TestMap::withLake(60, 0))));
        QVERIFY(run({"--gallery", "out", "a.map"}).exitCode == 0);
        const QByteArray file = QFile::encodeName(path("a.map"));
        struct stat before;
        QCOMPARE(::stat(file.constData(), &before), 0);
        const QByteArray other = scenario(TestMap::withLake(60, 2));
        QCOMPARE(qint64(other.size()), qint64(before.st_size));
        if (inPlace) {
            QVERIFY(writeFile(path("a.map"), other));
        } else {
            QVERIFY(writeFile(path("b.map"), other));
            QVERIFY(::rename(QFile::encodeName(path("b.map")).constData(), file.constData()) == 0);
        }
        // The modification time to the nanosecond, as touch -r sets it.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
        struct stat after;
        QCOMPARE(::stat(file.constData(), &after), 0);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_size, before.st_size);

        const Outcome outcome = run({"--gallery", "out", "a.map"});
        QVERIFY2(outcome.err.contains("1 file, 1 drawn, 0 unchanged"), outcome.err.constData());
        QCOMPARE(entryFor(catalogueIn(path("out")), "a.map").value("climate").toInt(), 2);
    }

    // A run killed while it draws with other settings leaves a gallery that
    // the next run does not trust: every picture it drew is drawn again. What
    // a killed run left of its temporary files goes; other names stay.
    void interruptedRun()
    {
        QStringList names;
        for (int i = 0; i < 40; ++i) {
            names << QStringLiteral("m%1.map").arg(i);
            QVERIFY(writeFile(path(names.last()), scenario(TestMap::withLake(162, quint8(i % 3)))));
        }
        QCOMPARE(run(QStringList{"-q", "--gallery", "out"} + names).exitCode, 0);
        const QStringList pictures = QDir(path("out/images")).entryList(QDir::Files);
        QCOMPARE(pictures.size(), 40);
        const auto widthOf = [this](const QString &picture) {
            return QImageReader(path("out/images/" + picture)).size().width();
        };
        const int width = widthOf(pictures[0]);
        QVERIFY(width > 0);

        // At scale 6, killed once its first picture is written.
        QProcess killed;
        killed.setWorkingDirectory(dir.path());
        killed.start(renderProgram(),
                     QStringList{"-q", "-j", "1", "--scale", "6", "--gallery", "out"} + names);
        QVERIFY(killed.waitForStarted());
        const auto wide = [&] {
            for (const QString &picture : pictures)
                if (widthOf(picture) > width)
                    return true;
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        while (!wide() && killed.state() == QProcess::Running && waited.elapsed() < 60000)
            QThread::msleep(5);
        ::kill(pid_t(killed.processId()), SIGKILL);
        killed.waitForFinished();
        QVERIFY(wide());
        QVERIFY2(killed.exitStatus() == QProcess::CrashExit, "the run ended before it was killed");

        // What a killed run of each file leaves behind, and names that are not
        // the gallery's own.
        const QStringList leftovers{"out/images/." + pictures[0] + ".abcd1234",
                                    "out/thumbnails/." + pictures[1] + ".0123wxyz",
                                    "out/.index.html.k2l3m4n5", "out/.catalogue.json.aaaaaaaa"};
        const QStringList others{"out/images/.holiday.png.abcd1234", "out/.notes.txt.abcd1234",
                                 "out/images/." + pictures[0] + ".ABCD1234"};
        for (const QString &file : leftovers + others)
            QVERIFY(writeFile(path(file), "partly written"));

        const Outcome outcome = run(QStringList{"--gallery", "out"} + names);
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(!outcome.err.contains(" 0 drawn"), outcome.err.constData());
        for (const QJsonValue &entry : catalogueIn(path("out")))
            QCOMPARE(widthOf(QFileInfo(entry.toObject().value("image").toString()).fileName()),
                     width);
        for (const QString &file : leftovers)
            QVERIFY2(!QFileInfo::exists(path(file)), qPrintable(file));
        for (const QString &file : others)
            QCOMPARE(readFile(path(file)), QByteArray("partly written"));
    }

    // The pictures of a file that failed go only once the new page, which no
    // longer shows them, is written.
    void failedPicturesAfterThePage()
    {
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed (Debian package strace)");
        QVERIFY(writeFile(path("a.map"), scenario(TestMap::withLake(40, 0))));
        QVERIFY(writeFile(path("b.sav"), savedGame(TestMap::withLake(40, 1))));
        QVERIFY(run({"--gallery", "out", "a.map", "b.sav"}).exitCode == 0);
        const QString picture =
            QFileInfo(entryFor(catalogueIn(path("out")), "b.sav").value("image").toString())
                .fileName();
        QVERIFY(writeFile(path("b.sav"), QByteArray(100, '\1')));
        const Outcome outcome =
            runToEnd(strace,
                     {"-f", "-e", "trace=rename,renameat,renameat2,unlink,unlinkat",
                      renderProgram(), "--gallery", "out", "a.map", "b.sav"},
                     dir.path());
        QCOMPARE(outcome.exitCode, 1);
        const QByteArrayList calls = outcome.err.split('\n');
        qsizetype page = -1, removed = -1;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            if (calls[i].contains("rename") && calls[i].contains("\"index.html\""))
                page = i;
            if (calls[i].contains("unlink") && calls[i].contains(picture.toUtf8()) && removed < 0)
                removed = i;
        }
        QVERIFY2(page >= 0 && removed >= 0, outcome.err.right(3000).constData());
        QVERIFY2(removed > page, outcome.err.right(3000).constData());
        QVERIFY(!QFileInfo::exists(path("out/images/" + picture)));
    }

    // OUTDIR is the exact bytes of the command line, whatever they are.
    void folderNameBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        for (const HostileName &name : nonUtf8Names())
            QTest::newRow(name.row) << "gal" + name.bytes;
    }
    void folderNameBytes()
    {
        QFETCH(QByteArray, name);
        QVERIFY(writeFile(path("a.map"), scenario(TestMap::withLake(40, 0))));
        // QTemporaryDir cannot remove such a name, so the test does.
        struct Remove
        {
            QString folder;
            ~Remove() { runToEnd("rm", {"-rf", "--", folder}); }
        } remove{path("gallery")};
        QVERIFY(QDir(dir.path()).mkpath("gallery"));
        // The shell hands the bytes on as they are, which QProcess cannot.
        const Outcome outcome = runToEnd(
            "sh",
            {"-c", "cd gallery && exec \"$0\" -q --gallery \"$(printf %b \"$1\")\" ../a.map",
             renderProgram(), printfEscaped(name)},
            dir.path());
        QCOMPARE(outcome.exitCode, 0);
        const QByteArray folder = QFile::encodeName(path("gallery")) + '/';
        struct stat status;
        QCOMPARE(::stat((folder + name + "/index.html").constData(), &status), 0);
        QCOMPARE(::stat((folder + name + "/images").constData(), &status), 0);
        // Nothing else: no folder with the bytes decoded and encoded again.
        QList<QByteArray> names;
        DIR *listing = ::opendir(folder.constData());
        QVERIFY(listing);
        while (const dirent *entry = ::readdir(listing))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names.append(entry->d_name);
        ::closedir(listing);
        QCOMPARE(names, QList<QByteArray>{name});
    }

    // A gallery folder that cannot be made: a clear word, and the file in its
    // way stays as it was.
    void folderInTheWay()
    {
        QVERIFY(writeFile(path("a.map"), scenario(TestMap::withLake(40, 0))));
        QVERIFY(writeFile(path("out"), "not a folder"));
        const Outcome outcome = run({"--gallery", "out", "a.map"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.contains("cannot create the folder out"), outcome.err.constData());
        QCOMPARE(readFile(path("out")), QByteArray("not a folder"));
    }
};

QTEST_GUILESS_MAIN(TestGallery)
#include "tst_gallery.moc"
