// The open engines' newer saved games through the minimap job: the real files
// against their expected minimaps and facts, a synthetic file of every version
// built from the format notes, and damaged files, each with its reason.

#include "files/heldgamefile.h"
#include "gamefile/newersavedgame.h"
#include "jobsupport.h"
#include "newersavebuilder.h"
#include "qt/textdecoding.h"
#include "realdata.h"
#include "render/graphicclass.h"
#include "testfiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace NewerSaveBuilder;

namespace {

// Every expected reason of a damaged file starts with these words. The parenthesis opened here is
// closed by the text each row appends, as in "(terrain grid: the file ends early)", so a new row
// must bring its own ")".
const QString damagedWords =
    QStringLiteral("a damaged saved game in the newer format of the open Caesar 3 engines (");

// The minimap that the small city must give: its grids drawn directly, with the
// graphic case of each of its building and aqueduct tiles as the derived rule
// gives it, worked out here by hand.
std::unique_ptr<IndexedImage> expectedSmallCity(const NewerSave &save, bool withFigures = true)
{
    TestMap map = save.map;
    // The map lies centred in a grid of 162 by 162 tiles, so map coordinates are shifted by the
    // border on both axes. For the small city's size of 40 the border is 61, and tile (5, 5)
    // becomes index 66 * 162 + 66 = 10758.
    const int s = (162 - map.mapSize) / 2;
    auto cell = [s](int x, int y) { return size_t((y + s) * 162 + x + s); };
    // Clearing the whole grid first keeps any graphic value that came with the save's map out of
    // the expectation; the tiles set below are then the sole non-zero ones.
    map.graphic.assign(size_t(cells), 0);
    map.graphic[cell(5, 5)] = GraphicClass::house;
    map.graphic[cell(8, 5)] = GraphicClass::reservoir;
    map.graphic[cell(9, 5)] = GraphicClass::aqueduct;
    // The newer engine's building (12, 5), the id past the list (14, 5) and the
    // unused record (16, 5) are "other", as every plain tile: 0.
    map.figures.clear();
    // The direct drawing takes the figures of a TestMap, while a newer save keeps its own list
    // with more fields. Type and position are carried over in list order, and whatever the copied
    // map held has to be cleared first or it would be drawn as well.
    for (const NewerFigure &figure : save.figures)
        map.figures.push_back({figure.type, figure.x, figure.y});
    return drawDirectly(map, withFigures);
}

// Asks for the facts besides the minimap. Tests that compare facts must go through here or set
// readFacts themselves.
MinimapResult runWithFacts(const QByteArray &data)
{
    JobOptions options;
    options.readFacts = true;
    return runJob(data, options);
}

// The piece of the built file that holds `name`, and where it starts.
int pieceStart(const std::vector<Piece> &pieces, const QByteArray &name, QByteArray *bytes)
{
    // The offset is the sum of the sizes of the pieces in front, which matches the file because it
    // is joined from the same list in the same order. Without a piece of that name the result is
    // -1 and *bytes stays as it was.
    int at = 0;
    for (const Piece &piece : pieces) {
        if (piece.name == name) {
            *bytes = piece.bytes;
            return at;
        }
        at += int(piece.bytes.size());
    }
    return -1;
}

// The built file with one piece's bytes replaced.
QByteArray withPiece(const NewerSave &save, const QByteArray &name, const QByteArray &bytes)
{
    // The pieces are built afresh from the save, so the caller's own list is untouched. The new
    // bytes stand for the complete piece, with any length in front of its data, and may differ in
    // size: the later pieces then simply move. A name that matches nothing gives the unchanged
    // file.
    std::vector<Piece> pieces = newerSavePieces(save);
    for (Piece &piece : pieces)
        if (piece.name == name)
            piece.bytes = bytes;
    return joined(pieces);
}

} // namespace

// Qt Test runs each private slot as a test of its own. Before a slot such as damaged() it calls
// damaged_data() to fill a table, then runs the test once per row, and QFETCH takes the row's
// values by column name and type. The names and types in a pair must therefore agree. The tests
// share no members, so they can run singly and in any order.
class TestNewerSavedGame : public QObject
{
    Q_OBJECT

private slots:
    void realFiles_data();
    void realFiles();
    void everyVersion_data();
    void everyVersion();
    void resourceVersions_data();
    void resourceVersions();
    void plainChunks_data();
    void plainChunks();
    void moreThanAThousandFigures();
    void damaged_data();
    void damaged();
    void damagedFacts_data();
    void damagedFacts();
    void stopsBetweenPieces();
};

