#include "render/indexedimage.h"
#include "render/scaledimage.h"
#include "thumbnailer/thumbnailimage.h"

#include <QTest>

#include <algorithm>

class TestScaledImage : public QObject
{
    Q_OBJECT

private slots:
    // Every pixel becomes a factor x factor block of the same index; format and
    // colour table stay as they were.
    void nearestNeighbour_data()
    {
        QTest::addColumn<int>("factor");
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
        QTest::newRow("16") << 16;
    }
    void nearestNeighbour()
    {
        QFETCH(int, factor);
        // 5 x 3 (odd sizes, rows of unaligned length) with three colours.
        IndexedImage image(5, 3);
        const std::uint32_t colours[] = {0x6B8A31, 0x84BAFF, 0xF70000};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                if ((x + 2 * y) % 4 != 0)
                    image.setPixelColour(x, y, colours[(x + y) % 3]);

        const IndexedImage scaled = scaledImage(image, factor);
        QCOMPARE(scaled.width(), 5 * factor);
        QCOMPARE(scaled.height(), 3 * factor);
        QCOMPARE(scaled.colorTable(), image.colorTable());
        for (int y = 0; y < scaled.height(); ++y)
            for (int x = 0; x < scaled.width(); ++x)
                QCOMPARE(scaled.pixelIndex(x, y), image.pixelIndex(x / factor, y / factor));
    }

