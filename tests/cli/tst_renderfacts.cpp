// The facts of --info and --describe through the built orvindel-render: the real
// files against their expected facts, the JSON Schema of the lines, damaged
// facts, the code page of the texts and the usage errors.

#include "gamefilebuilder.h"
#include "newersavebuilder.h"
#include "realdata.h"
#include "renderprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace GameFileBuilder;

namespace {

// A fixed path, not a search of PATH, so that the interpreter is the one Debian's
// python3-jsonschema package is installed for. Only linesMatchTheSchema needs it, and that test is
// skipped when the path does not exist.
const char pythonProgram[] = "/usr/bin/python3"; // Debian's, with python3-jsonschema

QString schemaPath()
{
    return QStringLiteral(ORVINDEL_SOURCE_DIR "/cli/info.schema.json");
}

// Text that is not exactly one JSON object gives an empty object, not an error. A check that a key
// is absent would then pass for broken output, so the tests pair such checks with ones on keys
// that must be there. The output of a run on one file can be passed whole, as the newline at its
// end does no harm.
QJsonObject jsonOf(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

// The small map most tests start from: its facts are the builder's defaults, and the texts in
// describe() spell those out. Changing the size or the defaults means changing the expected texts
// too.
TestMap factsMap()
{
    TestMap map = TestMap::patterned();
    map.mapSize = 40;
    map.figures = {{11, 3, 4}};
    return map;
}

} // namespace

// Each test builds files or takes real ones, runs the program on them with runRender and compares
// exit code, standard error and standard output. The tests share one temporary folder but no other
// state: each writes the files it reads there before the run, so a file left under the same name,
// such as damaged.sav, is replaced and the tests can also run singly.
class TestRenderFacts : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files stay from one test to the next, and the folder is
    // removed at the end.
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    // Validates JSON lines with the schema: "valid" or "invalid: ..." per line.
    QStringList validated(const QList<QByteArray> &lines)
    {
        QFile file(dir.filePath(QStringLiteral("lines.json")));
        // An empty list cannot pass as success: the caller compares the number of verdicts with
        // the number of lines.
        if (!file.open(QIODevice::WriteOnly))
            return {};
        // The lines must hold no newline of their own, since the verdicts are matched to them by
        // position.
        for (const QByteArray &line : lines)
            file.write(line + '\n');
        // Closing writes out what is still buffered; without it the validator could read a
        // shortened file.
        file.close();
        QProcess python;
        // -I keeps the user's own Python packages and PYTHON* environment variables from changing
        // which modules are loaded.
        python.start(QLatin1String(pythonProgram),
                     {QStringLiteral("-I"),
                      QStringLiteral(ORVINDEL_SOURCE_DIR "/tests/cli/validate-info.py"),
                      schemaPath(), file.fileName()});
        // Exit code 3 stands for a missing jsonschema module and becomes a marker text, which the
        // caller turns into a skip and not a failure.
        if (python.waitForFinished(60000) && python.exitCode() == 3)
            return {QStringLiteral("no jsonschema")};
        // A crash is asked for separately, as the exit code means nothing after one. The single
        // entry returned holds both output streams.
        if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
            return {
                QStringLiteral("validator failed: ") +
                QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError())};
        // Skipping empty parts drops the piece after the last newline, which would otherwise count
        // as one verdict too many.
        return QString::fromUtf8(python.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    // The expected files decide what is tested: chopping the five characters of ".json" leaves the
    // name of the game file, so "x.sav.json" stands for "x.sav". A game file without an expected
    // file gets no row.
    void realFilesGiveTheirExpectedFacts_data()
    {
        QTest::addColumn<QString>("name");
        const QDir expected(realDataDir() + QStringLiteral("/expected"));
        for (const QString &json : expected.entryList({QStringLiteral("*.json")}, QDir::Files))
            QTest::newRow(qPrintable(json)) << json.chopped(5);
    }
    void realFilesGiveTheirExpectedFacts()
    {
        // This comes before QFETCH because without the real data the table has no rows, and there
        // would be nothing to fetch.
        if (!haveRealData())
            QSKIP(realDataMissing());
        QFETCH(QString, name);
        QFile expectedFile(realDataDir() + QStringLiteral("/expected/") + name +
                           QStringLiteral(".json"));
        QVERIFY(expectedFile.open(QIODevice::ReadOnly));
        const QJsonObject expected = QJsonDocument::fromJson(expectedFile.readAll()).object();
        const Outcome outcome = runRender(realDataDir(), {QStringLiteral("--info"), name});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        const QJsonObject line = jsonOf(outcome.out);
        // The line also carries keys that the expected file does not have, such as kind and
        // mapSize, so only the two objects of facts are picked out. Comparing them as a whole
        // finds a missing city as well as one that should not be there.
        QJsonObject facts;
        for (const QString &key : {QStringLiteral("scenario"), QStringLiteral("city")})
            if (line.contains(key))
                facts.insert(key, line.value(key));
        QCOMPARE(facts, expected);
        QVERIFY(!line.contains(QStringLiteral("factsError")));
    }

    // The open engines' newer scenario gives the facts its notes place, with
    // its format and versions.
    void newerScenarioGivesItsExpectedFacts()
    {
        // Asks for the one file this test needs, so it can run even if the newer saved games are
        // not there.
        const QString newer = newerFormatsDir();
        if (!QFileInfo::exists(newer + QStringLiteral("/Rigomagus.mapx")))
            QSKIP(realDataMissing());
        QFile expectedFile(newer + QStringLiteral("/expected/Rigomagus.mapx.json"));
        QVERIFY(expectedFile.open(QIODevice::ReadOnly));
        const QJsonObject expected = QJsonDocument::fromJson(expectedFile.readAll()).object();
        const Outcome outcome = runRender(newer, {QStringLiteral("--info"), "Rigomagus.mapx"});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        const QJsonObject line = jsonOf(outcome.out);
        // Only the scenario is compared with the expected file; the keys beside it are checked one
        // by one below.
        QCOMPARE(line.value(QStringLiteral("scenario")).toObject(),
                 expected.value(QStringLiteral("scenario")).toObject());
        QVERIFY(!line.contains(QStringLiteral("city")));
        QVERIFY(!line.contains(QStringLiteral("factsError")));
        QCOMPARE(line.value(QStringLiteral("kind")).toString(), QStringLiteral("scenario"));
        QCOMPARE(line.value(QStringLiteral("format")).toString(), QStringLiteral("newer"));
        QCOMPARE(line.value(QStringLiteral("fileVersion")).toInt(), 11);
        QCOMPARE(line.value(QStringLiteral("scenarioVersion")).toInt(), 11);
        QCOMPARE(line.value(QStringLiteral("resourceVersion")).toInt(), 4);
        QCOMPARE(line.value(QStringLiteral("mapSize")).toInt(), 120);
        QCOMPARE(line.value(QStringLiteral("climate")).toInt(), 1);
    }

    // The open engines' newer saved games give the facts the notes place, as
    // the independent reader found them, with no scenario name: the notes do
    // not place the piece that holds it.
    void newerSavedGamesGiveTheirExpectedFacts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fileVersion");
        // A skip in the data function skips the whole test, so the test function itself does not
        // ask again.
        if (!haveNewerFormatFiles())
            QSKIP(newerFormatsMissing());
        // The versions are written in hexadecimal here but compared as plain numbers from the JSON
        // line: 0x99 is 153 and 0x94 is 148.
        QTest::newRow("Godlike OasisV2") << "Godlike OasisV2.svx" << 0x99;
        QTest::newRow("River Frontier")
            << "River Frontier - Crusade over the Visochitsa.svx" << 0x94;
    }
    void newerSavedGamesGiveTheirExpectedFacts()
    {
        QFETCH(QString, name);
        QFETCH(int, fileVersion);
        const QString newer = newerFormatsDir();
        QFile expectedFile(newer + QStringLiteral("/expected/") + name + QStringLiteral(".json"));
        QVERIFY(expectedFile.open(QIODevice::ReadOnly));
        const QJsonObject expected = QJsonDocument::fromJson(expectedFile.readAll()).object();
        const Outcome outcome = runRender(newer, {QStringLiteral("--info"), name});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        const QJsonObject line = jsonOf(outcome.out);
        QCOMPARE(line.value(QStringLiteral("scenario")).toObject(),
                 expected.value(QStringLiteral("scenario")).toObject());
        // The expected facts do hold the scenario name, so it is taken out before comparing.
        // Should the program begin to give the name, this comparison fails and the removal has to
        // go.
        QJsonObject city = expected.value(QStringLiteral("city")).toObject();
        city.remove(QStringLiteral("scenarioName"));
        QCOMPARE(line.value(QStringLiteral("city")).toObject(), city);
        QVERIFY(!line.contains(QStringLiteral("factsError")));
        QCOMPARE(line.value(QStringLiteral("kind")).toString(), QStringLiteral("saved game"));
        QCOMPARE(line.value(QStringLiteral("format")).toString(), QStringLiteral("newer"));
        QCOMPARE(line.value(QStringLiteral("fileVersion")).toInt(), fileVersion);
        // The expected file is not asked for this number, so only its presence is checked.
        QVERIFY(line.contains(QStringLiteral("figuresDrawn")));
    }

