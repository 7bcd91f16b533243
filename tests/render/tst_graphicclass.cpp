// The graphic class worked out from the terrain flags and the building on a
// tile, case by case; tst_minimapjob draws the real files with it.

#include "render/graphicclass.h"

#include <QTest>

#include <vector>

namespace {

// A building list of three records of `recordSize` bytes: record 0 unused, 1
// and 2 in use with the given type and population; record 2 is left unused
// when `secondInUse` is false.
std::vector<unsigned char> buildingList(int type, int population, std::size_t recordSize = 128,
                                        bool secondInUse = true)
{
    // The zero fill is what makes a record unused: record 0 is never written, and neither is
    // record 2 when it is skipped. recordSize must be at least 24, because byte 23 of the last
    // record is written too.
    std::vector<unsigned char> bytes(3 * recordSize, 0);
    for (std::size_t index = 1; index < 3; ++index) {
        unsigned char *record = bytes.data() + index * recordSize;
        if (index == 2 && !secondInUse)
            continue;
        record[0] = 1;
        // Type and population are stored low byte first in 16 bits. A population of -3 becomes the
        // bytes FD FF, which gives -3 again only when read as a signed 16-bit number.
        record[10] = quint8(type);
        record[11] = quint8(type >> 8);
        record[22] = quint8(population);
        record[23] = quint8(population >> 8);
    }
    return bytes;
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, so the addColumn
// and QFETCH names must match. A saved game is classed from terrain and buildings, a scenario from
// terrain alone.
class TestGraphicClass : public QObject
{
    Q_OBJECT

private slots:
    // The cases pin an order of rules. The building flag 8 comes before the aqueduct flag 256, so
    // 8 | 256 on type 90 gives 2863 and not 680. Without flag 8 the building id is ignored, as
    // terrain 4 with id 1 shows. Id 3 is the first one past a list of three.
    void savedGame_data()
    {
        QTest::addColumn<uint>("terrain");
        QTest::addColumn<uint>("buildingId");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("population");
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<int>("graphic");

        // name, terrain, building id, type and population of records 1 and 2,
        // record size, the class
        const struct
        {
            const char *name;
            uint terrain, id;
            int type, population, recordSize, graphic;
        } cases[] = {
            {"occupied vacant lot", 8, 1, 10, 1, 128, 2560},
            {"empty vacant lot", 8, 1, 10, 0, 128, 0},
            {"vacant lot of negative population", 8, 1, 10, -3, 128, 0},
            {"smallest house", 8, 1, 11, 0, 128, 2560},
            {"grand villa", 8, 1, 25, 0, 128, 2560},
            {"largest palace", 8, 2, 29, 0, 128, 2560},
            {"past the houses", 8, 1, 30, 0, 128, 0},
            {"reservoir", 8, 1, 90, 0, 128, 2863},
            {"fort ground", 8, 1, 54, 0, 128, 3177},
            {"another building", 8, 1, 5, 0, 128, 0},
            {"a type of the newer engines only", 8, 1, 182, 0, 128, 0},
            {"unused record", 8, 0, 90, 0, 128, 0},
            {"building id past the list", 8, 3, 90, 0, 128, 0},
            {"largest building id", 8, 0xFFFFFFFF, 90, 0, 128, 0},
            {"newer record size", 8, 2, 90, 0, 200, 2863},
            {"record too small for the population", 8, 1, 90, 0, 23, 0},
            {"aqueduct on a building", 8 | 256, 1, 90, 0, 128, 2863},
            {"aqueduct", 256, 1, 90, 0, 128, 680},
            {"aqueduct with road", 256 | 64, 0, 90, 0, 128, 680},
            {"no building flag, a building on the grid", 4, 1, 90, 0, 128, 0},
            {"upper terrain bits cut off", 0x10000u | 8, 1, 90, 0, 128, 2863},
            {"only upper terrain bits", 0x1E0000u, 1, 90, 0, 128, 0},
            {"aqueduct with upper bits", 0x10000u | 256, 1, 90, 0, 128, 680},
        };
        for (const auto &c : cases)
            QTest::newRow(c.name) << c.terrain << c.id << c.type << c.population << c.recordSize
                                  << c.graphic;
    }

    void savedGame()
    {
        QFETCH(uint, terrain);
        QFETCH(uint, buildingId);
        QFETCH(int, type);
        QFETCH(int, population);
        QFETCH(int, recordSize);
        QFETCH(int, graphic);
        // The list is laid out with at least 24 bytes a record so that buildingList stays inside
        // its buffer. For the case of 23, the function is still told 23 below and has to answer 0.
        const std::vector<unsigned char> list =
            buildingList(type, population, std::size_t(qMax(recordSize, 24)));
        BuildingRecords buildings;
        // This points into the vector, so `list` has to live until the call below has returned.
        buildings.records = list.data();
        buildings.count = 3;
        buildings.recordSize = std::size_t(recordSize);
        QCOMPARE(int(savedGameGraphicClass(terrain, buildingId, buildings)), graphic);
    }

    void unusedRecordAmongUsedOnes()
    {
        const std::vector<unsigned char> list = buildingList(90, 0, 128, false);
        // The count stays 3, so id 2 lies inside the list, but its record is all zeros.
        const BuildingRecords buildings{list.data(), 3, 128};
        QCOMPARE(int(savedGameGraphicClass(8, 1, buildings)), 2863);
        QCOMPARE(int(savedGameGraphicClass(8, 2, buildings)), 0);
    }

    void emptyList()
    {
        QCOMPARE(int(savedGameGraphicClass(8, 0, BuildingRecords())), 0);
        // An aqueduct needs no building record: terrain 256 gives 680 even without a list.
        QCOMPARE(int(savedGameGraphicClass(256, 0, BuildingRecords())), 680);
    }

    // No building can be looked up here, so flag 8 gives 0, and it still keeps the aqueduct from
    // showing: 8 | 256 gives 0, where a saved game can give 2863. Only the low 16 bits count:
    // 0x20000 | 256 is 0x20100, which leaves 0x100, the aqueduct flag.
    void scenario_data()
    {
        QTest::addColumn<uint>("terrain");
        QTest::addColumn<int>("graphic");
        QTest::newRow("open land") << 0u << 0;
        QTest::newRow("building") << 8u << 0;
        QTest::newRow("aqueduct") << 256u << 680;
        QTest::newRow("aqueduct on a building") << (8u | 256u) << 0;
        QTest::newRow("aqueduct over a road") << (256u | 64u) << 680;
        QTest::newRow("upper bits cut off") << (0x20000u | 256u) << 680;
    }

    void scenario()
    {
        QFETCH(uint, terrain);
        QFETCH(int, graphic);
        QCOMPARE(int(scenarioGraphicClass(terrain)), graphic);
    }
};

QTEST_APPLESS_MAIN(TestGraphicClass)
#include "tst_graphicclass.moc"
