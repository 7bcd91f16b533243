#include "render/indexedimage.h"
#include "render/minimappalette.h"
#include "render/minimaprenderer.h"

#include <QTest>

#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr int gridSide = 162;
constexpr uint opaque = 0xFF000000;

// Terrain flags that pick easily told colours in the climate 0 table.
constexpr quint16 road = 64, wall = 16384, water = 4, tree = 1, meadow = 2048, building = 8;

// The four grids of a map, every cell 0 (the default terrain colours).
struct MapGrids
{
    ShortGrid graphic{gridSide, gridSide};
    ByteGrid footprint{gridSide, gridSide};
    ShortGrid terrain{gridSide, gridSide};
    ByteGrid variant{gridSide, gridSide};

    MapGrids()
    {
        for (int y = 0; y < gridSide; ++y) {
            for (int x = 0; x < gridSide; ++x) {
                graphic.set(x, y, 0);
                footprint.set(x, y, 0);
                terrain.set(x, y, 0);
                variant.set(x, y, 0);
            }
        }
    }

    std::unique_ptr<IndexedImage> render(int mapSize, const std::vector<FigurePosition> &figures,
                                         int climate = 0) const
    {
        return std::unique_ptr<IndexedImage>(
            renderMinimap(mapSize, climate, gridSide, graphic, footprint, terrain, variant,
                          figures.empty() ? nullptr : figures.data(), int(figures.size())));
    }
    std::unique_ptr<IndexedImage> render(int mapSize) const { return render(mapSize, {}); }
};

uint cell(int row, int column)
{
    return MinimapPalette(0).colour(row, column) | opaque;
}

QList<uint> tableOf(const IndexedImage &image)
{
    return QList<uint>(image.colorTable().begin(), image.colorTable().end());
}

QPoint pointOf(ImagePosition position)
{
    return QPoint(position.x, position.y);
}

uint pixelAt(const IndexedImage &image, QPoint at)
{
    return image.pixel(at.x(), at.y());
}

int indexAt(const IndexedImage &image, QPoint at)
{
    return image.pixelIndex(at.x(), at.y());
}

// The pixels where two images of equal size differ.
QList<QPoint> differences(const IndexedImage &a, const IndexedImage &b)
{
    QList<QPoint> result;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                result.append(QPoint(x, y));
    return result;
}

} // namespace

class TestMinimapRenderer : public QObject
{
    Q_OBJECT

private slots:
    void tileToPixelCorners_data()
    {
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        QTest::addColumn<int>("mapSize");
        QTest::addColumn<QPoint>("expected");
        for (int n : {1, 4, 162}) {
            QTest::addRow("N %d top", n) << 0 << 0 << n << QPoint(n - 1, 0);
            QTest::addRow("N %d left", n) << 0 << n - 1 << n << QPoint(0, n - 1);
            QTest::addRow("N %d right", n) << n - 1 << 0 << n << QPoint(2 * n - 2, n - 1);
            QTest::addRow("N %d bottom", n) << n - 1 << n - 1 << n << QPoint(n - 1, 2 * n - 2);
        }
        QTest::newRow("N 4 (2, 1)") << 2 << 1 << 4 << QPoint(4, 3);
    }
    void tileToPixelCorners()
    {
        QFETCH(int, u);
        QFETCH(int, v);
        QFETCH(int, mapSize);
        QFETCH(QPoint, expected);
        QCOMPARE(pointOf(tileToPixel(u, v, mapSize)), expected);
    }

