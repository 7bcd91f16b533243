#include "render/indexedimage.h"

#include <QRandomGenerator>
#include <QTest>

#include <cstdint>
#include <limits>
#include <vector>

namespace {
using Table = std::vector<std::uint32_t>;
constexpr std::uint32_t opaqueBlack = 0xFF000000;
constexpr std::uint32_t p = 0x6B8A31, q = 0x84BAFF, r = 0xF70000;
} // namespace

class TestIndexedImage : public QObject
{
    Q_OBJECT

private slots:
    void newImageHoldsOnlyOpaqueBlack_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1 x 1") << 1 << 1;
        QTest::newRow("2 x 2") << 2 << 2;
        QTest::newRow("324 x 324") << 324 << 324;
        QTest::newRow("7 x 3") << 7 << 3;
    }
    void newImageHoldsOnlyOpaqueBlack()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const IndexedImage image(width, height);
        QCOMPARE(image.colorTable(), Table{opaqueBlack});
        QCOMPARE(image.bytesPerLine(), width);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(image.pixel(x, y), opaqueBlack);
    }

    void indicesInOrderOfFirstUse()
    {
        IndexedImage image(4, 2);
        image.fill(0);
        image.setPixelColour(0, 0, p);
        image.setPixelColour(1, 0, q);
        image.setPixelColour(2, 0, p);
        image.setPixelColour(3, 0, r);
        QCOMPARE(image.colorTable(),
                 (Table{opaqueBlack, p | opaqueBlack, q | opaqueBlack, r | opaqueBlack}));
        QCOMPARE(image.pixelIndex(0, 0), 1);
        QCOMPARE(image.pixelIndex(1, 0), 2);
        QCOMPARE(image.pixelIndex(2, 0), 1);
        QCOMPARE(image.pixelIndex(3, 0), 3);
        QCOMPARE(image.pixelIndex(0, 1), 0);
    }

    // Black is registered from the start: drawing it adds nothing and writes 0,
    // also over a pixel that held another colour.
    void blackWritesIndexZero()
    {
        IndexedImage image(2, 1);
        image.fill(0);
        image.setPixelColour(0, 0, p);
        image.setPixelColour(0, 0, 0);
        image.setPixelColour(1, 0, 0);
        QCOMPARE(image.colorCount(), 2);
        QCOMPARE(image.pixelIndex(0, 0), 0);
        QCOMPARE(image.pixelIndex(1, 0), 0);
    }

    void pixelsOutsideAreDroppedUnregistered_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::newRow("x = -1") << -1 << 0;
        QTest::newRow("y = -1") << 0 << -1;
        QTest::newRow("x = width") << 3 << 0;
        QTest::newRow("y = height") << 0 << 2;
        QTest::newRow("INT_MIN") << std::numeric_limits<int>::min() << 0;
        QTest::newRow("INT_MAX") << 0 << std::numeric_limits<int>::max();
    }
    void pixelsOutsideAreDroppedUnregistered()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        IndexedImage image(3, 2);
        image.fill(0);
        const IndexedImage before = image;
        image.setPixelColour(x, y, p);
        QCOMPARE(image.colorCount(), 1);
        QVERIFY(image == before);
        // The dropped colour did not take an index: the next colour drawn inside
        // gets 1.
        image.setPixelColour(1, 1, q);
        QCOMPARE(image.colorTable(), (Table{opaqueBlack, q | opaqueBlack}));
        QCOMPARE(image.pixelIndex(1, 1), 1);
    }

    // The colour map compares the whole 32-bit value, so two values that differ
    // only in the top byte get two indices with the same opaque table entry.
    void topByteMakesADifferentKey()
    {
        IndexedImage image(2, 1);
        image.fill(0);
        image.setPixelColour(0, 0, p);
        image.setPixelColour(1, 0, p | 0x7F000000);
        QCOMPARE(image.colorTable(), (Table{opaqueBlack, p | opaqueBlack, p | opaqueBlack}));
        QCOMPARE(image.pixelIndex(0, 0), 1);
        QCOMPARE(image.pixelIndex(1, 0), 2);
    }

    // An indexed image holds 256 colours at most: a 257th leaves its pixel as it
    // was and takes no index.
    void colourTableStopsAt256()
    {
        IndexedImage image(257, 1);
        image.fill(0);
        for (int i = 1; i <= 256; ++i)
            image.setPixelColour(i, 0, std::uint32_t(i));
        QCOMPARE(image.colorCount(), 256);
        QCOMPARE(image.pixelIndex(255, 0), 255);
        QCOMPARE(image.pixelIndex(256, 0), 0);
        // Colours already known still draw.
        image.setPixelColour(0, 0, std::uint32_t(17));
        QCOMPARE(image.pixelIndex(0, 0), 17);
    }

    // Many colours drawn again and again in a shuffled order still get the
    // indices of their first use, checked against a plain list of colours in
    // that order. The values are the kind a palette holds, close together, some
    // differ only in the top byte, and black is among them.
    void indicesStayThoseOfFirstUseOverManyRepeats()
    {
        QRandomGenerator random(4);
        QList<std::uint32_t> colours;
        for (int i = 0; i < 120; ++i)
            colours.append(std::uint32_t(0x6B8A31 + 0x010203 * i));
        for (int i = 0; i < 8; ++i)
            colours.append(colours[i] | 0x01000000);
        colours.append(0);
        IndexedImage image(64, 64);
        image.fill(0);
        QList<std::uint32_t> firstUse = {0};
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const std::uint32_t colour = colours[random.bounded(int(colours.size()))];
                if (!firstUse.contains(colour))
                    firstUse.append(colour);
                image.setPixelColour(x, y, colour);
                QCOMPARE(image.pixelIndex(x, y), int(firstUse.indexOf(colour)));
            }
        }
        QCOMPARE(image.colorCount(), int(firstUse.size()));
        for (int i = 0; i < firstUse.size(); ++i)
            QCOMPARE(image.color(i), firstUse[i] | opaqueBlack);
    }

    // A run of pixels draws exactly as the same pixels one by one, including the
    // ones outside, which register nothing.
    void runDrawsAsSinglePixels()
    {
        const std::vector<IndexedImage::Pixel> run = {{0, 0, p}, {-1, 0, q}, {3, 1, q}, {1, 0, r},
                                                      {2, 0, p}, {0, 2, q},  {2, 1, q}, {0, 0, 0}};
        IndexedImage single(3, 2);
        single.fill(0);
        for (const IndexedImage::Pixel &pixel : run)
            single.setPixelColour(pixel.x, pixel.y, pixel.colour);
        IndexedImage together(3, 2);
        together.fill(0);
        together.setPixelColours(run.data(), int(run.size()));
        QCOMPARE(together.colorTable(),
                 (Table{opaqueBlack, p | opaqueBlack, r | opaqueBlack, q | opaqueBlack}));
        QVERIFY(together == single);
        QCOMPARE(together.pixelIndex(0, 0), 0);
        QCOMPARE(together.pixelIndex(2, 1), 3);
    }

    // A copy has pixels of its own: drawing on the image afterwards, in
    // colours it knows already and in a new one, leaves the copy's pixels and
    // colour table as they were.
    void copyKeepsItsPixels()
    {
        IndexedImage image(2, 2);
        image.setPixelColour(0, 0, p);
        const IndexedImage copy = image;
        const IndexedImage::Pixel run[] = {{1, 0, p}, {0, 0, 0}};
        image.setPixelColours(run, 2);
        image.setPixelColour(0, 1, p);
        image.setPixelColour(1, 1, q);
        QCOMPARE(copy.colorTable(), (Table{opaqueBlack, p | opaqueBlack}));
        QCOMPARE(copy.pixelIndex(0, 0), 1);
        QCOMPARE(copy.pixelIndex(1, 0), 0);
        QCOMPARE(copy.pixelIndex(0, 1), 0);
        QCOMPARE(copy.pixelIndex(1, 1), 0);
        QCOMPARE(image.pixelIndex(0, 0), 0);
        QCOMPARE(image.pixelIndex(1, 0), 1);
        QCOMPARE(image.pixelIndex(0, 1), 1);
        QCOMPARE(image.pixelIndex(1, 1), 2);
    }

    // A copy that goes on drawing continues its own colour table.
    void copyDrawsOnItsOwn()
    {
        IndexedImage image(2, 1);
        image.fill(0);
        image.setPixelColour(0, 0, p);
        IndexedImage copy = image;
        copy.setPixelColour(1, 0, q);
        image.setPixelColour(1, 0, r);
        QCOMPARE(copy.colorTable(), (Table{opaqueBlack, p | opaqueBlack, q | opaqueBlack}));
        QCOMPARE(image.colorTable(), (Table{opaqueBlack, p | opaqueBlack, r | opaqueBlack}));
        copy.setPixelColour(0, 0, q);
        QCOMPARE(copy.pixelIndex(0, 0), 2);
        QCOMPARE(image.pixelIndex(0, 0), 1);
    }

    // A blank copy has the table and draws its known colours at their
    // indices; an added entry keeps its alpha and takes the next index.
    void blankLikeAndAddedEntries()
    {
        IndexedImage image(2, 1);
        image.setPixelColour(0, 0, p);
        image.setPixelColour(1, 0, q);
        IndexedImage blank = image.blankLike(3, 2);
        QCOMPARE(blank.colorTable(), image.colorTable());
        QCOMPARE(blank.pixelIndex(0, 0), 0);
        blank.setPixelColour(2, 1, q);
        QCOMPARE(blank.pixelIndex(2, 1), 2);
        QCOMPARE(blank.addTableEntry(0x00000000), 3);
        QCOMPARE(blank.color(3), 0x00000000u);
        blank.setPixelColour(0, 1, r);
        QCOMPARE(blank.pixelIndex(0, 1), 4);
        QCOMPARE(blank.colorTable(), (Table{opaqueBlack, p | opaqueBlack, q | opaqueBlack,
                                            0x00000000, r | opaqueBlack}));
        QVERIFY(image.blankLike(0, 3).isNull());
    }

    // An image made with a table holds exactly it; the table must hold 1 to
    // 256 entries, and a full one takes no more.
    void withColorTable()
    {
        const Table entries = {0x80102030, opaqueBlack, 0xFF405060};
        IndexedImage image = IndexedImage::withColorTable(4, 3, entries);
        QCOMPARE(image.colorTable(), entries);
        QCOMPARE(image.pixelIndex(3, 2), 0);
        image.setPixelColour(1, 1, 0xFF405060);
        QCOMPARE(image.pixelIndex(1, 1), 2);
        QVERIFY(IndexedImage::withColorTable(4, 3, {}).isNull());
        QVERIFY(IndexedImage::withColorTable(4, 3, Table(257, opaqueBlack)).isNull());
        IndexedImage full = IndexedImage::withColorTable(1, 1, Table(256, opaqueBlack));
        QCOMPARE(full.addTableEntry(0), -1);
        full.setPixelColour(0, 0, p);
        QCOMPARE(full.colorCount(), 256);
    }

    // A map with no tiles gives an image without pixels, as does a side of 0
    // or less and one beyond 2^31 - 1 pixels; drawing on it does nothing.
    void imageWithoutPixels_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("0 x 0") << 0 << 0;
        QTest::newRow("5 x 0") << 5 << 0;
        QTest::newRow("0 x 5") << 0 << 5;
        QTest::newRow("-3 x 4") << -3 << 4;
        QTest::newRow("INT_MIN x INT_MIN")
            << std::numeric_limits<int>::min() << std::numeric_limits<int>::min();
        QTest::newRow("65536 x 32768") << 65536 << 32768;
    }
    void imageWithoutPixels()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        IndexedImage image(width, height);
        QVERIFY(image.isNull());
        image.fill(0);
        image.setPixelColour(0, 0, p);
        QCOMPARE(image.width(), 0);
        QCOMPARE(image.height(), 0);
        QCOMPARE(image.colorCount(), 0);
    }
};

QTEST_APPLESS_MAIN(TestIndexedImage)
#include "tst_indexedimage.moc"