void TestNewerSavedGame::realFiles_data()
{
    // The values of each row below must follow the order and the exact types of these columns.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<int>("scenarioVersion");
    QTest::addColumn<int>("resourceVersion");
    QTest::addColumn<int>("mapSize");
    QTest::addColumn<int>("climate");
    QTest::addColumn<bool>("figures"); // River Frontier's wolves
    // Skipping inside the data function also keeps realFiles() from running, so a checkout without
    // the real files reports a skip and not a failure.
    if (!haveNewerFormatFiles())
        QSKIP(newerFormatsMissing());
    QTest::newRow("Godlike OasisV2")
        << "Godlike OasisV2.svx" << 0x99 << 12 << 5 << 100 << 2 << false;
    QTest::newRow("River Frontier")
        << "River Frontier - Crusade over the Visochitsa.svx" << 0x94 << 9 << 4 << 120 << 1 << true;
}

// Each real newer saved game draws exactly as its expected picture, also under
// a .sav name, with its versions, and its facts where the notes place them.
void TestNewerSavedGame::realFiles()
{
    QFETCH(QString, name);
    QFETCH(int, fileVersion);
    QFETCH(int, scenarioVersion);
    QFETCH(int, resourceVersion);
    QFETCH(int, mapSize);
    QFETCH(int, climate);
    QFETCH(bool, figures);
    // The name already carries its extension, and the expected files add theirs behind it:
    // "Godlike OasisV2.svx" is compared with "Godlike OasisV2.svx.png" and "Godlike
    // OasisV2.svx.json".
    const QByteArray bytes = readFile(newerFormatsDir() + '/' + name);
    QVERIFY(!bytes.isEmpty());
    const MinimapResult result = runWithFacts(bytes);
    // This must stand before the image is dereferenced: a failed check leaves the test function at
    // once, and the job's own reason is printed.
    QVERIFY2(result.image, result.failureReason.c_str());
    const QImage expected(newerFormatsDir() + "/expected/" + name + ".png");
    QVERIFY(!expected.isNull());
    // imageDifference() describes the first mismatch as text and gives an empty string for equal
    // pictures, so comparing with QString() puts the description into the test's output.
    QCOMPARE(imageDifference(*result.image, expected), QString());
    QVERIFY(result.map.savedGame);
    QVERIFY(result.map.newerFormat);
    QCOMPARE(result.map.fileVersion, fileVersion);
    QCOMPARE(result.map.scenarioVersion, scenarioVersion);
    QCOMPARE(result.map.resourceVersion, resourceVersion);
    QCOMPARE(result.map.mapSize, mapSize);
    QCOMPARE(result.map.climate, climate);
    // Just the presence of figures is compared, not their number; the picture comparison above
    // covers where they are drawn.
    QCOMPARE(result.map.figuresDrawn > 0, figures);
    // The kind and format come from the bytes: under a .sav name it is the same.
    QTemporaryDir dir;
    // The copy is read from disk through HeldGameFile, a different way in than the memory run
    // above. The reader is declared after the temporary directory and so is destroyed before it,
    // which ends its use of the file before the directory is removed.
    const QString renamed = dir.filePath(QStringLiteral("mission.sav"));
    QVERIFY(writeFile(renamed, bytes));
    HeldGameFile reader(renamed);
    const MinimapResult asSav = createMinimap(reader);
    QVERIFY2(asSav.image, asSav.failureReason.c_str());
    QCOMPARE(imageDifference(*asSav.image, expected), QString());

    // A key that is absent from the JSON reads as 0, false or empty text. A newly compared fact
    // therefore needs its key in each expected file, or it is measured against that default.
    const QJsonObject facts =
        QJsonDocument::fromJson(readFile(newerFormatsDir() + "/expected/" + name + ".json"))
            .object();
    const QJsonObject scenario = facts.value("scenario").toObject();
    const QJsonObject city = facts.value("city").toObject();
    // The facts carry an error of their own, apart from failureReason, so a good image alone does
    // not show that they were read. Checking it first gives the cause before single values start
    // to differ.
    QCOMPARE(QString::fromStdString(result.facts.error), QString());
    QVERIFY(result.facts.hasScenario);
    // The facts hold text as undecoded bytes along with the encoding found for the file; the
    // expected JSON holds readable text, so the bytes are decoded before comparing.
    QCOMPARE(decodedText(result.facts.scenario.briefDescription, result.facts.textEncoding),
             scenario.value("briefDescription").toString());
    QCOMPARE(result.facts.scenario.startYear, scenario.value("startYear").toInt());
    QCOMPARE(result.facts.scenario.initialFunds, scenario.value("initialFunds").toInt());
    QCOMPARE(result.facts.scenario.romeSuppliesWheat, scenario.value("romeSuppliesWheat").toBool());
    // The count is optional in the facts. Wrapping the expected number makes a missing count fail
    // even where 0 is expected.
    QCOMPARE(result.facts.scenario.requests,
             std::optional<int>(scenario.value("requests").toInt()));
    QCOMPARE(result.facts.scenario.invasions,
             std::optional<int>(scenario.value("invasions").toInt()));
    // The facts store the rank as a number and the JSON its name, so the number is turned into its
    // name first.
    QCOMPARE(QString::fromStdString(rankName(result.facts.scenario.rank)),
             scenario.value("rank").toString());
    QVERIFY(result.facts.hasCity);
    // The scenario name lies past the pieces the notes place.
    QVERIFY(!result.facts.city.scenarioNamePlaced);
    QCOMPARE(decodedText(result.facts.city.playerName, result.facts.textEncoding),
             city.value("playerName").toString());
    QCOMPARE(result.facts.city.year, city.value("year").toInt());
    // Months in the facts count from 1, so the JSON must hold 1 to 12, not the 0 to 11 that the
    // saved game stores.
    QCOMPARE(result.facts.city.month, city.value("month").toInt());
    QCOMPARE(result.facts.city.population, city.value("population").toInt());
    QCOMPARE(result.facts.city.treasury, city.value("treasury").toInt());
    QCOMPARE(result.facts.city.taxRate, city.value("taxRate").toInt());
    const QJsonObject ratings = city.value("ratings").toObject();
    QCOMPARE(result.facts.city.ratings.culture, ratings.value("culture").toInt());
    QCOMPARE(result.facts.city.ratings.prosperity, ratings.value("prosperity").toInt());
    QCOMPARE(result.facts.city.ratings.peace, ratings.value("peace").toInt());
    QCOMPARE(result.facts.city.ratings.favour, ratings.value("favour").toInt());
}

