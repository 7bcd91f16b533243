// What a file says about itself, read by the job in the same pass as its
// minimap: synthetic files for what the real ones do not show.

#include "jobsupport.h"
#include "qt/textdecoding.h"

#include <QTest>

using namespace GameFileBuilder;

namespace {

// Facts are switched on here for the tests below; the encoding does not change the bytes read but
// comes back beside them in facts.textEncoding, for decodedText to use later.
MinimapResult runFacts(const QByteArray &data, const QByteArray &encoding = defaultTextEncoding)
{
    MemoryByteSource source(reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    GameFileReader reader(&source);
    JobOptions options;
    options.readFacts = true;
    options.textEncoding = encoding.toStdString();
    return createMinimap(reader, options);
}

// The size and the figures are set here, while the facts stay those that TestMap::patterned()
// brings. The literal values in factsOfBothKinds() are these, so a change to the builder's facts
// has to be carried over there.
TestMap factsMap()
{
    TestMap map = TestMap::patterned();
    map.mapSize = 40;
    map.figures = {{11, 3, 4}, {45, 2, 2}};
    return map;
}

// A chunk stored plainly: the length field 0x80000000, then the data as it is.
QByteArray plainChunk(const QByteArray &data)
{
    // The length field holds a mark and not a byte count, so the reader must take the count from
    // the item itself. The data therefore has to be as long as the item is when decoded, or what
    // follows it is read from the wrong place.
    return int32(plainChunkLength) + data;
}

} // namespace

// Most tests change one thing in the map of factsMap(), build a file from it, run it through
// runFacts() and compare the facts that come back. A slot whose name ends in _data fills the table
// of rows for the slot of the same name, which Qt Test then calls once per row.
class TestFileFacts : public QObject
{
    Q_OBJECT

private slots:
    // The facts of a built saved game and scenario, field by field.
    void factsOfBothKinds()
    {
        const TestMap map = factsMap();
        for (bool savedGame : {false, true}) {
            // A whole scenario is needed here: scenario() stops at the climate byte, which is
            // enough for the picture but ends inside the scenario block, as the last row of
            // damagedFacts_data() shows.
            const MinimapResult result =
                runFacts(savedGame ? GameFileBuilder::savedGame(map) : wholeScenario(map));
            QVERIFY2(result.image, result.failureReason.c_str());
            const FileFacts &facts = result.facts;
            QCOMPARE(QString::fromStdString(facts.error), QString());
            QVERIFY(facts.hasScenario);
            const ScenarioFacts &scenario = facts.scenario;
            QCOMPARE(scenario.briefDescription, std::string("A test of the facts"));
            QCOMPARE(scenario.startYear, -100);
            QCOMPARE(scenario.initialFunds, 8000);
            QCOMPARE(scenario.romeSuppliesWheat, true);
            QCOMPARE(scenario.requests, 3);
            QCOMPARE(scenario.invasions, 2);
            QCOMPARE(scenario.rank, 4);
            const WinCriteria &goals = scenario.winCriteria;
            // Goals are compared as optionals, so that a goal that does not apply is told apart
            // from a goal of 0.
            QCOMPARE(goals.culture, std::optional<qint32>(30));
            QCOMPARE(goals.prosperity, std::optional<qint32>(40));
            QCOMPARE(goals.peace, std::optional<qint32>()); // does not apply
            QCOMPARE(goals.favour, std::optional<qint32>(60));
            QCOMPARE(goals.population, std::optional<qint32>(5000));
            QCOMPARE(goals.timeLimitYears, std::optional<qint32>());
            QCOMPARE(goals.survivalYears, std::optional<qint32>(7));
            // A scenario has no city, so the comparisons below this point are for the saved game
            // alone.
            QCOMPARE(facts.hasCity, savedGame);
            if (!savedGame)
                continue;
            const CityFacts &city = facts.city;
            QCOMPARE(city.playerName, std::string("Tester"));
            QCOMPARE(city.scenarioName, std::string("testmap"));
            QCOMPARE(city.year, -98);
            QCOMPARE(city.month, 6); // stored 5, counted from 1
            QCOMPARE(city.day, 3);
            QCOMPARE(city.population, 1234);
            // A negative treasury shows that the amount is read as a signed number.
            QCOMPARE(city.treasury, -50);
            QCOMPARE(city.taxRate, 9);
            QCOMPARE(city.ratings.culture, 10);
            QCOMPARE(city.ratings.prosperity, 20);
            QCOMPARE(city.ratings.peace, 30);
            QCOMPARE(city.ratings.favour, 40);
        }
    }

