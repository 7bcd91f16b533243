/*
 * Checks the colours that MinimapPalette returns for a climate, a row and a column against values
 * written out here. The text tables cover each entry, and a shorter list of numbers checks chosen
 * cells again without any text conversion. The remaining tests look at properties of the tables:
 * how many colours the read cells hold, that no value has a top byte, which rows the climates
 * share, and which table an unknown climate gets. isReadByARule separates the cells in use from
 * the filler, and both the colour count and the check for black cells depend on it. The tests
 * share only constant data and build their own palettes, so their order does not matter.
 */
#include "render/minimappalette.h"

#include <QSet>
#include <QTest>

#include <limits>

// The cells that some colour rule reads: rows 1 and 2 in all eight columns, rows
// 3 to 10 and 14 to 16 in columns 0 to 3, rows 11 to 13 in columns 0 and 1, and
// row 0 column 0.
static bool isReadByARule(int row, int column)
{
    // Row 0 has to be handled first, since the test for rows up to 2 would otherwise accept all
    // eight of its columns.
    if (row == 0)
        return column == 0;
    if (row <= 2)
        return true;
    if (row >= 11 && row <= 13)
        return column <= 1;
    // Rows 3 to 10 and 14 to 16 end up here. Altogether 1 + 16 + 32 + 6 + 12 = 67 cells of a table
    // count as read.
    return column <= 3;
}

// The game's three tables, row by row as RRGGBB, independent of the code's own
// copy: any changed entry fails the test that names it.
const char *const gameTables[3 * MinimapPalette::rows] = {
    // Climate 0
    "000000 000000 000000 000000 000000 000000 000000 000000", // 0
    "6B8A31 738231 6B7129 527929 6B8231 6B7931 636918 737931", // 1
    "6B7929 6B7929 7B8A39 6B7121 737931 737929 526921 737929", // 2
    "6B8231 103808 103008 737931 000000 000000 000000 000000", // 3
    "102008 737929 526921 084910 000000 000000 000000 000000", // 4
    "948284 A59A94 B5AAA5 63594A 000000 000000 000000 000000", // 5
    "63594A B5AAA5 8C8284 A59A94 000000 000000 000000 000000", // 6
    "39497B 39497B 313873 31417B 000000 000000 000000 000000", // 7
    "31417B 314173 314173 39497B 000000 000000 000000 000000", // 8
    "D6BA63 948A39 D6BA63 848231 000000 000000 000000 000000", // 9
    "9C8A39 D6BA63 9C9239 ADA24A 000000 000000 000000 000000", // 10
    "736963 4A3021 000000 000000 000000 000000 000000 000000", // 11
    "D6D3C6 F7F3DE 000000 000000 000000 000000 000000 000000", // 12
    "84BAFF 5282BD 000000 000000 000000 000000 000000 000000", // 13
    "FFA273 EF824A FFB28C D65110 000000 000000 000000 000000", // 14
    "FFFBDE EFD34A FFEBB5 FFF3C6 000000 000000 000000 000000", // 15
    "000000 F70000 7B0000 1800FF 000000 000000 000000 000000", // 16
    // Climate 1
    "000000 000000 000000 000000 000000 000000 000000 000000", // 0
    "4A8231 527929 526929 397121 527931 4A7129 4A6918 527929", // 1
    "4A7129 4A7129 5A8239 4A6921 5A7131 5A7129 316921 527129", // 2
    "527931 083808 082808 527929 000000 000000 000000 000000", // 3
    "082008 5A7129 316921 084921 000000 000000 000000 000000", // 4
    "8C8284 9C9A94 A5A2A5 5A5152 000000 000000 000000 000000", // 5
    "5A5152 A5A2A5 848284 9C9A94 000000 000000 000000 000000", // 6
    "39497B 39497B 313873 31417B 000000 000000 000000 000000", // 7
    "31417B 314173 314173 39497B 000000 000000 000000 000000", // 8
    "427118 B5AA4A 8C8A39 527131 000000 000000 000000 000000", // 9
    "8C9242 738A39 6B7929 5A8242 000000 000000 000000 000000", // 10
    "736963 4A3021 000000 000000 000000 000000 000000 000000", // 11
    "D6D3C6 F7F3DE 000000 000000 000000 000000 000000 000000", // 12
    "84BAFF 5282BD 000000 000000 000000 000000 000000 000000", // 13
    "FFA273 EF824A FFB28C D65110 000000 000000 000000 000000", // 14
    "FFFBDE EFD34A FFEBB5 FFF3C6 000000 000000 000000 000000", // 15
    "000000 F70000 7B0000 1800FF 000000 000000 000000 000000", // 16
    // Climate 2
    "000000 000000 000000 000000 000000 000000 000000 000000", // 0
    "BDBA9C C6BAA5 BDBA9C D6CBAD A59A7B CECBAD C6C3A5 CECBAD", // 1
    "B5B294 BDBAA5 C6C3AD C6BA9C BDB294 B5AA94 DEDBBD D6D3B5", // 2
    "A59A7B 214110 526921 A59A7B 000000 000000 000000 000000", // 3
    "6B7918 ADA273 CEC3A5 316121 000000 000000 000000 000000", // 4
    "A59294 A59A94 B5AAA5 736152 000000 000000 000000 000000", // 5
    "736152 B5AAA5 8C827B BDAAA5 000000 000000 000000 000000", // 6
    "4A82C6 4A82C6 4A82C6 4A79BD 000000 000000 000000 000000", // 7
    "4A79C6 4A79C6 5282C6 4A79C6 000000 000000 000000 000000", // 8
    "739A31 7BB229 9CBA52 7BA239 000000 000000 000000 000000", // 9
    "9CBA52 9CBA52 8C924A 739A31 000000 000000 000000 000000", // 10
    "736963 4A3021 000000 000000 000000 000000 000000 000000", // 11
    "D6D3C6 F7F3DE 000000 000000 000000 000000 000000 000000", // 12
    "84BAFF 5282BD 000000 000000 000000 000000 000000 000000", // 13
    "FFA273 EF824A FFB28C D65110 000000 000000 000000 000000", // 14
    "FFFBDE EFD34A FFEBB5 FFF3C6 000000 000000 000000 000000", // 15
    "000000 F70000 7B0000 1800FF 000000 000000 000000 000000", // 16
};