void TestNewerSavedGame::everyVersion_data()
{
    QTest::addColumn<int>("version");
    // Both ends are included, which makes 0xbd - 0x67 + 1 = 87 rows, each named by its version in
    // hexadecimal.
    for (int version = 0x67; version <= 0xbd; ++version)
        QTest::addRow("version %#x", version) << version;
}

// A small city built at each version from the notes' layout draws with the
// derived graphic case, its terrain cut to 16 bits, all its figures, and gives
// its facts from the places of its version.
void TestNewerSavedGame::everyVersion()
{
    QFETCH(int, version);
    // The same save feeds the built file and the expected picture, so a change to the small city
    // reaches both. The expected graphic cases in expectedSmallCity() are fixed by tile, however,
    // and must follow if its buildings move.
    const NewerSave save = smallCity(version);
    const MinimapResult result = runWithFacts(newerSavedGame(save));
    QVERIFY2(result.image, result.failureReason.c_str());
    QCOMPARE(imageDifference(*result.image, *expectedSmallCity(save)), QString());
    QCOMPARE(result.map.figuresDrawn, 3);
    QCOMPARE(result.map.fileVersion, version);
    QCOMPARE(result.map.scenarioVersion, blockScenarioVersion(save));
    // Up to file version 0x90 the result is -1, meaning that no resource version applies; from
    // 0x91 on it is the one stored in the header.
    QCOMPARE(result.map.resourceVersion, version > 0x90 ? save.resourceVersion : -1);
    QCOMPARE(result.map.mapSize, 40);
    QCOMPARE(result.map.climate, 1);

    const FileFacts &facts = result.facts;
    const TestFacts &stored = save.map.facts;
    QCOMPARE(QString::fromStdString(facts.error), QString());
    QVERIFY(facts.hasScenario);
    QCOMPARE(QByteArray::fromStdString(facts.scenario.briefDescription), stored.briefDescription);
    QCOMPARE(facts.scenario.startYear, stored.startYear);
    QCOMPARE(facts.scenario.initialFunds, stored.initialFunds);
    QCOMPARE(facts.scenario.rank, stored.rank);
    QCOMPARE(facts.scenario.requests, std::optional<int>(stored.requests));
    // The scenario block's own version decides here, not the file version: below 16 the invasions
    // are counted, from 16 on the count must be absent, which is not the same as 0.
    QCOMPARE(facts.scenario.invasions, blockScenarioVersion(save) < 16
                                           ? std::optional<int>(stored.invasions)
                                           : std::optional<int>());
    // This goal is written here as a plain number and not taken from the stored facts, so it has
    // to be changed together with the small city's builder.
    QCOMPARE(facts.scenario.winCriteria.population, std::optional<qint32>(5000));
    QVERIFY(facts.hasCity);
    QCOMPARE(QByteArray::fromStdString(facts.city.playerName), stored.playerName);
    QCOMPARE(facts.city.year, stored.year);
    // The file counts months from 0 and the facts from 1: a stored 0 reads as 1 and a stored 11 as
    // 12. The day and the year are taken over unchanged.
    QCOMPARE(facts.city.month, stored.month + 1);
    QCOMPARE(facts.city.day, stored.day);
    QCOMPARE(facts.city.population, stored.population);
    QCOMPARE(facts.city.treasury, stored.treasury);
    QCOMPARE(facts.city.taxRate, stored.taxRate);
    // Favour is the last of the four ratings, at index 3 behind culture at 0 and prosperity at 1,
    // so it shows a wrong offset or a wrong step between them.
    QCOMPARE(facts.city.ratings.favour, stored.ratings[3]);
}