    // Works in two halves. One run over many kinds of files must give lines that all satisfy the
    // schema; then ten altered copies of good lines must all be refused, which shows that the
    // schema is strict enough to notice. Both halves go to the validator in one call.
    void linesMatchTheSchema()
    {
        if (!QFileInfo::exists(QLatin1String(pythonProgram)))
            QSKIP("Debian's /usr/bin/python3 is missing; skipping");
        // This file is damaged twice: a rank of 11, which must be left out of the scenario, and
        // bad bytes in item 21, the place of the city data, which must lead to factsError.
        TestMap damaged = factsMap();
        damaged.facts.rank = 11;
        QVector<QByteArray> items = savedGameItems(damaged);
        items[21] = chunkOf(QByteArray::fromHex("0107deadbeef"));
        QVERIFY(writeFile(path("rome.sav"), savedGame(factsMap())));
        QVERIFY(writeFile(path("rome.map"), wholeScenario(factsMap())));
        QVERIFY(writeFile(path("damaged.sav"), joined(items)));
        QVERIFY(writeFile(path("short.map"), scenario(factsMap())));
        // The order matters: lines[0] below is taken as the line of rome.sav and lines[2] as that
        // of damaged.sav. New files belong after these four.
        QStringList files = {path("rome.sav"), path("rome.map"), path("damaged.sav"),
                             path("short.map")};
        if (haveRealData())
            for (const QString &name :
                 realFiles(QStringLiteral("*.sav")) + realFiles(QStringLiteral("*.map")))
                files << realDataDir() + QLatin1Char('/') + name;
        // A newer scenario of version 20, whose invasions are not placed, and
        // the real one.
        TestMap newer = factsMap();
        // Differs from the 3 requests of the default facts, so the check further down shows that
        // the number was read from this file.
        newer.facts.requests = 17;
        QVERIFY(writeFile(path("newer.mapx"), newerScenario(newer, 20)));
        files << path("newer.mapx");
        if (QFileInfo::exists(newerFormatsDir() + QStringLiteral("/Rigomagus.mapx")))
            files << newerFormatsDir() + QStringLiteral("/Rigomagus.mapx");
        // Newer saved games, without a scenario name, the real ones and one of
        // more than 1000 figures.
        NewerSaveBuilder::NewerSave crowded = NewerSaveBuilder::smallCity(0xbd);
        // Gives each figure its own pair of numbers, both small enough for quint8: the last, 1099,
        // gets 19 and 27.
        for (int i = 0; i < 1100; ++i)
            crowded.figures.push_back({11, 0, 1, quint8(i % 40), quint8(i / 40)});
        QVERIFY(writeFile(path("crowded.svx"), NewerSaveBuilder::newerSavedGame(crowded)));
        files << path("crowded.svx");
        for (const QString &name : newerFormatFiles(QStringLiteral("*.svx")))
            files << newerFormatsDir() + QLatin1Char('/') + name;
        // A single run for all files, so that the lines can be matched to the files by their
        // order.
        const Outcome outcome =
            runRender(dir.path(), QStringList{QStringLiteral("--info")} + files);
        // Holds although damaged.sav is among the files: damaged facts do not make the run fail.
        QCOMPARE(outcome.exitCode, 0);
        QList<QByteArray> lines = outcome.out.split('\n');
        // The split leaves an empty piece after the last newline. With it gone, the count below
        // shows one line for each file, which every later use of an index relies on.
        lines.removeAll(QByteArray());
        QCOMPARE(int(lines.size()), int(files.size()));
        QVERIFY(jsonOf(lines[2]).contains(QStringLiteral("factsError")));
        QVERIFY(!jsonOf(lines[2])
                     .value(QStringLiteral("scenario"))
                     .toObject()
                     .contains(QStringLiteral("rank")));

        // Lines that break the schema, each in one way.
        const QByteArray good = lines[0];
        // Each copy is parsed afresh from the good line, so it carries its own fault and none of
        // the others.
        QJsonObject wrongType = jsonOf(good);
        wrongType.insert(QStringLiteral("mapSize"), QStringLiteral("40"));
        QJsonObject unknown = jsonOf(good);
        unknown.insert(QStringLiteral("governor"), QStringLiteral("Tester"));
        QJsonObject unknownInCity = jsonOf(good);
        QJsonObject city = unknownInCity.value(QStringLiteral("city")).toObject();
        city.insert(QStringLiteral("day"), 3);
        // toObject() returns a copy, so a changed inner object has to be put back or the line
        // would stay valid. The same goes for the scenario objects below.
        unknownInCity.insert(QStringLiteral("city"), city);
        QJsonObject badMonth = jsonOf(good);
        city = badMonth.value(QStringLiteral("city")).toObject();
        city.insert(QStringLiteral("month"), 13);
        badMonth.insert(QStringLiteral("city"), city);
        // The good line is that of a saved game, which must have a city; a scenario's line goes
        // without one.
        QJsonObject noCity = jsonOf(good);
        noCity.remove(QStringLiteral("city"));
        // The game's own files give every fact, and no versions.
        QJsonObject withVersion = jsonOf(good);
        withVersion.insert(QStringLiteral("scenarioVersion"), 11);
        QJsonObject noInvasions = jsonOf(good);
        QJsonObject scenario = noInvasions.value(QStringLiteral("scenario")).toObject();
        scenario.remove(QStringLiteral("invasions"));
        noInvasions.insert(QStringLiteral("scenario"), scenario);
        QJsonObject manyRequests = jsonOf(good);
        scenario = manyRequests.value(QStringLiteral("scenario")).toObject();
        scenario.insert(QStringLiteral("requests"), 21);
        manyRequests.insert(QStringLiteral("scenario"), scenario);
        // A newer file names its versions.
        QJsonObject newerWithoutVersions = jsonOf(lines[int(files.indexOf(path("newer.mapx")))]);
        // These checks show that the line lacks a city and invasions before it is altered. As it
        // must also be valid in that state, the version removed below is the only reason left to
        // refuse it.
        QVERIFY(!newerWithoutVersions.contains(QStringLiteral("city")));
        QVERIFY(!newerWithoutVersions.value(QStringLiteral("scenario"))
                     .toObject()
                     .contains(QStringLiteral("invasions")));
        QCOMPARE(newerWithoutVersions.value(QStringLiteral("scenario"))
                     .toObject()
                     .value(QStringLiteral("requests"))
                     .toInt(),
                 17);
        newerWithoutVersions.remove(QStringLiteral("scenarioVersion"));
        // The position is looked up because the number of real files listed before it varies. Of
        // the 1100 figures more than 1000 must be counted, so a limit of 1000 in the program or
        // the schema would show.
        QVERIFY(jsonOf(lines[int(files.indexOf(path("crowded.svx")))])
                    .value(QStringLiteral("figuresDrawn"))
                    .toInt() > 1000);
        // Only a newer saved game may leave out the scenario name.
        QJsonObject noScenarioName = jsonOf(good);
        city = noScenarioName.value(QStringLiteral("city")).toObject();
        city.remove(QStringLiteral("scenarioName"));
        noScenarioName.insert(QStringLiteral("city"), city);
        // The compact form keeps each object on one line; the indented form would spread over
        // several, and the validator would judge each piece by itself.
        const QList<QByteArray> broken = {
            QJsonDocument(wrongType).toJson(QJsonDocument::Compact),
            QJsonDocument(unknown).toJson(QJsonDocument::Compact),
            QJsonDocument(unknownInCity).toJson(QJsonDocument::Compact),
            QJsonDocument(badMonth).toJson(QJsonDocument::Compact),
            QJsonDocument(noCity).toJson(QJsonDocument::Compact),
            QJsonDocument(withVersion).toJson(QJsonDocument::Compact),
            QJsonDocument(noInvasions).toJson(QJsonDocument::Compact),
            QJsonDocument(manyRequests).toJson(QJsonDocument::Compact),
            QJsonDocument(newerWithoutVersions).toJson(QJsonDocument::Compact),
            QJsonDocument(noScenarioName).toJson(QJsonDocument::Compact)};

        // The good lines go first, so the verdict on broken[i] is found at lines.size() + i.
        const QStringList verdicts = validated(lines + broken);
        if (verdicts == QStringList{QStringLiteral("no jsonschema")})
            QSKIP("Debian's python3-jsonschema is missing; skipping");
        // Must come before the loops, which index the verdicts without checking; a failed
        // validator returns fewer entries than lines.
        QCOMPARE(int(verdicts.size()), int(lines.size() + broken.size()));
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(verdicts[i] == QLatin1String("valid"),
                     qPrintable(verdicts[i] + QStringLiteral(": ") + QString::fromUtf8(lines[i])));
        // Shows the altered line and not the verdict, since the failure here is that the validator
        // accepted it.
        for (int i = 0; i < broken.size(); ++i)
            QVERIFY2(verdicts[int(lines.size()) + i].startsWith(QLatin1String("invalid")),
                     qPrintable(QString::fromUtf8(broken[i])));
    }