    // Fit into a box, written once for the command line's pictures and the
    // thumbnails: the largest whole factor that fits, else the longer side
    // shrunk to the box and the other in proportion, rounded down.
    void fitIntoBox_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("factor");
        QTest::addColumn<int>("fittedWidth");
        QTest::addColumn<int>("fittedHeight");
        QTest::newRow("exactly the box") << 40 << 40 << 40 << 1 << 40 << 40;
        QTest::newRow("three times and a bit") << 40 << 40 << 130 << 3 << 120 << 120;
        QTest::newRow("not square, enlarged") << 10 << 20 << 45 << 2 << 20 << 40;
        QTest::newRow("shrunk") << 324 << 324 << 160 << 0 << 160 << 160;
        QTest::newRow("wide, shrunk") << 300 << 100 << 150 << 0 << 150 << 50;
        QTest::newRow("tall, shrunk, rounded down") << 100 << 301 << 150 << 0 << 49 << 150;
        QTest::newRow("no pixels") << 0 << 5 << 100 << 0 << 0 << 0;
        QTest::newRow("no box") << 5 << 5 << 0 << 0 << 0 << 0;
    }
    void fitIntoBox()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, box);
        QFETCH(int, factor);
        QFETCH(int, fittedWidth);
        QFETCH(int, fittedHeight);
        const BoxFit fit = ::fitIntoBox(width, height, box);
        QCOMPARE(fit.factor, factor);
        QCOMPARE(fit.width, fittedWidth);
        QCOMPARE(fit.height, fittedHeight);
    }

    // Each new pixel is the mean of the old ones under it, weighed by how
    // much of each lies under it, rounded to the nearest; a transparent pixel
    // (premultiplied, all zero) adds no colour.
    void smoothScaledAverages_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<uint>>("pixels");
        QTest::addColumn<int>("toWidth");
        QTest::addColumn<int>("toHeight");
        QTest::addColumn<QList<uint>>("expected");
        QTest::newRow("three into two: weights 2 and 1")
            << 3 << 1 << QList<uint>{0xFF000000, 0xFF00005A, 0xFF0000B4} << 2 << 1
            << QList<uint>{0xFF00001E, 0xFF000096};
        QTest::newRow("a half rounds up")
            << 1 << 2 << QList<uint>{0xFF000001, 0xFF000002} << 1 << 1 << QList<uint>{0xFF000002};
        QTest::newRow("one opaque among three transparent")
            << 2 << 2 << QList<uint>{0xFF646464, 0, 0, 0} << 1 << 1 << QList<uint>{0x40191919};
        QTest::newRow("the same size") << 2 << 1 << QList<uint>{0xFF102030, 0x80404040} << 2 << 1
                                       << QList<uint>{0xFF102030, 0x80404040};
        QTest::newRow("grown: each old pixel twice")
            << 2 << 1 << QList<uint>{0xFF000010, 0xFF000020} << 4 << 1
            << QList<uint>{0xFF000010, 0xFF000010, 0xFF000020, 0xFF000020};
    }
    void smoothScaledAverages()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<uint>, pixels);
        QFETCH(int, toWidth);
        QFETCH(int, toHeight);
        QFETCH(QList<uint>, expected);
        RgbaImage source = RgbaImage::filled(width, height, 0);
        std::copy(pixels.begin(), pixels.end(), source.pixels.begin());
        const RgbaImage scaled = smoothScaled(source, toWidth, toHeight);
        QCOMPARE(scaled.width, toWidth);
        QCOMPARE(scaled.height, toHeight);
        QCOMPARE(QList<uint>(scaled.pixels.begin(), scaled.pixels.end()), expected);
    }

    void smoothScaledRefusesEmptyPictures()
    {
        QVERIFY(smoothScaled(RgbaImage(), 4, 4).isNull());
        QVERIFY(smoothScaled(RgbaImage::filled(4, 4, 0), 0, 4).isNull());
        QVERIFY(RgbaImage::filled(-1, 4, 0).isNull());
    }

    // Fitted into a box: the largest whole factor where the picture fits; a
    // larger picture shrunk to the box, still indexed with the same table.
    void fitted_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("factor"); // 0: shrunk
        QTest::newRow("the picture's own size") << 40 << 40 << 1;
        QTest::newRow("not quite twice") << 79 << 40 << 1;
        QTest::newRow("three times and a bit") << 130 << 120 << 3;
        QTest::newRow("smaller than the picture") << 25 << 25 << 0;
        QTest::newRow("one pixel") << 1 << 1 << 0;
    }
    void fitted()
    {
        QFETCH(int, box);
        QFETCH(int, side);
        QFETCH(int, factor);
        // Left half one colour, right half another.
        IndexedImage image(40, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                image.setPixelColour(x, y, x < 20 ? 0x6B8A31 : 0x84BAFF);

        const IndexedImage fitted = fittedImage(image, box);
        QCOMPARE(fitted.width(), side);
        QCOMPARE(fitted.height(), side);
        QCOMPARE(fitted.colorTable(), image.colorTable());
        if (factor > 0)
            QVERIFY(fitted == scaledImage(image, factor));
        else if (side > 1)
            QCOMPARE(fitted.pixel(0, side / 2), image.pixel(0, 0));
        if (side > 1) {
            QCOMPARE(fitted.pixel(side - 1, side / 2), image.pixel(39, 0));
        } else {
            // The mean of both halves, (120, 162, 152), lies one step of red
            // nearer the right one.
            QCOMPARE(fitted.pixel(0, 0), image.pixel(39, 0));
        }
    }

    // Thumbnails clear outside the diamond by its shape, as the file
    // manager's thumbnailer decides it: a black minimap's corners are
    // transparent where the thumbnailer's are, whether enlarged or shrunk,
    // and its diamond stays opaque black.
    void clearCorners_data()
    {
        QTest::addColumn<int>("side"); // of the minimap, 2N
        QTest::addColumn<int>("box");
        QTest::newRow("smallest map, at its size") << 2 << 2;
        QTest::newRow("enlarged three times") << 8 << 24;
        QTest::newRow("enlarged, box to spare") << 40 << 160;
        QTest::newRow("shrunk") << 80 << 32;
        QTest::newRow("shrunk to the gallery's size") << 324 << 160;
    }
    void clearCorners()
    {
        QFETCH(int, side);
        QFETCH(int, box);
        const IndexedImage minimap(side, side);
        const IndexedImage picture = withClearCorners(fittedImage(minimap, box), side);
        const RgbaImage thumbnail = thumbnailImage(minimap, box);
        QCOMPARE(picture.width(), thumbnail.width);
        QCOMPARE(picture.height(), thumbnail.height);
        QCOMPARE(picture.colorTable(), (std::vector<std::uint32_t>{0xff000000, 0x00000000}));
        int clear = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const int alpha = int(thumbnail.pixel(x, y) >> 24);
                const std::uint32_t ours = picture.pixel(x, y);
                clear += (ours >> 24) == 0;
                // At the diamond's edge a shrunk thumbnail blends; elsewhere
                // the two agree.
                if (alpha == 0)
                    QVERIFY2((ours >> 24) == 0, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                if (alpha == 255)
                    QVERIFY2(ours == 0xff000000, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        // About half of a square lies outside its diamond.
        QVERIFY2(clear > picture.width() * picture.height() / 3,
                 qPrintable(QString::number(clear)));
    }
};

QTEST_APPLESS_MAIN(TestScaledImage)
#include "tst_scaledimage.moc"