void TestNewerSavedGame::resourceVersions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("resourceVersion");
    // 0x91 is the first file version that stores a resource version. With the six known resource
    // versions, 0 to 5, the three file versions give 18 rows.
    for (const int version : {0x91, 0xb8, 0xbd})
        for (int resourceVersion = 0; resourceVersion <= 5; ++resourceVersion)
            QTest::addRow("version %#x, resource version %d", version, resourceVersion)
                << version << resourceVersion;
}

// The resource counts move the city data's size and ratings and the trade
// prices: each resource version reads right.
void TestNewerSavedGame::resourceVersions()
{
    QFETCH(int, version);
    QFETCH(int, resourceVersion);
    NewerSave save = smallCity(version);
    save.resourceVersion = resourceVersion;
    const MinimapResult result = runWithFacts(newerSavedGame(save));
    QVERIFY2(result.image, result.failureReason.c_str());
    QCOMPARE(imageDifference(*result.image, *expectedSmallCity(save)), QString());
    QCOMPARE(QString::fromStdString(result.facts.error), QString());
    QCOMPARE(result.map.resourceVersion, resourceVersion);
    // The first and the last rating are compared: culture shows whether the group was found,
    // favour whether the distance across it is right.
    QCOMPARE(result.facts.city.ratings.culture, save.map.facts.ratings[0]);
    QCOMPARE(result.facts.city.ratings.favour, save.map.facts.ratings[3]);
}

void TestNewerSavedGame::plainChunks_data()
{
    QTest::addColumn<int>("version");
    // The versions take in both kinds of compression that the marker replaces: 0x80 belongs to the
    // DCL files and 0x99 to the zlib files.
    for (const int version : {0x70, 0x80, 0x99, 0xbd})
        QTest::addRow("version %#x", version) << version;
}

// Chunks stored plainly behind the 0x80000000 marker read as compressed ones do.
void TestNewerSavedGame::plainChunks()
{
    QFETCH(int, version);
    NewerSave save = smallCity(version);
    save.plainChunks = true;
    const MinimapResult result = runWithFacts(newerSavedGame(save));
    QVERIFY2(result.image, result.failureReason.c_str());
    QCOMPARE(imageDifference(*result.image, *expectedSmallCity(save)), QString());
    // The facts are checked as well because the city data does not show in the minimap; a failure
    // to read its plain chunk would otherwise go unseen.
    QCOMPARE(QString::fromStdString(result.facts.error), QString());
    QVERIFY(result.facts.hasCity);
}

