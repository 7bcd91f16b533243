#include "render/minimappalette.h"

#include <QSet>
#include <QTest>

#include <limits>

// The cells that some colour rule reads: rows 1 and 2 in all eight columns, rows
// 3 to 10 and 14 to 16 in columns 0 to 3, rows 11 to 13 in columns 0 and 1, and
// row 0 column 0.
static bool isReadByARule(int row, int column)
{
    if (row == 0)
        return column == 0;
    if (row <= 2)
        return true;
    if (row >= 11 && row <= 13)
        return column <= 1;
    return column <= 3;
}

class TestMinimapPalette : public QObject
{
    Q_OBJECT

private slots:
    void cells_data()
    {
        QTest::addColumn<int>("climate");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<uint>("expected");
        // Corners and a few cells of every table, including the ones that differ
        // between the climates.
        const struct
        {
            int climate, row, column;
            uint expected;
        } cases[] = {
            {0, 1, 0, 0x6B8A31},  {1, 1, 0, 0x4A8231},  {2, 1, 0, 0xBDBA9C},  {0, 1, 7, 0x737931},
            {1, 2, 7, 0x527129},  {2, 2, 6, 0xDEDBBD},  {0, 3, 1, 0x103808},  {1, 4, 3, 0x084921},
            {2, 4, 3, 0x316121},  {0, 6, 2, 0x8C8284},  {2, 6, 3, 0xBDAAA5},  {0, 7, 2, 0x313873},
            {2, 8, 2, 0x5282C6},  {0, 9, 3, 0x848231},  {1, 9, 0, 0x427118},  {2, 10, 2, 0x8C924A},
            {0, 11, 1, 0x4A3021}, {1, 12, 1, 0xF7F3DE}, {2, 13, 0, 0x84BAFF}, {0, 14, 3, 0xD65110},
            {1, 15, 1, 0xEFD34A}, {0, 16, 3, 0x1800FF}, {1, 16, 3, 0x1800FF}, {2, 16, 3, 0x1800FF},
            {2, 16, 1, 0xF70000}, {0, 16, 2, 0x7B0000}, {0, 0, 0, 0x000000},  {2, 16, 0, 0x000000},
        };
        for (const auto &c : cases)
            QTest::addRow("climate %d (%d, %d)", c.climate, c.row, c.column)
                << c.climate << c.row << c.column << c.expected;
    }
    void cells()
    {
        QFETCH(int, climate);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(uint, expected);
        QCOMPARE(MinimapPalette(climate).colour(row, column), QRgb(expected));
    }

    // Counting black once, the cells that the rules read hold 50, 52 and 53
    // different colours: a wrong digit anywhere in a table almost always changes
    // the count.
    void distinctColoursOfTheReadCells_data()
    {
        QTest::addColumn<int>("climate");
        QTest::addColumn<int>("expected");
        QTest::newRow("climate 0") << 0 << 50;
        QTest::newRow("climate 1") << 1 << 52;
        QTest::newRow("climate 2") << 2 << 53;
    }
    void distinctColoursOfTheReadCells()
    {
        QFETCH(int, climate);
        QFETCH(int, expected);
        const MinimapPalette palette(climate);
        QSet<QRgb> seen;
        for (int row = 0; row < MinimapPalette::rows; ++row)
            for (int column = 0; column < MinimapPalette::columns; ++column)
                if (isReadByARule(row, column))
                    seen.insert(palette.colour(row, column));
        QCOMPARE(int(seen.size()), expected);
    }

    // No value carries alpha, and the cells that no rule reads are black.
    void noAlphaAndUnreadCellsBlack()
    {
        for (int climate = 0; climate <= 2; ++climate) {
            const MinimapPalette palette(climate);
            for (int row = 0; row < MinimapPalette::rows; ++row) {
                for (int column = 0; column < MinimapPalette::columns; ++column) {
                    const QRgb value = palette.colour(row, column);
                    QCOMPARE(value & 0xFF000000u, 0u);
                    if (!isReadByARule(row, column))
                        QCOMPARE(value, QRgb(0));
                }
            }
        }
    }

    // Rows 11 to 16 are shared by all climates, rows 7 and 8 by climates 0 and 1;
    // climate 2 has its own water.
    void sharedRows()
    {
        const MinimapPalette temperate(0), northern(1), desert(2);
        for (int column = 0; column < MinimapPalette::columns; ++column) {
            for (int row = 11; row <= 16; ++row) {
                QCOMPARE(northern.colour(row, column), temperate.colour(row, column));
                QCOMPARE(desert.colour(row, column), temperate.colour(row, column));
            }
            for (int row = 7; row <= 8; ++row)
                QCOMPARE(northern.colour(row, column), temperate.colour(row, column));
        }
        QVERIFY(desert.colour(7, 0) != temperate.colour(7, 0));
    }

    // A climate byte other than 0, 1 or 2 draws with the climate 0 table.
    void unknownClimateUsesTheFirstTable_data()
    {
        QTest::addColumn<int>("climate");
        QTest::newRow("3") << 3;
        QTest::newRow("-1 (byte 255)") << -1;
        QTest::newRow("-128 (byte 128)") << -128;
        QTest::newRow("127") << 127;
        QTest::newRow("INT_MIN") << std::numeric_limits<int>::min();
    }
    void unknownClimateUsesTheFirstTable()
    {
        QFETCH(int, climate);
        const MinimapPalette palette(climate), temperate(0);
        for (int row = 0; row < MinimapPalette::rows; ++row)
            for (int column = 0; column < MinimapPalette::columns; ++column)
                QCOMPARE(palette.colour(row, column), temperate.colour(row, column));
    }
};

QTEST_APPLESS_MAIN(TestMinimapPalette)
#include "tst_minimappalette.moc"