    // A file whose facts are damaged still renders and counts as rendered; one
    // warning line says why, and the JSON line carries the reason.
    void damagedFactsWarnOnce()
    {
        QVector<QByteArray> items = savedGameItems(factsMap());
        // Only the first two bytes of the packed city data are replaced: mid(2) drops them and 00
        // 09 takes their place, so the length and the rest of the data stay as they were. The
        // reader must stop at the dictionary size, as the message below says.
        items[21] = chunkOf(QByteArray::fromHex("0009") + implode(cityData(TestFacts())).mid(2));
        QVERIFY(writeFile(path("damaged.sav"), joined(items)));
        const Outcome outcome =
            runRender(dir.path(), {QStringLiteral("--info"), QStringLiteral("damaged.sav")});
        QCOMPARE(outcome.exitCode, 0);
        // Compares all of standard error, so a second warning or any other output fails the test.
        QCOMPARE(outcome.err, QByteArray("orvindel-render: damaged.sav: facts: city data: Unknown "
                                         "dictionary size\n"));
        const QJsonObject line = jsonOf(outcome.out);
        QCOMPARE(line.value(QStringLiteral("factsError")).toString(),
                 QStringLiteral("city data: Unknown dictionary size"));
        // Damage to the city data must cost only the city; the scenario is still given.
        QVERIFY(line.contains(QStringLiteral("scenario")));
        QVERIFY(!line.contains(QStringLiteral("city")));
    }