// Newer saved games hold more figures than the game's 1000: every one is read
// and drawn, also without facts.
void TestNewerSavedGame::moreThanAThousandFigures()
{
    NewerSave save = smallCity(0x99);
    // The small city's 40 tiles a side are too few for the positions below, which reach x = 98 and
    // y = 87.
    save.map.mapSize = 100;
    save.figures.clear();
    // Fifty figures go in a row, two tiles apart, with the rows three tiles apart, so no two share
    // a tile: i = 51 stands at (2, 3) and i = 1499 at (98, 87). Both coordinates stay below the
    // map size of 100 and fit into a quint8.
    for (int i = 0; i < 1500; ++i)
        save.figures.push_back(NewerFigure{11, 0, 1, quint8(i % 50 * 2), quint8(i / 50 * 3)});
    const MinimapResult result = runJob(newerSavedGame(save));
    QVERIFY2(result.image, result.failureReason.c_str());
    QCOMPARE(result.map.figuresDrawn, 1500);
    JobOptions noFigures;
    noFigures.drawFigures = false;
    const MinimapResult terrainOnly = runJob(newerSavedGame(save), noFigures);
    QVERIFY(terrainOnly.image);
    QCOMPARE(terrainOnly.map.figuresDrawn, 0);
    // The number of figures alone would not show that they reached the picture, so the same file
    // drawn without them has to look different.
    QVERIFY(!imageDifference(*result.image, *terrainOnly.image).isEmpty());
}