// Slots ending in _data supply the rows for the slot of the same name; the others run once.
class TestMinimapPalette : public QObject
{
    Q_OBJECT

private slots:
    // Makes one test row for each table row, 3 * 17 = 51 in all, so a failure names the climate
    // and the row, and everyEntry adds the column.
    void everyEntry_data()
    {
        QTest::addColumn<int>("climate");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        // The tables follow one another in gameTables, so a row is found at climate * rows + row.
        // Climate 1, row 9 is string 1 * 17 + 9 = 26, which begins with 427118. A string added or
        // left out would shift all those after it.
        for (int climate = 0; climate < 3; ++climate)
            for (int row = 0; row < MinimapPalette::rows; ++row)
                QTest::addRow("climate %d, row %d", climate, row)
                    << climate << row
                    << QString::fromLatin1(gameTables[climate * MinimapPalette::rows + row]);
    }
    void everyEntry()
    {
        QFETCH(int, climate);
        QFETCH(int, row);
        QFETCH(QString, expected);
        const QStringList colours = expected.split(QLatin1Char(' '));
        // This has to come before the loop: QCOMPARE leaves the function when it fails, so a
        // string with too few colours is never indexed past its end.
        QCOMPARE(int(colours.size()), int(MinimapPalette::columns));
        const MinimapPalette palette(climate);
        for (int column = 0; column < MinimapPalette::columns; ++column) {
            // Pads to six hexadecimal digits and makes them capitals, as in the tables: 0x083808
            // would otherwise come out as 83808. Six is only a minimum width, so a value with a
            // non-zero top byte gives more digits and fails the comparison.
            const QString actual = QStringLiteral("%1")
                                       .arg(palette.colour(row, column), 6, 16, QLatin1Char('0'))
                                       .toUpper();
            // A plain QCOMPARE would show the two strings but not the column, which the test row's
            // name does not contain.
            QVERIFY2(actual == colours[column],
                     qPrintable(QStringLiteral("column %1 is %2, the game's is %3")
                                    .arg(column)
                                    .arg(actual, colours[column])));
        }
    }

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
        // The name is built from the cell, so {2, 10, 2, 0x8C924A} runs as "climate 2 (10, 2)". It
        // is the third colour of string 2 * 17 + 10 = 44 in gameTables.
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
        QCOMPARE(MinimapPalette(climate).colour(row, column), uint(expected));
    }

    // Counting black once, the cells that the rules read hold 50, 52 and 53
    // different colours: a wrong digit anywhere in a table almost always changes
    // the count.
    void distinctColoursOfTheReadCells_data()
    {
        QTest::addColumn<int>("climate");
        QTest::addColumn<int>("expected");
        // The counts are below the 67 read cells because colours repeat: in climate 0, 39497B
        // stands twice in row 7 and once in row 8. Anyone who changes a table entry or
        // isReadByARule has to work these numbers out again.
        QTest::newRow("climate 0") << 0 << 50;
        QTest::newRow("climate 1") << 1 << 52;
        QTest::newRow("climate 2") << 2 << 53;
    }
    void distinctColoursOfTheReadCells()
    {
        QFETCH(int, climate);
        QFETCH(int, expected);
        const MinimapPalette palette(climate);
        // The set keeps each colour once, so the black of (0, 0) and that of (16, 0) add one entry
        // together.
        QSet<uint> seen;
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
                    const uint value = palette.colour(row, column);
                    // colour() gives plain RRGGBB, so code that needs an opaque pixel has to add
                    // the alpha itself.
                    QCOMPARE(value & 0xFF000000u, 0u);
                    // The reverse does not hold: a cell that is read may be black as well, such as
                    // (16, 0), so nothing is asked of those here.
                    if (!isReadByARule(row, column))
                        QCOMPARE(value, uint(0));
                }
            }
        }
    }

    // Rows 11 to 16 are shared by all climates, rows 7 and 8 by climates 0 and 1;
    // climate 2 has its own water.
    void sharedRows()
    {
        // The palettes are compared with each other, not with gameTables. An edit to a shared row
        // in one climate alone therefore fails here even if gameTables is changed to match.
        const MinimapPalette temperate(0), northern(1), desert(2);
        for (int column = 0; column < MinimapPalette::columns; ++column) {
            for (int row = 11; row <= 16; ++row) {
                QCOMPARE(northern.colour(row, column), temperate.colour(row, column));
                QCOMPARE(desert.colour(row, column), temperate.colour(row, column));
            }
            // Climate 2 is left out of this loop because its rows 7 and 8 hold other colours.
            for (int row = 7; row <= 8; ++row)
                QCOMPARE(northern.colour(row, column), temperate.colour(row, column));
        }
        // One cell is enough: 4A82C6 against 39497B. Comparing whole rows for inequality would
        // fail, since columns 4 to 7 are black in both.
        QVERIFY(desert.colour(7, 0) != temperate.colour(7, 0));
    }

    // A climate byte other than 0, 1 or 2 draws with the climate 0 table.
    void unknownClimateUsesTheFirstTable_data()
    {
        // Only the input varies, as the expected table is the same for each row. 3 is the first
        // value past the known climates, and the negative ones are what a byte from 128 up becomes
        // when read as signed.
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
        // Climate 0 cannot be mistaken for another table here: cell (1, 0) alone is 6B8A31, 4A8231
        // or BDBA9C depending on the climate.
        const MinimapPalette palette(climate), temperate(0);
        for (int row = 0; row < MinimapPalette::rows; ++row)
            for (int column = 0; column < MinimapPalette::columns; ++column)
                QCOMPARE(palette.colour(row, column), temperate.colour(row, column));
    }
};

// Runs the tests without creating an application object, which is enough as they use no event loop
// and no window.
QTEST_APPLESS_MAIN(TestMinimapPalette)
#include "tst_minimappalette.moc"
