/*
 * Checks which two palette cells a map tile takes its left and right colours from. A table pairs
 * each set of tile values with the expected cells, and Qt Test runs the comparing method once per
 * row of it, for climates 0 to 2. The cells are never seen directly: both sides are turned into
 * colours by the same palette, and those are compared. A second test sweeps one branch of the
 * footprint rule over a whole range of bytes.
 */
#include "render/minimappalette.h"
#include "render/tilecolours.h"

#include <QTest>

// A position in the palette, in the order palette.colour() takes it. It stays a plain aggregate so
// that the table can write {row, column}.
struct Cell
{
    int row;
    int column;
};
// Lets Qt's meta-type system store a Cell as test data. The macro has to stand at global scope,
// after the complete type.
Q_DECLARE_METATYPE(Cell)

class TestTileColours : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds this table by its name, the test's name plus _data. The variant picks the
    // column by its low bits: 13 & 7 is 5 for the default rows 1 and 2, while a tree's 6 gives
    // column 2 of rows 3 and 4. Roads and walls keep columns 0 and 1 whatever the variant.
    void rules_data()
    {
        QTest::addColumn<int>("terrain");
        QTest::addColumn<int>("graphic");
        QTest::addColumn<int>("footprint");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("variant");
        QTest::addColumn<Cell>("leftCell");
        QTest::addColumn<Cell>("rightCell");

        // name, T, G, F, R, D, V, left (row, column), right (row, column)
        const struct
        {
            const char *name;
            // Plain ints, as the columns are; rules() narrows them, so t and g must stay within
            // 65535 and the others within 255.
            int t, g, f, r, d, v;
            // In row 14 with F 9, a lower byte of 73 masks to 9, which reaches F, so the left
            // column is 0; a right byte of 10 is F + 1 and gives right column 1, where 0 gives 3.
            // In row 15 the left column is 2 only when the unmasked lower byte is (F & 63) + 8: 17
            // does it for F 9, 18 and 81 do not.
            Cell left, right;
        } cases[] = {
            // Terrain rule, one line after the other, and which line wins.
            {"no flag: variant & 7", 0, 0, 0, 0, 0, 13, {1, 5}, {2, 5}},
            {"exactly 5 is black", 5, 0, 0, 0, 0, 3, {0, 0}, {0, 0}},
            {"tree", 1, 0, 0, 0, 0, 6, {3, 2}, {4, 2}},
            {"shrub", 16, 0, 0, 0, 0, 7, {3, 3}, {4, 3}},
            {"21 is not 5: tree line", 21, 0, 0, 0, 0, 1, {3, 1}, {4, 1}},
            {"tree before rock", 3, 0, 0, 0, 0, 4, {3, 0}, {4, 0}},
            {"rock", 2, 0, 0, 0, 0, 5, {5, 1}, {6, 1}},
            {"elevation", 512, 0, 0, 0, 0, 2, {5, 2}, {6, 2}},
            {"rock before water", 2 + 4, 0, 0, 0, 0, 3, {5, 3}, {6, 3}},
            {"water", 4, 0, 0, 0, 0, 3, {7, 3}, {8, 3}},
            {"water before road", 4 + 64, 0, 0, 0, 0, 1, {7, 1}, {8, 1}},
            {"road", 64, 0, 0, 0, 0, 3, {11, 0}, {11, 1}},
            {"road before meadow", 2048 + 64, 0, 0, 0, 0, 2, {11, 0}, {11, 1}},
            {"meadow", 2048, 0, 0, 0, 0, 6, {9, 2}, {10, 2}},
            {"meadow before wall", 2048 + 16384, 0, 0, 0, 0, 1, {9, 1}, {10, 1}},
            {"wall", 16384, 0, 0, 0, 0, 5, {12, 0}, {12, 1}},
            {"32768 alone: default", 32768, 0, 0, 0, 0, 6, {1, 6}, {2, 6}},
            {"untested flags: default",
             32 + 128 + 256 + 1024 + 4096 + 8192 + 32768,
             0,
             0,
             0,
             0,
             255,
             {1, 7},
             {2, 7}},
            {"8 and 3177: terrain rule", 8 + 4, 3177, 0, 0, 0, 2, {7, 2}, {8, 2}},
            {"8 alone and 3177: default", 8, 3177, 64, 0, 0, 4, {1, 4}, {2, 4}},

            // Graphic ids 668 to 695 without the 8 or 64 flag.
            {"668", 0, 668, 0, 0, 0, 5, {13, 0}, {13, 1}},
            {"695 over the tree flag", 1, 695, 0, 0, 0, 5, {13, 0}, {13, 1}},
            {"5 and 680: row 13 first", 5, 680, 0, 0, 0, 0, {13, 0}, {13, 1}},
            {"667: default", 0, 667, 0, 0, 0, 3, {1, 3}, {2, 3}},
            {"696: default", 0, 696, 0, 0, 0, 3, {1, 3}, {2, 3}},
            {"64 and 680: road", 64, 680, 0, 0, 0, 0, {11, 0}, {11, 1}},
            {"8 and 680: footprint rule", 8, 680, 0, 0, 0, 0, {15, 0}, {15, 1}},

            // Footprint rule, row 14 case (2560 to 2822).
            {"2560, F 64", 8, 2560, 64, 0, 0, 0, {14, 0}, {14, 1}},
            {"2822, F 64", 8, 2822, 64, 0, 0, 0, {14, 0}, {14, 1}},
            {"2560, F 0", 8, 2560, 0, 0, 0, 0, {14, 2}, {14, 3}},
            {"2560, inside both ways", 8, 2560, 9, 10, 17, 0, {14, 0}, {14, 1}},
            {"2822, lower >= F is enough", 8, 2822, 9, 10, 9, 0, {14, 0}, {14, 1}},
            {"2560, lower < F", 8, 2560, 9, 0, 8, 0, {14, 2}, {14, 3}},
            {"2560, lower masked with 63", 8, 2560, 9, 0, 64 + 9, 0, {14, 0}, {14, 3}},
            {"2560, column 0 on the left", 8, 2560, 8, 9, 63, 0, {14, 2}, {14, 1}},
            {"2560, first row on the right", 8, 2560, 1, 2, 63, 0, {14, 0}, {14, 3}},
            {"2560, right of F 73 is 10", 8, 2560, 73, 10, 0, 0, {14, 2}, {14, 1}},

            // Footprint rule, row 13 case (2863).
            {"2863, F 0", 8, 2863, 0, 0, 0, 0, {13, 1}, {13, 1}},
            {"2863, F 10", 8, 2863, 10, 0, 0, 0, {13, 0}, {13, 1}},
            {"2863, F 9", 8, 2863, 9, 0, 0, 0, {13, 0}, {13, 0}},
            {"2863, F 64", 8, 2863, 64, 0, 0, 0, {13, 1}, {13, 0}},
            {"2863, F 1", 8, 2863, 1, 0, 0, 0, {13, 0}, {13, 1}},
            {"2863, F 17", 8, 2863, 17, 2, 25, 0, {13, 1}, {13, 0}},
            {"2863, F 18", 8, 2863, 18, 0, 0, 0, {13, 1}, {13, 1}},

            // Footprint rule, row 15 case (every other graphic id).
            {"2823, F 64", 8, 2823, 64, 0, 0, 0, {15, 0}, {15, 1}},
            {"2559, F 0", 8, 2559, 0, 0, 0, 0, {15, 0}, {15, 1}},
            {"2559, inside both ways", 8, 2559, 9, 10, 17, 0, {15, 2}, {15, 3}},
            {"2559, borders both ways", 8, 2559, 9, 0, 0, 0, {15, 0}, {15, 1}},
            {"0, lower must be equal", 8, 0, 9, 10, 18, 0, {15, 0}, {15, 3}},
            {"0, lower compared whole", 8, 0, 9, 0, 64 + 17, 0, {15, 0}, {15, 1}},
            {"0, F 73 masked", 8, 0, 73, 10, 17, 0, {15, 2}, {15, 3}},
            {"0, column 0 on the left", 8, 0, 8, 9, 16, 0, {15, 0}, {15, 3}},
            {"0, first row on the right", 8, 0, 1, 2, 9, 0, {15, 2}, {15, 1}},
            {"65535, F 64 with all flags", 65535, 65535, 64, 65, 72, 255, {15, 0}, {15, 1}},
        };
        // The values must be streamed in the order of the addColumn calls, with the same types.
        for (const auto &c : cases)
            QTest::newRow(c.name) << c.t << c.g << c.f << c.r << c.d << c.v << c.left << c.right;
    }

    // Every climate: a wrong cell rarely hides behind an equal colour in all three.
    void rules()
    {
        // Each name and type here must match its addColumn call, since the value is looked up by
        // that name.
        QFETCH(int, terrain);
        QFETCH(int, graphic);
        QFETCH(int, footprint);
        QFETCH(int, right);
        QFETCH(int, lower);
        QFETCH(int, variant);
        QFETCH(Cell, leftCell);
        QFETCH(Cell, rightCell);
        for (int climate = 0; climate <= 2; ++climate) {
            const MinimapPalette palette(climate);
            const TileColours colours =
                tileColours(palette, quint16(terrain), quint16(graphic), quint8(footprint),
                            quint8(right), quint8(lower), quint8(variant));
            // A failed QCOMPARE leaves the method, so later climates are not tried for that row,
            // and the message does not say which climate failed.
            QCOMPARE(colours.left, palette.colour(leftCell.row, leftCell.column));
            QCOMPARE(colours.right, palette.colour(rightCell.row, rightCell.column));
        }
    }

    // In the row 14 case a footprint byte from 65 to 255 can never be reached by a
    // masked lower byte, so its left pixel is always column 2.
    void row14LeftForHighFootprints()
    {
        const MinimapPalette palette(2);
        // Starts at 65 because a masked lower byte is at most 63, and F 64 is a case of its own
        // that expects column 0 in the table. The counters are ints since a quint8 would wrap at
        // 255 and never end the loop.
        for (int f = 65; f <= 255; ++f)
            for (int d = 0; d <= 255; ++d)
                QCOMPARE(footprintTileColours(palette, 2600, quint8(f), 0, quint8(d)).left,
                         palette.colour(14, 2));
    }
};

// Supplies a main() without an application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestTileColours)
#include "tst_tilecolours.moc"