void TestNewerSavedGame::damaged_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");

    // Cut inside each piece up to the scenario block, in a zlib file and in a
    // DCL file: the piece it ends in is named.
    for (const int version : {0x80, 0x99, 0xbd}) {
        const NewerSave save = smallCity(version);
        const std::vector<Piece> pieces = newerSavePieces(save);
        const QByteArray whole = joined(pieces);
        // Runs along the file as the offset just past the current piece. Cutting at end - 1 takes
        // one byte from that piece and leaves those before it whole, so the reason must name this
        // very piece.
        int end = 0;
        for (const Piece &piece : pieces) {
            end += int(piece.bytes.size());
            // The first eight bytes tell the kind; the requests only the facts need.
            if (end <= 8 || piece.name == "requests")
                continue;
            QTest::addRow("version %#x cut inside the %s", version, piece.name.constData())
                << whole.left(end - 1)
                << damagedWords + QString::fromLatin1(piece.name) +
                       QStringLiteral(": the file ends early)");
        }
    }

    const NewerSave save = smallCity(0x99);
    const std::vector<Piece> pieces = newerSavePieces(save);
    QByteArray terrainPiece;
    pieceStart(pieces, "terrain grid", &terrainPiece);
    // The terrain piece is a 4-byte compressed length followed by the zlib stream. Inflated, it
    // holds 4 bytes for each of the 162 * 162 tiles, which is the 104976 in the reasons below.
    const QByteArray terrainStream = terrainPiece.mid(4);
    const QByteArray terrainPlain = grid(wide(save.map.terrain), 4);
    // The length in front is worked out anew for each altered stream. The piece's framing thus
    // stays right, and the damage is met while inflating instead of as a wrong length.
    auto terrainWith = [&](const QByteArray &stream) {
        return withPiece(save, "terrain grid", int32(qint32(stream.size())) + stream);
    };
    QByteArray badHeader = terrainStream;
    // The second byte of a zlib header holds its check bits, and one flipped bit is enough to make
    // them disagree with the first byte.
    badHeader[1] = char(badHeader[1] ^ 0x01);
    QTest::newRow("zlib stream with a bad header")
        << terrainWith(badHeader)
        << damagedWords +
               QStringLiteral("terrain grid: Damaged zlib header (its check bits are wrong))");
    QByteArray badAdler = terrainStream;
    // The Adler-32 value ends the stream. Changing its last byte lets all the data inflate in full
    // and fails just the final comparison.
    badAdler[badAdler.size() - 1] = char(badAdler[badAdler.size() - 1] ^ 0x01);
    QTest::newRow("zlib stream with a bad Adler-32")
        << terrainWith(badAdler)
        << damagedWords +
               QStringLiteral("terrain grid: Damaged zlib data (its Adler-32 check value "
                              "does not match))");
    // This stream is complete and valid in itself but 100 bytes short: 104976 - 100 = 104876. The
    // next row does the opposite with 10 bytes too many.
    QTest::newRow("zlib stream that ends early")
        << terrainWith(zlibStream(terrainPlain.left(terrainPlain.size() - 100)))
        << damagedWords +
               QStringLiteral("terrain grid: zlib data ends after 104876 of 104976 bytes)");
    QTest::newRow("zlib stream that inflates past its piece")
        << terrainWith(zlibStream(terrainPlain + QByteArray(10, '\0')))
        << damagedWords + QStringLiteral("terrain grid: zlib data inflates to more than the 104976 "
                                         "bytes expected)");
    // The length in front matches the shortened stream, so the file does not end early; the stream
    // itself does.
    QTest::newRow("zlib stream cut inside")
        << terrainWith(terrainStream.left(terrainStream.size() / 2))
        << damagedWords + QStringLiteral("terrain grid: Unexpected end of the zlib stream)");
    // Here and in the next two rows the piece is nothing but its length. The length has to be
    // refused by its value, before any data is taken, since the bytes behind it belong to the next
    // piece.
    QTest::newRow("compressed length 0")
        << withPiece(save, "terrain grid", int32(0))
        << damagedWords + QStringLiteral("terrain grid: a compressed length of 0 bytes)");
    QTest::newRow("negative compressed length")
        << withPiece(save, "terrain grid", int32(-5))
        << damagedWords + QStringLiteral("terrain grid: a compressed length of -5 bytes)");
    // One byte over the limit of 67108864. The file is far shorter than that, so this reason also
    // needs the limit to be tested ahead of the bytes that remain.
    QTest::newRow("compressed length over 64 MiB")
        << withPiece(save, "terrain grid", int32(64 * 1024 * 1024 + 1))
        << damagedWords +
               QStringLiteral("terrain grid: a compressed length of 67108865 bytes, more "
                              "than 64 MiB)");
    // Version 0x80 stores terrain in 2 bytes a tile, which gives the 52488 bytes expected. The
    // stream is well formed but holds just the first 1000 of them.
    const NewerSave dcl = smallCity(0x80);
    QTest::newRow("DCL stream that ends early")
        <<
        [&] {
            std::vector<Piece> list = newerSavePieces(dcl);
            for (Piece &piece : list)
                if (piece.name == "terrain grid")
                    piece.bytes =
                        GameFileBuilder::compressedChunk(grid(wide(dcl.map.terrain), 2).left(1000));
            return joined(list);
        }()
        << damagedWords +
               QStringLiteral("terrain grid: the stream ends after 1000 of 52488 bytes)");

    // The dynamic pieces' sizes and the lists' record sizes.
    auto figuresWith = [&](const QByteArray &contents) {
        // dynamicChunk() frames the contents as this version stores them. The contents start with
        // the record size as 4 bytes, then come the records, so a row can make that size disagree
        // with the data.
        return withPiece(save, "figures", dynamicChunk(save, contents));
    };
    // Three records of 130 bytes, 390 in all. The rows below keep these bytes and vary the record
    // size announced in front of them.
    const QByteArray records(130 * 3, '\0');
    QTest::newRow("figures of a negative size")
        << withPiece(save, "figures", int32(-130))
        << damagedWords + QStringLiteral("figures: a piece of -130 bytes)");
    QTest::newRow("figures over 64 MiB")
        << withPiece(save, "figures", int32(64 * 1024 * 1024 + 4))
        << damagedWords + QStringLiteral("figures: a piece of 67108868 bytes, more than 64 MiB)");
    QTest::newRow("figure record size 0")
        << figuresWith(int32(0) + records)
        << damagedWords + QStringLiteral("figures: a record size of 0 bytes)");
    QTest::newRow("negative figure record size")
        << figuresWith(int32(-130) + records)
        << damagedWords + QStringLiteral("figures: a record size of -130 bytes)");
    // 13 divides 390 evenly into 30 records, so the division check would pass; the row can fail
    // just because the fields read reach to byte 22.
    QTest::newRow("figure records too small for the fields read")
        << figuresWith(int32(13) + records)
        << damagedWords + QStringLiteral("figures: a record size of 13 bytes, too small for the "
                                         "fields read (22))");
    QTest::newRow("figure record size larger than its piece")
        << figuresWith(int32(400) + records)
        << damagedWords +
               QStringLiteral("figures: a record size of 400 bytes, larger than its piece "
                              "(390))");
    // 390 / 120 leaves 30 bytes over. The size is large enough for the fields and smaller than the
    // piece, so no other check on the record size applies.
    QTest::newRow("figure records that do not divide")
        << figuresWith(int32(120) + records)
        << damagedWords +
               QStringLiteral("figures: 390 bytes of records do not divide into records of "
                              "120)");
    // Two bytes cannot even hold the 4-byte record size, which must be noticed before it is read.
    QTest::newRow("figures of 2 bytes")
        << figuresWith(QByteArray(2, '\0'))
        << damagedWords +
               QStringLiteral("figures: a piece of 2 bytes, too small for its record size)");
    // In version 0xaa the fields read reach to byte 26 instead of 22. A record size of 24 lies
    // between the two, so it is refused here but would pass the limit of version 0x99; 48 bytes
    // divide evenly into two records.
    const NewerSave moved = smallCity(0xaa);
    QTest::newRow("figure records too small for the moved fields")
        << withPiece(moved, "figures", dynamicChunk(moved, int32(24) + QByteArray(48, '\0')))
        << damagedWords +
               QStringLiteral("figures: a record size of 24 bytes, too small for the fields "
                              "read (26))");
    // Buildings have a limit of their own, 24 bytes. Two whole records of 20 keep the division
    // even, so that limit alone is tested.
    QTest::newRow("building records too small for the fields read")
        << withPiece(save, "buildings", dynamicChunk(save, int32(20) + QByteArray(40, '\0')))
        << damagedWords + QStringLiteral("buildings: a record size of 20 bytes, too small for the "
                                         "fields read (24))");
    QTest::newRow("building record size larger than its piece")
        << withPiece(save, "buildings", dynamicChunk(save, int32(300) + QByteArray(200, '\0')))
        << damagedWords + QStringLiteral("buildings: a record size of 300 bytes, larger than its "
                                         "piece (200))");

    // The versions of the header.
    NewerSave unknownResources = save;
    unknownResources.resourceVersion = 6;
    QTest::newRow("unknown resource version")
        << newerSavedGame(unknownResources)
        << damagedWords + QStringLiteral("resource version 6 is not one that is known (0 to 5))");
    QByteArray negativeResources = newerSavedGame(save);
    // At version 0x99 the resource version takes bytes 8 to 11 and the scenario version bytes 12
    // to 15. Overwriting four bytes in place leaves the rest of the file as it was built.
    negativeResources.replace(8, 4, int32(-1));
    QTest::newRow("negative resource version")
        << negativeResources
        << damagedWords + QStringLiteral("resource version -1 is not one that is known (0 to 5))");
    // The nearest values outside the known range of 1 to 26, one at each end.
    for (const qint32 scenarioVersion : {0, 27}) {
        QByteArray unknown = newerSavedGame(save);
        unknown.replace(12, 4, int32(scenarioVersion));
        QTest::addRow("scenario version %d", scenarioVersion)
            << unknown
            << damagedWords +
                   QStringLiteral("scenario version %1 is not one that is known (1 to 26))")
                       .arg(scenarioVersion);
    }
    QByteArray otherBlock = newerSavedGame(save);
    // 13 is a known scenario version, so the range check passes. The file version also fixes the
    // size of the block, and the two sizes, 2466 and 1566 bytes, must agree before the block can
    // be read at its place.
    otherBlock.replace(12, 4, int32(13));
    QTest::newRow("scenario version whose block is of another size")
        << otherBlock
        << damagedWords + QStringLiteral("scenario version 13 has a block of 2466 bytes, but file "
                                         "version 0x99 one of 1566)");
    NewerSave large = save;
    // One more than the grid's width of 162, the largest map that fits.
    large.map.mapSize = 163;
    QTest::newRow("map size 163") << newerSavedGame(large)
                                  << damagedWords +
                                         QStringLiteral("map size 163 is larger than 162)");
}