    // Any compressed item may be stored plainly; the minimap and the facts read
    // it all the same.
    void plainlyStoredChunks_data()
    {
        QTest::addColumn<int>("item");
        for (int item : {3, 4, 5, 6, 17, 19, 22, 26, 36, 45})
            QTest::addRow("item %d", item) << item;
    }
    void plainlyStoredChunks()
    {
        QFETCH(int, item);
        const TestMap map = factsMap();
        QVector<QByteArray> items = savedGameItems(map);
        const QByteArray chunk = items[item - 1];
        // Items without a case below are filled with their own number as a byte, over their full
        // decoded size. Such filler is enough because neither the picture nor the population
        // compared at the end may depend on them.
        QByteArray data(savedGameItem(item).size, char(item));
        switch (item) {
        case 3:
            data = shortCells(map.graphic);
            break;
        case 4:
            data = byteCells(map.footprint);
            break;
        case 6:
            data = shortCells(map.terrain);
            break;
        case 17:
            data = figureRecords(map.figures);
            break;
        case 22:
            data = cityData(map.facts);
            break;
        }
        // Items are numbered from 1 and the vector from 0, so item 22 is replaced at index 21.
        items[item - 1] = plainChunk(data);
        const MinimapResult result = runFacts(joined(items));
        QVERIFY2(result.image, result.failureReason.c_str());
        QCOMPARE(imageDifference(*result.image, *drawDirectly(map, true)), QString());
        QCOMPARE(QString::fromStdString(result.facts.error), QString());
        QVERIFY(result.facts.hasCity);
        QCOMPARE(result.facts.city.population, 1234);
    }

    // A plainly stored chunk that the file ends inside fails like a plain item.
    void plainlyStoredChunkCutShort()
    {
        QVector<QByteArray> items = savedGameItems(factsMap());
        // Index 16 is item 17, the figure list. At 128 bytes a record, 5000 bytes stop 8 bytes
        // into the fortieth record.
        items[16] = plainChunk(figureRecords({}).left(5000));
        // The file has to stop with this item: a plain chunk states no byte count, so later items
        // would be taken for the missing records.
        const MinimapResult result = runFacts(joined(items.mid(0, 17)));
        QVERIFY(!result.image);
        QCOMPARE(
            QString::fromStdString(result.failureReason),
            QStringLiteral("a damaged Caesar 3 saved game (figure list: the file ends early)"));
    }

    // A text that fills its field has no NUL byte: all of it is the text.
    void fullTextFields()
    {
        TestMap map = factsMap();
        // These lengths are the widths of the three fields. Reading on until a NUL byte would run
        // into the next field and give a longer text than the 64, 32 and 65 characters expected
        // below.
        map.facts.briefDescription = QByteArray(64, 'b');
        map.facts.playerName = QByteArray(32, 'p');
        map.facts.scenarioName = QByteArray(65, 's');
        const MinimapResult result = runFacts(GameFileBuilder::savedGame(map));
        QCOMPARE(QString::fromStdString(result.facts.error), QString());
        QCOMPARE(result.facts.scenario.briefDescription, std::string(64, 'b'));
        QCOMPARE(result.facts.city.playerName, std::string(32, 'p'));
        QCOMPARE(result.facts.city.scenarioName, std::string(65, 's'));
    }