    // One saved game and one scenario in the same call, to cover both layouts and the empty line
    // between them. The saved game shows its current date and treasury, 98 BC and -50 denarii, the
    // scenario its start, 100 BC and 8,000 denarii. The scenario is called after its file, here
    // rome, while the saved game gives the name testmap.
    void describe()
    {
        QVERIFY(writeFile(path("rome.sav"), savedGame(factsMap())));
        QVERIFY(writeFile(path("rome.map"), wholeScenario(factsMap())));
        const Outcome outcome =
            runRender(dir.path(), {QStringLiteral("--describe"), QStringLiteral("rome.sav"),
                                   QStringLiteral("rome.map")});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(QString::fromUtf8(outcome.out),
                 QStringLiteral(
                     "rome.sav: saved game, 40 x 40 tiles, central climate\n"
                     "  testmap, 98 BC: A test of the facts; 1,234 citizens, -50 denarii; goals "
                     "culture 30, prosperity 40, favour 60, population 5,000, survive years 7\n"
                     "  governor Tester, June 98 BC; tax 9%; ratings culture 10, prosperity 20, "
                     "peace 30, favour 40\n"
                     "  from 100 BC; 3 requests and 2 invasions scheduled; Rome supplies wheat; "
                     "rank Quaestor\n"
                     "\n"
                     "rome.map: scenario, 40 x 40 tiles, central climate\n"
                     "  rome, 100 BC: A test of the facts; 8,000 denarii to start; goals culture "
                     "30, prosperity 40, favour 60, population 5,000, survive years 7\n"
                     "  3 requests and 2 invasions scheduled; Rome supplies wheat; rank "
                     "Quaestor\n"));
        // Describing must not write images. The folder is shared, so an image left there by an
        // earlier test would fail this check too.
        QCOMPARE(pngFiles(), QStringList());
    }