// Each damaged file fails with its reason and draws nothing, with facts or without.
void TestNewerSavedGame::damaged()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    for (const bool facts : {false, true}) {
        JobOptions options;
        options.readFacts = facts;
        const MinimapResult result = runJob(data, options);
        QVERIFY(!result.image);
        // Even a file that fails is reported as a saved game, because its kind is settled from its
        // first bytes before the damage is met.
        QVERIFY(result.map.savedGame);
        QCOMPARE(QString::fromStdString(result.failureReason), reason);
    }
}

void TestNewerSavedGame::damagedFacts_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("factsError");
    QTest::addColumn<bool>("hasCity");

    const NewerSave save = smallCity(0x99);
    const std::vector<Piece> pieces = newerSavePieces(save);
    const QByteArray whole = joined(pieces);
    QByteArray requests;
    const int requestsAt = pieceStart(pieces, "requests", &requests);
    // The city data lies ahead of the requests, so this cut leaves the city facts whole and costs
    // the requests alone.
    QTest::newRow("cut after the scenario block")
        << whole.left(requestsAt) << QStringLiteral("requests: the file ends early") << true;
    // A piece size of 0 means that the piece is absent, which is no error: damagedFacts() still
    // expects the requests to have a value.
    QTest::newRow("requests piece absent")
        << whole.left(requestsAt) + int32(0) << QString() << true;
    // The first 36 is the size of the piece. The four numbers after it take 16 of those bytes and
    // leave 20, one too few for 3 entries of 7 bytes, which need 21.
    QTest::newRow("requests entries past the piece")
        << whole.left(requestsAt) + int32(36) + int32(36) + int32(12) + int32(3) + int32(7) +
               QByteArray(20, '\0')
        << QStringLiteral("requests: 3 entries of 7 bytes do not fit in 36 bytes") << true;
    NewerSave badRating = save;
    badRating.map.facts.ratings[1] = 101;
    QTest::newRow("a rating above 100")
        << newerSavedGame(badRating)
        << QStringLiteral("city data: the prosperity rating 101 is not 0 to 100") << false;
    NewerSave badMonth = save;
    // The stored month counts from 0, so 12 is the first value out of range.
    badMonth.map.facts.month = 12;
    QTest::newRow("month 12") << newerSavedGame(badMonth)
                              << QStringLiteral("game time: the month 12 is not 0 to 11") << false;
    QByteArray city;
    pieceStart(pieces, "city data", &city);
    QByteArray brokenCity = city;
    // The minimap does not need the city data's contents, so a failed check value there costs the
    // city facts and not the picture.
    brokenCity[brokenCity.size() - 1] = char(brokenCity[brokenCity.size() - 1] ^ 0x01);
    QTest::newRow("city data with a bad Adler-32")
        << withPiece(save, "city data", brokenCity)
        << QStringLiteral("city data: Damaged zlib data (its Adler-32 check value does not match)")
        << false;
}