    void figureColumns_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("column");
        const int cases[][2] = {{69, 0},  {11, 1},  {12, 1},  {13, 1},     {49, 2},       {57, 2},
                                {45, 3},  {47, 3},  {0, -1},  {10, -1},    {14, -1},      {46, -1},
                                {48, -1}, {68, -1}, {70, -1}, {65535, -1}, {69 + 256, -1}};
        for (const auto &c : cases)
            QTest::addRow("type %d", c[0]) << c[0] << c[1];
    }
    void figureColumns()
    {
        QFETCH(int, type);
        QFETCH(int, column);
        QCOMPARE(figureColumn(quint16(type)), column);
    }

    // Every tile covers exactly its two pixels of the diamond: row r holds r + 1
    // tiles at the top, 2N - 1 - r at the bottom, centred; the last row and
    // everything outside the diamond stay black.
    void diamondCoverage_data()
    {
        QTest::addColumn<int>("mapSize");
        for (int n : {1, 2, 4, 101, 160, 161, 162})
            QTest::addRow("N %d", n) << n;
    }
    void diamondCoverage()
    {
        QFETCH(int, mapSize);
        const int n = mapSize;
        const auto image = MapGrids().render(n);
        QCOMPARE(image->width(), 2 * n);
        QCOMPARE(image->height(), 2 * n);
        // Default terrain: left pixels (1, 0), right pixels (2, 0).
        QCOMPARE(tableOf(*image), (QList<uint>{opaque, cell(1, 0), cell(2, 0)}));
        for (int r = 0; r < 2 * n; ++r) {
            int first = 1, last = 0; // empty
            if (r <= n - 1) {
                first = n - 1 - r;
                last = n + r;
            } else if (r <= 2 * n - 2) {
                first = r - n + 1;
                last = 3 * n - 2 - r;
            }
            for (int x = 0; x < 2 * n; ++x) {
                const bool inside = x >= first && x <= last;
                // Left pixels sit at the even offsets from the row's first column.
                const int expected = !inside ? 0 : ((x - first) % 2 == 0 ? 1 : 2);
                if (image->pixelIndex(x, r) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) has index %3, expected %4")
                                         .arg(x)
                                         .arg(r)
                                         .arg(image->pixelIndex(x, r))
                                         .arg(expected)));
            }
        }
    }

    // The drawn square starts at (162 - N) / 2: its four corner tiles land on the
    // diamond's corners, and the cells just outside it are not drawn.
    void regionOffset_data()
    {
        QTest::addColumn<int>("mapSize");
        QTest::addColumn<int>("offset");
        QTest::newRow("N 162") << 162 << 0;
        QTest::newRow("N 161") << 161 << 0;
        QTest::newRow("N 160") << 160 << 1;
        QTest::newRow("N 101") << 101 << 30;
        QTest::newRow("N 4") << 4 << 79;
        QTest::newRow("N 1") << 1 << 80;
    }
    void regionOffset()
    {
        QFETCH(int, mapSize);
        QFETCH(int, offset);
        const int n = mapSize, s = offset, e = offset + mapSize - 1;
        MapGrids grids;
        grids.terrain.set(s, s, road);
        if (n > 1) { // on a 1 x 1 map the four corners are the one tile (s, s)
            grids.terrain.set(s, e, tree);
            grids.terrain.set(e, s, water);
            grids.terrain.set(e, e, wall);
        }
        // Meadow all around the square, where it lies inside the grid.
        for (int i = s - 1; i <= e + 1; ++i) {
            grids.terrain.set(i, s - 1, meadow);
            grids.terrain.set(i, e + 1, meadow);
            grids.terrain.set(s - 1, i, meadow);
            grids.terrain.set(e + 1, i, meadow);
        }
        const auto image = grids.render(n);

        QCOMPARE(image->pixel(n - 1, 0), cell(11, 0));
        QCOMPARE(image->pixel(n, 0), cell(11, 1));
        if (n > 1) {
            QCOMPARE(image->pixel(0, n - 1), cell(3, 0));
            QCOMPARE(image->pixel(1, n - 1), cell(4, 0));
            QCOMPARE(image->pixel(2 * n - 2, n - 1), cell(7, 0));
            QCOMPARE(image->pixel(2 * n - 1, n - 1), cell(8, 0));
            QCOMPARE(image->pixel(n - 1, 2 * n - 2), cell(12, 0));
            QCOMPARE(image->pixel(n, 2 * n - 2), cell(12, 1));
        }
        for (int x = 0; x < 2 * n; ++x)
            QCOMPARE(image->pixelIndex(x, 2 * n - 1), 0);
        const QList<uint> table = tableOf(*image);
        for (int column = 0; column < 4; ++column) {
            QVERIFY2(!table.contains(cell(9, column)), "a cell outside the square was drawn");
            QVERIFY2(!table.contains(cell(10, column)), "a cell outside the square was drawn");
        }
    }

    // The right and lower neighbours are read from the grid even beyond the drawn
    // square; only beyond the grid do they read as 0.
    void neighboursOfTheBorderTiles_data()
    {
        QTest::addColumn<int>("mapSize");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<uint>("left");
        QTest::addColumn<uint>("right");
        QTest::newRow("N 160, both neighbours outside the square")
            << 160 << 160 << 80 << cell(15, 2) << cell(15, 3);
        QTest::newRow("N 162, right of column 161")
            << 162 << 161 << 80 << cell(15, 2) << cell(15, 1);
        QTest::newRow("N 162, below row 161") << 162 << 80 << 161 << cell(15, 0) << cell(15, 3);
        QTest::newRow("N 162, corner (161, 161)")
            << 162 << 161 << 161 << cell(15, 0) << cell(15, 1);
    }
    void neighboursOfTheBorderTiles()
    {
        QFETCH(int, mapSize);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(uint, left);
        QFETCH(uint, right);
        MapGrids grids;
        // Footprint 9 inside one object: the tile to the right holds 10, the one
        // below 17 (dropped where they lie outside the grid).
        grids.terrain.set(x, y, building);
        grids.footprint.set(x, y, 9);
        grids.footprint.set(x + 1, y, 10);
        grids.footprint.set(x, y + 1, 17);
        const int s = (gridSide - mapSize) / 2;
        const QPoint pixel = pointOf(tileToPixel(x - s, y - s, mapSize));
        const auto image = grids.render(mapSize);
        QCOMPARE(pixelAt(*image, pixel), left);
        QCOMPARE(pixelAt(*image, pixel + QPoint(1, 0)), right);
    }

    // The colour table lists black, then the colours in order of first use in the
    // row-major walk that starts at tile (s, s).
    void colourTableOrder_data()
    {
        QTest::addColumn<int>("firstTerrain");
        QTest::addColumn<QList<uint>>("expected");
        QTest::newRow("first tile road")
            << int(road) << QList<uint>{opaque, cell(11, 0), cell(11, 1), cell(1, 0), cell(2, 0)};
        QTest::newRow("first tile black") << 5 << QList<uint>{opaque, cell(1, 0), cell(2, 0)};
        QTest::newRow("first tile default") << 0 << QList<uint>{opaque, cell(1, 0), cell(2, 0)};
    }
    void colourTableOrder()
    {
        QFETCH(int, firstTerrain);
        QFETCH(QList<uint>, expected);
        MapGrids grids;
        grids.terrain.set(30, 30, quint16(firstTerrain));
        // Last in the walk: a colour that must come last in the table.
        grids.terrain.set(130, 130, wall);
        expected << cell(12, 0) << cell(12, 1);
        QCOMPARE(tableOf(*grids.render(101)), expected);
    }

    // Each figure pixel is dropped on its own when it falls outside the image.
    void figurePixels_data()
    {
        QTest::addColumn<int>("mapSize");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QList<QPoint>>("changed");
        QTest::addColumn<uint>("colour");
        QTest::newRow("69 at (0, 0) erases the top tile")
            << 4 << 69 << 0 << 0 << QList<QPoint>{{3, 0}, {4, 0}} << opaque;
        QTest::newRow("13 on the bottom tile")
            << 4 << 13 << 3 << 3 << QList<QPoint>{{3, 6}, {4, 6}} << cell(16, 1);
        QTest::newRow("11 at (N, 0): right pixel dropped")
            << 4 << 11 << 4 << 0 << QList<QPoint>{{7, 4}} << cell(16, 1);
        QTest::newRow("45 at (0, N): left pixel dropped")
            << 4 << 45 << 0 << 4 << QList<QPoint>{{0, 4}} << cell(16, 3);
        QTest::newRow("49 at (N, N): below the image")
            << 4 << 49 << 4 << 4 << QList<QPoint>{} << cell(16, 2);
        QTest::newRow("57 at (255, 255) on N 162")
            << 162 << 57 << 255 << 255 << QList<QPoint>{} << cell(16, 2);
        QTest::newRow("12 at (255, 0) on N 162")
            << 162 << 12 << 255 << 0 << QList<QPoint>{} << cell(16, 1);
        QTest::newRow("47 at (0, 161) on N 162")
            << 162 << 47 << 0 << 161 << QList<QPoint>{{0, 161}, {1, 161}} << cell(16, 3);
        QTest::newRow("type 0 is not drawn") << 4 << 0 << 1 << 1 << QList<QPoint>{} << opaque;
        QTest::newRow("type 70 is not drawn") << 4 << 70 << 1 << 1 << QList<QPoint>{} << opaque;
        QTest::newRow("type 65535 is not drawn")
            << 4 << 65535 << 1 << 1 << QList<QPoint>{} << opaque;
    }
    void figurePixels()
    {
        QFETCH(int, mapSize);
        QFETCH(int, type);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QList<QPoint>, changed);
        QFETCH(uint, colour);
        const MapGrids grids;
        const auto tilesOnly = grids.render(mapSize);
        const auto image = grids.render(mapSize, {{quint16(type), quint8(x), quint8(y)}});
        QCOMPARE(differences(*image, *tilesOnly), changed);
        for (const QPoint &p : changed)
            QCOMPARE(pixelAt(*image, p), colour);
        // A colour that lands nowhere is not registered.
        QList<uint> table = tableOf(*tilesOnly);
        if (!changed.isEmpty() && !table.contains(colour))
            table.append(colour);
        QCOMPARE(tableOf(*image), table);
    }

    // Figures are drawn in list order after all tiles: the last on a tile wins,
    // and their colours join the table in that order.
    void figureOrder()
    {
        const MapGrids grids;
        const auto image = grids.render(4, {{45, 1, 1}, {11, 1, 1}, {69, 2, 0}, {45, 3, 3}});
        const QPoint pixel = pointOf(tileToPixel(1, 1, 4));
        QCOMPARE(pixelAt(*image, pixel), cell(16, 1));
        QCOMPARE(pixelAt(*image, pixel + QPoint(1, 0)), cell(16, 1));
        QCOMPARE(indexAt(*image, pointOf(tileToPixel(2, 0, 4))), 0);
        QCOMPARE(pixelAt(*image, pointOf(tileToPixel(3, 3, 4))), cell(16, 3));
        QCOMPARE(tableOf(*image),
                 (QList<uint>{opaque, cell(1, 0), cell(2, 0), cell(16, 3), cell(16, 1)}));
    }

    // Without a figure list (a scenario) nothing is read from it, whatever the count.
    void noFigureList()
    {
        const MapGrids grids;
        const std::unique_ptr<IndexedImage> image(renderMinimap(4, 0, gridSide, grids.graphic,
                                                                grids.footprint, grids.terrain,
                                                                grids.variant, nullptr, 1000));
        QVERIFY(*image == *grids.render(4));
    }

    // A map of size 0 or less has no pixels; nothing overflows on the way, even for
    // the most negative size, and figures are dropped.
    void sizesWithoutTiles_data()
    {
        QTest::addColumn<int>("mapSize");
        QTest::newRow("0") << 0;
        QTest::newRow("-1") << -1;
        QTest::newRow("-162") << -162;
        QTest::newRow("-163") << -163;
        QTest::newRow("INT_MIN + 1") << std::numeric_limits<int>::min() + 1;
        QTest::newRow("INT_MIN") << std::numeric_limits<int>::min();
    }
    void sizesWithoutTiles()
    {
        QFETCH(int, mapSize);
        const std::vector<FigurePosition> figures{{69, 0, 0}, {11, 255, 255}, {45, 0, 255}};
        const auto image = MapGrids().render(mapSize, figures);
        QVERIFY(image->isNull());
        QCOMPARE(image->width(), 0);
        QCOMPARE(image->height(), 0);
    }

    // Climates 1 and 2 take their own tables; anything else the climate 0 table.
    void climateChoosesThePalette_data()
    {
        QTest::addColumn<int>("climate");
        QTest::addColumn<int>("table");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("-1") << -1 << 0;
        QTest::newRow("3") << 3 << 0;
    }
    void climateChoosesThePalette()
    {
        QFETCH(int, climate);
        QFETCH(int, table);
        const auto image = MapGrids().render(2, {}, climate);
        const MinimapPalette palette(table);
        QCOMPARE(tableOf(*image), (QList<uint>{opaque, palette.colour(1, 0) | opaque,
                                               palette.colour(2, 0) | opaque}));
    }
};

QTEST_APPLESS_MAIN(TestMinimapRenderer)
#include "tst_minimaprenderer.moc"