    // Counts of one read as one: a request, an invasion, a citizen, a denarius.
    void describeCountsOfOne()
    {
        // Treasury and initial funds are both set because each layout prints only one of them: "1
        // denarius" for the saved game, "1 denarius to start" for the scenario.
        TestMap map = factsMap();
        map.facts.requests = 1;
        map.facts.invasions = 1;
        map.facts.population = 1;
        map.facts.treasury = 1;
        map.facts.initialFunds = 1;
        QVERIFY(writeFile(path("one.sav"), savedGame(map)));
        QVERIFY(writeFile(path("one.map"), wholeScenario(map)));
        const Outcome outcome =
            runRender(dir.path(), {QStringLiteral("--describe"), QStringLiteral("one.sav"),
                                   QStringLiteral("one.map")});
        QCOMPARE(outcome.err, QByteArray());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(QString::fromUtf8(outcome.out),
                 QStringLiteral(
                     "one.sav: saved game, 40 x 40 tiles, central climate\n"
                     "  testmap, 98 BC: A test of the facts; 1 citizen, 1 denarius; goals "
                     "culture 30, prosperity 40, favour 60, population 5,000, survive years 7\n"
                     "  governor Tester, June 98 BC; tax 9%; ratings culture 10, prosperity 20, "
                     "peace 30, favour 40\n"
                     "  from 100 BC; 1 request and 1 invasion scheduled; Rome supplies wheat; "
                     "rank Quaestor\n"
                     "\n"
                     "one.map: scenario, 40 x 40 tiles, central climate\n"
                     "  one, 100 BC: A test of the facts; 1 denarius to start; goals culture "
                     "30, prosperity 40, favour 60, population 5,000, survive years 7\n"
                     "  1 request and 1 invasion scheduled; Rome supplies wheat; rank "
                     "Quaestor\n"));
    }