// Damage in what only the facts read leaves the minimap standing and says why.
void TestNewerSavedGame::damagedFacts()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, factsError);
    QFETCH(bool, hasCity);
    const MinimapResult result = runWithFacts(data);
    QVERIFY2(result.image, result.failureReason.c_str());
    QCOMPARE(QString::fromStdString(result.facts.error), factsError);
    QCOMPARE(result.facts.hasCity, hasCity);
    QVERIFY(result.facts.hasScenario);
    // The requests are read on their own: an error in the city data or the game time must not take
    // them away, and an error in the requests must leave them without a value, not with 0.
    QCOMPARE(result.facts.scenario.requests.has_value(), !factsError.startsWith("requests"));
}

// Asked to stop, the walk ends before the next piece, failing with the piece
// it would have read; never asked, it reads the file whole.
void TestNewerSavedGame::stopsBetweenPieces()
{
    const QByteArray file = newerSavedGame(smallCity(0x99));
    const auto *bytes = reinterpret_cast<const unsigned char *>(file.constData());
    int asked = 0;
    NewerSavedGame::Contents contents;
    std::string why;
    // The callback says stop at the third question, so two pieces are let through and the reason
    // names the third.
    QVERIFY(!NewerSavedGame::readNewerSavedGame(bytes, std::size_t(file.size()), false, &contents,
                                                &why, [&asked] { return ++asked == 3; }));
    QCOMPARE(why, std::string("terrain grid: the load was cancelled"));
    // The count starts again, and since it is raised before the comparison it is never 0 there:
    // this callback counts the questions and always answers no.
    asked = 0;
    QVERIFY(NewerSavedGame::readNewerSavedGame(bytes, std::size_t(file.size()), false, &contents,
                                               &why, [&asked] { return ++asked == 0; }));
    QVERIFY(asked > 30);
    QCOMPARE(contents.mapSize, 40);

    // Through the job, the reader's stop callback is asked between the pieces
    // too; a cancelled load says only that.
    for (const int last : {2, 5}) {
        int calls = 0;
        MemoryByteSource source(bytes, file.size());
        GameFileReader reader(&source);
        // From the given call on the answer stays yes, so a reader that went on asking after it
        // would raise the count past last, which the final comparison would catch.
        reader.stopWhen([&calls, last] { return ++calls >= last; });
        const MinimapResult result = createMinimap(reader);
        QVERIFY(!result.image);
        const QString reason = QString::fromStdString(result.failureReason);
        // The reason still names the piece in front of the colon, but must not call the file
        // damaged, since nothing is wrong with it.
        QVERIFY2(reason.endsWith(QStringLiteral(": the load was cancelled")) &&
                     !reason.startsWith(QStringLiteral("a damaged")),
                 qPrintable(reason));
        QCOMPARE(calls, last);
    }
}

// The guiless main sets up a core application without a display, which is enough for reading and
// comparing QImages. The moc file has to be included below because the Q_OBJECT class is defined
// in this source and not in a header.
QTEST_GUILESS_MAIN(TestNewerSavedGame)
#include "tst_newersavedgame.moc"