    // The texts keep the file's bytes with the chosen code page named beside
    // them; bytes above 127 then mean what that code page says.
    void textEncodings_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("windows-1252") << QByteArray("windows-1252") << QByteArray("Cl\xe9ment")
                                      << QStringLiteral("Cl\u00e9ment");
        // This row and the next hold the same four Cyrillic letters as different bytes, so
        // decoding with the other code page gives another text and fails.
        QTest::newRow("windows-1251")
            << QByteArray("windows-1251") << QByteArray("\xcf\xe5\xf2\xf0")
            << QStringLiteral("\u041f\u0435\u0442\u0440");
        QTest::newRow("koi8-r") << QByteArray("koi8-r") << QByteArray("\xf0\xc5\xd4\xd2")
                                << QStringLiteral("\u041f\u0435\u0442\u0440");
    }
    void textEncodings()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        TestMap map = factsMap();
        map.facts.playerName = bytes;
        map.facts.briefDescription = bytes;
        map.facts.scenarioName = bytes;
        const MinimapResult result = runFacts(GameFileBuilder::savedGame(map), encoding);
        QCOMPARE(QString::fromStdString(result.facts.error), QString());
        QCOMPARE(result.facts.textEncoding, encoding.toStdString());
        const FileFacts &facts = result.facts;
        for (const std::string &kept :
             {facts.city.playerName, facts.scenario.briefDescription, facts.city.scenarioName}) {
            // The bytes are compared before they are decoded, which shows that reading the file
            // leaves them as they are stored.
            QCOMPARE(QByteArray::fromStdString(kept), bytes);
            QCOMPARE(decodedText(kept, facts.textEncoding), text);
        }
    }

    // Damaged facts leave the minimap standing; the reason says what is missing.
    void damagedFacts_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("hasScenario");
        QTest::addColumn<bool>("hasCity");
        QTest::addColumn<QString>("error");
        const TestMap map = factsMap();
        const QVector<QByteArray> items = savedGameItems(map);
        const auto with = [&items](int number, const QByteArray &item) {
            QVector<QByteArray> changed = items;
            changed[number - 1] = item;
            return joined(changed);
        };
        const QByteArray cityStream = implode(cityData(map.facts));
        // The stream loses its last 3 bytes before chunkOf() wraps it, so the items behind it
        // still line up. That is why the scenario block, item 41, is read although the city data,
        // item 22, is not.
        QTest::newRow("city data that fails to decode")
            << with(22, chunkOf(cityStream.left(cityStream.size() - 3))) << true << false
            << QStringLiteral("city data: Unexpected EOF");
        // Only the two header bytes of the stream are replaced; the second gives the dictionary
        // size, and 9 is not one the format has.
        QTest::newRow("city data with an unknown dictionary size")
            << with(22, chunkOf(QByteArray::fromHex("0009") + cityStream.mid(2))) << true << false
            << QStringLiteral("city data: Unknown dictionary size");
        const QByteArray whole = joined(items);
        // The scenario block is item 41, so this is the offset just behind it. Going back by the
        // block's size and forward by the climate's offset plus 1 leaves the climate byte as the
        // last one in the file.
        const int blockEnd = int(joined(items.mid(0, 41)).size());
        QTest::newRow("ends after the climate byte")
            << whole.left(blockEnd - ScenarioBlock::size + ScenarioBlock::climate.offset + 1)
            << false << false << QStringLiteral("scenario block: the file ends early");
        // From here on the scenario is complete. The city is not, even though its data came
        // earlier: it counts as read only once the scenario name, item 79, has been reached, as
        // the last two of these cuts show.
        QTest::newRow("ends after the scenario block")
            << whole.left(blockEnd) << true << false
            << QStringLiteral("item 42: the file ends early");
        QTest::newRow("ends inside the messages")
            << whole.left(int(joined(items.mid(0, 44)).size()) + 10) << true << false
            << QStringLiteral("item 45 (messages): the file ends early");
        QTest::newRow("ends inside the scenario name")
            << whole.left(int(joined(items.mid(0, 78)).size()) + 30) << true << false
            << QStringLiteral("scenario name: the file ends early");
        QTest::newRow("ends after the scenario name")
            << whole.left(int(joined(items.mid(0, 79)).size())) << true << true << QString();
        TestMap month = map;
        // Stored months run from 0 to 11 and are reported from 1, so a stored 12 would be a
        // thirteenth month.
        month.facts.month = 12;
        QTest::newRow("month 12") << GameFileBuilder::savedGame(month) << true << false
                                  << QStringLiteral("game time: the month 12 is not 0 to 11");
        TestMap rating = map;
        rating.facts.ratings[2] = 101;
        QTest::newRow("peace rating 101") << GameFileBuilder::savedGame(rating) << true << false
                                          << QStringLiteral("city data: the peace rating 101 is "
                                                            "not 0 to 100");
        TestMap goal = map;
        // The scenario and the city are judged apart: a goal out of range costs the scenario facts
        // and leaves the city facts standing, the reverse of the rating row above.
        goal.facts.goals[0] = -1;
        QTest::newRow("culture goal -1")
            << GameFileBuilder::savedGame(goal) << false << true
            << QStringLiteral("scenario block: the culture goal -1 is not 0 to 100");
        QTest::newRow("scenario ending at the climate byte")
            << scenario(map) << false << false
            << QStringLiteral("scenario block: the file ends early");
    }
    void damagedFacts()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, hasScenario);
        QFETCH(bool, hasCity);
        QFETCH(QString, error);
        const MinimapResult result = runFacts(data);
        QVERIFY2(result.image, result.failureReason.c_str());
        // Two separate texts are checked: failureReason speaks for the picture and stays empty in
        // these rows, while facts.error carries the reason for the missing facts.
        QCOMPARE(QString::fromStdString(result.failureReason), QString());
        QCOMPARE(result.facts.hasScenario, hasScenario);
        QCOMPARE(result.facts.hasCity, hasCity);
        QCOMPARE(QString::fromStdString(result.facts.error), error);
    }

    // A rank outside 0 to 10 is kept as stored; it has no name.
    void rankOutsideItsNames_data()
    {
        QTest::addColumn<int>("rank");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << QStringLiteral("Citizen");
        QTest::newRow("10") << 10 << QStringLiteral("Caesar");
        QTest::newRow("11") << 11 << QString();
        QTest::newRow("-1") << -1 << QString();
    }
    void rankOutsideItsNames()
    {
        QFETCH(int, rank);
        QFETCH(QString, name);
        TestMap map = factsMap();
        // The rank is stored in 16 bits, so -1 lies in the file as 0xFFFF and has to come back as
        // -1, not as 65535.
        map.facts.rank = qint16(rank);
        const MinimapResult result = runFacts(wholeScenario(map));
        QVERIFY(result.facts.hasScenario);
        QCOMPARE(result.facts.scenario.rank, rank);
        QCOMPARE(QString::fromStdString(rankName(result.facts.scenario.rank)), name);
    }

    // Without facts asked for, the walk ends with the climate byte as before.
    void noFactsUnlessAsked()
    {
        const QByteArray data = GameFileBuilder::savedGame(factsMap());
        MemoryByteSource source(reinterpret_cast<const unsigned char *>(data.constData()),
                                data.size());
        GameFileReader reader(&source);
        // Calling the job without options is the point here, so runFacts(), which switches the
        // facts on, cannot be used.
        const MinimapResult result = createMinimap(reader);
        QVERIFY(result.image);
        QVERIFY(!result.facts.hasScenario && !result.facts.hasCity);
        QCOMPARE(QString::fromStdString(result.facts.error), QString());
    }
};

// A guiless main starts no GUI application, so the test runs without a display. The moc output is
// included after the class because a Q_OBJECT class defined in a .cpp file needs its definition in
// view there.
QTEST_GUILESS_MAIN(TestFileFacts)
#include "tst_filefacts.moc"