    // The player's name in the Russian code page, read with and without saying so.
    void textEncodingOption()
    {
        TestMap map = factsMap();
        // The same four bytes serve both readings below. The first, cf, is U+041F in windows-1251
        // and U+00CF when no encoding is named.
        map.facts.playerName = "\xcf\xe5\xf2\xf0";
        QVERIFY(writeFile(path("russian.sav"), savedGame(map)));
        // Does not look at the exit code: a run that fails gives no playerName, and the empty
        // string matches neither expected name.
        const auto playerName = [this](const QStringList &options) {
            const Outcome outcome =
                runRender(dir.path(), QStringList{QStringLiteral("--info")} + options +
                                          QStringList{QStringLiteral("russian.sav")});
            return jsonOf(outcome.out)
                .value(QStringLiteral("city"))
                .toObject()
                .value(QStringLiteral("playerName"))
                .toString();
        };
        QCOMPARE(playerName({QStringLiteral("--text-encoding"), QStringLiteral("windows-1251")}),
                 QStringLiteral("\u041f\u0435\u0442\u0440"));
        QCOMPARE(playerName({}), QStringLiteral("\u00cf\u00e5\u00f2\u00f0"));
    }

    // The messages leave out the program's name and the newline, which usageErrors() adds.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown encoding")
            << QStringList{"--info", "--text-encoding", "klingon", "rome.sav"}
            << QByteArray("--text-encoding: unknown text encoding 'klingon'");
        QTest::newRow("--info and --describe")
            << QStringList{"--info", "--describe", "rome.sav"}
            << QByteArray("--info and --describe cannot be given together");
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        // rome.sav is not written here, so the refusal must not depend on whether the file exists.
        const Outcome outcome = runRender(dir.path(), arguments);
        QCOMPARE(outcome.exitCode, 2);
        // Looks only at the start, so more text may follow, but the message must fill the first
        // line whole.
        QVERIFY2(outcome.err.startsWith("orvindel-render: " + message + '\n'),
                 outcome.err.constData());
        // Nothing may reach standard output, where a script would expect facts.
        QCOMPARE(outcome.out, QByteArray());
    }

private:
    // Looks at the top level of the shared folder only, not in subfolders.
    QStringList pngFiles() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    }
};

// Starts without a graphical application, so the tests need no display.
QTEST_GUILESS_MAIN(TestRenderFacts)
#include "tst_renderfacts.moc"
