// Hostile names and texts through every command of orvindel-render and through
// orvindel-thumbnailer: names that are not UTF-8 are opened and written by
// their exact bytes, a game file's own texts reach no terminal raw, and no '%'
// in a name or a text is read as a marker of the message it goes into.

#include "files/pathtext.h"
#include "gamefilebuilder.h"
#include "hostilenames.h"
#include "pngchunks.h"
#include "processrun.h"
#include "testfolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTest>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace GameFileBuilder;

namespace {

const QByteArray renderProgram = ORVINDEL_BINARY_DIR "/orvindel-render";
const QByteArray thumbnailerProgram = ORVINDEL_BINARY_DIR "/orvindel-thumbnailer";

// A bash word for exactly these bytes: $'\xHH...'.
QString shellWord(const QByteArray &bytes)
{
    QString word = QStringLiteral("$'");
    for (const char byte : bytes)
        word += QStringLiteral("\\x") + QString::number(quint8(byte), 16).rightJustified(2, '0');
    return word + QLatin1Char('\'');
}

// Runs the program in the folder with arguments of any bytes; QProcess would
// pass them through text, which holds no invalid UTF-8.
Outcome runWithBytes(const QByteArray &program, const QList<QByteArray> &arguments,
                     const QString &folder)
{
    QString script = QStringLiteral("exec ") + shellWord(program);
    for (const QByteArray &argument : arguments)
        script += QLatin1Char(' ') + shellWord(argument);
    return runToEnd(QStringLiteral("bash"), {QStringLiteral("-c"), script}, folder);
}

bool createFile(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

QByteArray fileBytes(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return QByteArray();
    return file.readAll();
}

bool isRegularFile(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The names in the folder, sorted, without "." and "..".
QList<QByteArray> entriesOf(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *listing = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(listing))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names.append(entry->d_name);
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the output holds anything that steers a terminal: a control byte but
// the line ends, DEL, or a C1 control character in UTF-8.
bool steersTerminal(const QByteArray &output)
{
    for (qsizetype i = 0; i < output.size(); ++i) {
        const quint8 byte = quint8(output[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < output.size() && quint8(output[i + 1]) >= 0x80 &&
            quint8(output[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// A saved game of the city "testmap" whose road is `road` tiles long, so that
// saves with different roads show different pictures.
TestMap cityMap(int road)
{
    TestMap map;
    for (int x = 61; x < 61 + road; ++x)
        map.terrain[size_t(80 * side + x)] = 64;
    return map;
}

// A map whose governor, map name and description are all the text.
TestMap mapWithTexts(const QByteArray &text)
{
    TestMap map = cityMap(10);
    map.facts.playerName = text;
    map.facts.scenarioName = text;
    map.facts.briefDescription = text;
    return map;
}

// What --describe prints for a file of mapWithTexts(): the file and the
// texts as they are shown.
QByteArray describedSave(const QString &file, const QString &text)
{
    return (file + QStringLiteral(": saved game, 40 x 40 tiles, central climate\n  ") + text +
            QStringLiteral(", 98 BC: ") + text +
            QStringLiteral("; 1,234 citizens, -50 denarii; goals culture 30, prosperity 40, "
                           "favour 60, population 5,000, survive years 7\n  governor ") +
            text +
            QStringLiteral(", June 98 BC; tax 9%; ratings culture 10, prosperity 20, peace 30, "
                           "favour 40\n  from 100 BC; 3 requests and 2 invasions scheduled; Rome "
                           "supplies wheat; rank Quaestor\n"))
        .toUtf8();
}

QByteArray describedScenario(const QString &file, const QString &name, const QString &text)
{
    return (file + QStringLiteral(": scenario, 40 x 40 tiles, central climate\n  ") + name +
            QStringLiteral(", 100 BC: ") + text +
            QStringLiteral("; 8,000 denarii to start; goals culture 30, prosperity 40, favour "
                           "60, population 5,000, survive years 7\n  3 requests and 2 invasions "
                           "scheduled; Rome supplies wheat; rank Quaestor\n"))
        .toUtf8();
}

// The texts of an animated PNG's frames, in order.
QStringList frameTexts(const QByteArray &png)
{
    QStringList texts;
    for (const PngChunk &chunk : pngChunks(png)) {
        if (chunk.type == "tEXt")
            texts << QString::fromLatin1(chunk.data.mid(chunk.data.indexOf('\0') + 1));
        else if (chunk.type == "iTXt")
            texts << QString::fromUtf8(chunk.data.mid(chunk.data.indexOf('\0') + 5));
    }
    return texts;
}

void addRows(const QList<HostileName> &names)
{
    QTest::addColumn<QByteArray>("name");
    for (const HostileName &name : names)
        QTest::newRow(name.row) << name.bytes;
}

} // namespace

class TestHostileNames : public QObject
{
    Q_OBJECT

    TestFolder dir;
    QByteArray here; // the test's folder, with a '/'

    Outcome render(const QList<QByteArray> &arguments)
    {
        return runWithBytes(renderProgram, arguments, dir.path());
    }

private slots:
    void init()
    {
        QVERIFY(dir.make());
        here = dir.bytes();
    }
    void cleanup() { dir.remove(); }

    // A plain run draws N.sav into N.png beside it; a damaged N!.map fails with
    // its name shown escaped.
    void plainRunWritesBesideTheInput_data() { addRows(nonUtf8Names()); }
    void plainRunWritesBesideTheInput()
    {
        QFETCH(QByteArray, name);
        QVERIFY(createFile(here + name + ".sav", savedGame(cityMap(10))));
        QVERIFY(createFile(here + name + "!.map", QByteArray(5, '\0')));
        const Outcome outcome = render({"-q", name + ".sav", name + "!.map"});
        QCOMPARE(outcome.err, "orvindel-render: " + displayPath(name + "!.map").toUtf8() +
                                  ": too short to be a Caesar 3 scenario or saved game (kind "
                                  "marker: the file is shorter than 8 bytes)\n");
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(fileBytes(here + name + ".png").startsWith("\x89PNG"));
    }

    // -o names a folder of such a name, which gets the images of such inputs.
    void outputFolder_data() { addRows(nonUtf8Names()); }
    void outputFolder()
    {
        QFETCH(QByteArray, name);
        QCOMPARE(::mkdir((here + name).constData(), 0755), 0);
        QVERIFY(createFile(here + name + ".sav", savedGame(cityMap(10))));
        QVERIFY(createFile(here + "plain.sav", savedGame(cityMap(20))));
        const Outcome outcome = render({"-q", "-o", name, name + ".sav", "plain.sav"});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(fileBytes(here + name + '/' + name + ".png").startsWith("\x89PNG"));
        QVERIFY(fileBytes(here + name + "/plain.png").startsWith("\x89PNG"));
    }

    // --info and --describe read the file by its bytes and show its name
    // escaped.
    void infoAndDescribe_data() { addRows(nonUtf8Names()); }
    void infoAndDescribe()
    {
        QFETCH(QByteArray, name);
        const QByteArray file = name + ".sav";
        QVERIFY(createFile(here + file, savedGame(mapWithTexts("Tester"))));
        const Outcome info = render({"--info", file});
        QCOMPARE(info.err, QByteArray());
        QCOMPARE(info.exitCode, 0);
        const QJsonObject line = QJsonDocument::fromJson(info.out).object();
        QCOMPARE(line.value("file").toString(), displayPath(file));
        QCOMPARE(line.value("kind").toString(), "saved game");
        const Outcome described = render({"--describe", file});
        QCOMPARE(described.err, QByteArray());
        QCOMPARE(described.exitCode, 0);
        QCOMPARE(described.out, describedSave(displayPath(file), "Tester"));
        QVERIFY(!isRegularFile(here + name + ".png"));
    }

    // --skip-existing sees that N.png is newer than N.sav: the second run
    // writes nothing.
    void skipExistingWritesNothingTheSecondTime_data() { addRows(nonUtf8Names()); }
    void skipExistingWritesNothingTheSecondTime()
    {
        QFETCH(QByteArray, name);
        QVERIFY(createFile(here + name + ".sav", savedGame(cityMap(10))));
        // Saved an hour ago: a file modified within the last second may still
        // be being written, and its picture is drawn again.
        const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, (here + name + ".sav").constData(), anHourAgo, 0), 0);
        const Outcome first = render({"-q", "--skip-existing", name + ".sav"});
        QCOMPARE(first.err, QByteArray());
        QCOMPARE(first.exitCode, 0);
        struct stat before;
        QCOMPARE(::stat((here + name + ".png").constData(), &before), 0);
        const Outcome second = render({"-q", "--skip-existing", name + ".sav"});
        QCOMPARE(second.err, QByteArray());
        QCOMPARE(second.exitCode, 0);
        struct stat after;
        QCOMPARE(::stat((here + name + ".png").constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }

    // --gallery makes its page in the folder it is given, also of such a name,
    // from a folder that holds a save of such a name, and nowhere else.
    void galleryFolderAndInputs_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("folder");
        for (const HostileName &name : nonUtf8Names()) {
            QTest::addRow("input %s", name.row) << name.bytes << QByteArray("gallery");
            QTest::addRow("folder %s", name.row) << name.bytes << name.bytes;
        }
    }
    void galleryFolderAndInputs()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, folder);
        QCOMPARE(::mkdir((here + "maps").constData(), 0755), 0);
        QVERIFY(createFile(here + "maps/" + name + ".sav", savedGame(cityMap(10))));
        const Outcome outcome = render({"--gallery", folder, "maps"});
        QCOMPARE(outcome.err, "orvindel-render: " + displayPath(folder).toUtf8() +
                                  "/index.html: 1 file, 1 drawn, 0 unchanged, 0 failed\n");
        QCOMPARE(outcome.exitCode, 0);
        QList<QByteArray> entries{"maps", folder};
        std::sort(entries.begin(), entries.end());
        QCOMPARE(entriesOf(here), entries);
        QVERIFY(isRegularFile(here + folder + "/index.html"));
        const QJsonArray files =
            QJsonDocument::fromJson(fileBytes(here + folder + "/catalogue.json"))
                .object()
                .value("files")
                .toArray();
        QCOMPARE(files.size(), 1);
        const QJsonObject entry = files.at(0).toObject();
        // Shown by its name inside the folder given.
        QCOMPARE(entry.value("file").toString(), displayPath(name + ".sav"));
        QVERIFY(fileBytes(here + folder + '/' + QFile::encodeName(entry.value("image").toString()))
                    .startsWith("\x89PNG"));
    }

    // The thumbnailer reads an input and writes an output of such names.
    void thumbnailerInputAndOutput_data() { addRows(nonUtf8Names()); }
    void thumbnailerInputAndOutput()
    {
        QFETCH(QByteArray, name);
        QVERIFY(createFile(here + name + ".sav", savedGame(cityMap(10))));
        const Outcome outcome =
            runWithBytes(thumbnailerProgram, {"64", name + ".sav", name + ".png"}, dir.path());
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(fileBytes(here + name + ".png").startsWith("\x89PNG"));
    }

    // The thumbnailer's messages show a '%' in a name as it is, and control
    // characters escaped.
    void thumbnailerMessages_data() { addRows(percentTexts() + terminalTexts()); }
    void thumbnailerMessages()
    {
        QFETCH(QByteArray, name);
        // The same damaged file under a plain name says the reason.
        QVERIFY(createFile(here + "plain.map", QByteArray(5, '\0')));
        QVERIFY(createFile(here + name + "!.map", QByteArray(5, '\0')));
        const Outcome plain =
            runWithBytes(thumbnailerProgram, {"64", "plain.map", "out.png"}, dir.path());
        QVERIFY2(plain.err.startsWith("orvindel-thumbnailer: plain.map: "), plain.err.constData());
        const QByteArray reason = plain.err.mid(qstrlen("orvindel-thumbnailer: plain.map: "));
        const Outcome damaged =
            runWithBytes(thumbnailerProgram, {"64", name + "!.map", "out.png"}, dir.path());
        QCOMPARE(damaged.err,
                 "orvindel-thumbnailer: " + displayPath(name + "!.map").toUtf8() + ": " + reason);
        QCOMPARE(damaged.exitCode, 1);
        // A pipe whose writer never writes holds the read until the time limit.
        QCOMPARE(::mkfifo((here + name + ".sav").constData(), 0644), 0);
        const int writer = ::open((here + name + ".sav").constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(writer >= 0);
        const Outcome stalled = runWithBytes(
            thumbnailerProgram, {"--time-limit", "1", "64", name + ".sav", "out.png"}, dir.path());
        ::close(writer);
        QCOMPARE(stalled.err, "orvindel-thumbnailer: " + displayPath(name + ".sav").toUtf8() +
                                  ": gave up after 1 second\n");
        QCOMPARE(stalled.exitCode, 1);
    }

    // --timelapse reads saves of such names and writes an animation of such a
    // name; the frames' texts show the names escaped.
    void timelapseInputsAndOutput_data() { addRows(nonUtf8Names()); }
    void timelapseInputsAndOutput()
    {
        QFETCH(QByteArray, name);
        TestMap later = cityMap(30);
        later.facts.year = -97;
        QVERIFY(createFile(here + name + "1.sav", savedGame(cityMap(10))));
        QVERIFY(createFile(here + name + "2.sav", savedGame(later)));
        const Outcome outcome =
            render({"--timelapse", name + ".png", name + "2.sav", name + "1.sav"});
        QCOMPARE(outcome.err, "orvindel-render: wrote " + displayPath(name + ".png").toUtf8() +
                                  ": 2 frames of testmap, June 98 BC to June 97 BC\n");
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(frameTexts(fileBytes(here + name + ".png")),
                 QStringList({"June 98 BC, day 3: " + displayPath(name + "1.sav"),
                              "June 97 BC, day 3: " + displayPath(name + "2.sav")}));
    }

    // A usage error quotes the command line with its bytes escaped: an option's
    // value, and a file whose name starts with '-' that the shell passed on.
    void usageErrorsShowTheCommandLineEscaped_data() { addRows(nonUtf8Names() + terminalTexts()); }
    void usageErrorsShowTheCommandLineEscaped()
    {
        QFETCH(QByteArray, name);
        const Outcome scale = render({"--scale", name, "a.sav"});
        QCOMPARE(scale.exitCode, 2);
        QCOMPARE(scale.err, "orvindel-render: --scale takes a whole number from 1 to 16, not '" +
                                displayPath(name).toUtf8() +
                                "'\nTry 'orvindel-render --help' for more.\n");
        const Outcome option = render({"--" + name + ".sav"});
        QCOMPARE(option.exitCode, 2);
        QVERIFY2(option.err.startsWith("orvindel-render: Unknown option '" +
                                       displayPath(name).toUtf8() + ".sav'"),
                 option.err.constData());
        QVERIFY(!steersTerminal(option.err));
    }

    // A '%' in a file's name or texts is printed as it is by every output form:
    // the failure line, --info, --describe, the timelapse's reports and frame
    // texts, and the gallery's report.
    void percentNamesAndTexts_data() { addRows(percentTexts()); }
    void percentNamesAndTexts()
    {
        QFETCH(QByteArray, name);
        const QString text = QString::fromLatin1(name);
        QVERIFY(createFile(here + name + ".sav", savedGame(mapWithTexts(name))));
        QVERIFY(createFile(here + name + ".map", wholeScenario(mapWithTexts(name))));
        QVERIFY(createFile(here + name + "!.map", QByteArray(5, '\0')));
        const QByteArray failureLine =
            "orvindel-render: " + name +
            "!.map: too short to be a Caesar 3 scenario or saved game (kind marker: the file is "
            "shorter than 8 bytes)\n";

        const Outcome described =
            render({"--describe", name + ".sav", name + ".map", name + "!.map"});
        QCOMPARE(described.err, failureLine);
        QCOMPARE(described.exitCode, 1);
        QCOMPARE(described.out, describedSave(text + ".sav", text) + '\n' +
                                    describedScenario(text + ".map", text, text));

        const Outcome info = render({"--info", name + ".sav"});
        QCOMPARE(info.exitCode, 0);
        const QJsonObject line = QJsonDocument::fromJson(info.out).object();
        QCOMPARE(line.value("file").toString(), text + ".sav");
        QCOMPARE(line.value("city").toObject().value("playerName").toString(), text);
        QCOMPARE(line.value("city").toObject().value("scenarioName").toString(), text);
        QCOMPARE(line.value("scenario").toObject().value("briefDescription").toString(), text);

        // Two saves of "testmap" make the frames; the save of the city with the
        // '%' in its name is left out, named in the reason.
        TestMap later = cityMap(30);
        later.facts.year = -97;
        QVERIFY(createFile(here + name + "1.sav", savedGame(cityMap(10))));
        QVERIFY(createFile(here + name + "2.sav", savedGame(later)));
        const Outcome timelapse = render(
            {"-v", "--timelapse", name + ".png", name + "1.sav", name + "2.sav", name + ".sav"});
        QCOMPARE(timelapse.exitCode, 0);
        QCOMPARE(timelapse.err,
                 ("orvindel-render: " + text + ".sav: left out: a save of another city (\"" + text +
                  "\", map size 40); the timelapse shows \"testmap\", map size 40\n"
                  "orvindel-render: frame 1 of 2: " +
                  text + "1.sav, June 98 BC, day 3\norvindel-render: frame 2 of 2: " + text +
                  "2.sav, June 97 BC, day 3\norvindel-render: wrote " + text +
                  ".png: 2 frames of testmap, June 98 BC to June 97 BC\n")
                     .toUtf8());
        QCOMPARE(frameTexts(fileBytes(here + name + ".png")),
                 QStringList({"June 98 BC, day 3: " + text + "1.sav",
                              "June 97 BC, day 3: " + text + "2.sav"}));

        const Outcome gallery = render({"--gallery", name, name + ".sav", name + "!.map"});
        QCOMPARE(gallery.err, failureLine + "orvindel-render: " + name +
                                  "/index.html: 2 files, 1 drawn, 0 unchanged, 1 failed\n");
        QCOMPARE(gallery.exitCode, 1);
    }

    // A game file's texts that would steer a terminal are shown escaped by
    // --describe and the timelapse's reports; --info keeps them exact in its
    // JSON strings, which escape them too.
    void textsThatSteerATerminal_data()
    {
        addRows(terminalTexts());
        // Byte 0x9D has no character in windows-1252: it decodes to the C1
        // control U+009D, which opens an operating system command.
        QTest::newRow("C1 control") << QByteArray("\x9d"
                                                  "0;PWNED");
        QTest::newRow("delete") << QByteArray("rub\x7fout");
    }
    void textsThatSteerATerminal()
    {
        QFETCH(QByteArray, name);
        const QString text = QStringDecoder("windows-1252").decode(name);
        QVERIFY(createFile(here + "city.sav", savedGame(mapWithTexts(name))));
        QVERIFY(createFile(here + "city.map", wholeScenario(mapWithTexts(name))));

        const Outcome described = render({"--describe", "city.sav", "city.map"});
        QCOMPARE(described.err, QByteArray());
        QCOMPARE(described.exitCode, 0);
        QVERIFY(!steersTerminal(described.out));
        QCOMPARE(described.out, describedSave("city.sav", displayText(text)) + '\n' +
                                    describedScenario("city.map", "city", displayText(text)));

        const Outcome info = render({"--info", "city.sav"});
        QCOMPARE(info.exitCode, 0);
        QVERIFY(!steersTerminal(info.out));
        const QJsonObject line = QJsonDocument::fromJson(info.out).object();
        QCOMPARE(line.value("city").toObject().value("playerName").toString(), text);
        QCOMPARE(line.value("city").toObject().value("scenarioName").toString(), text);
        QCOMPARE(line.value("scenario").toObject().value("briefDescription").toString(), text);

        TestMap later = cityMap(30);
        later.facts.year = -97;
        QVERIFY(createFile(here + "a.sav", savedGame(cityMap(10))));
        QVERIFY(createFile(here + "b.sav", savedGame(later)));
        const Outcome timelapse =
            render({"-v", "--timelapse", "out.gif", "a.sav", "b.sav", "city.sav"});
        QCOMPARE(timelapse.exitCode, 0);
        QVERIFY(!steersTerminal(timelapse.err));
        QVERIFY2(timelapse.err.startsWith(
                     ("orvindel-render: city.sav: left out: a save of another city (\"" +
                      displayText(text) + "\", map size 40)")
                         .toUtf8()),
                 timelapse.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestHostileNames)
#include "tst_hostilenames.moc"
