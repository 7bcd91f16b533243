#include "render/indexedimage.h"
#include "render/scaledimage.h"

#include <QTest>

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
        image.fill(0);
        const QRgb colours[] = {0x6B8A31, 0x84BAFF, 0xF70000};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                if ((x + 2 * y) % 4 != 0)
                    image.setPixelColour(x, y, colours[(x + y) % 3]);

        const QImage scaled = scaledImage(image, factor);
        QCOMPARE(scaled.format(), QImage::Format_Indexed8);
        QCOMPARE(scaled.size(), QSize(5 * factor, 3 * factor));
        QCOMPARE(scaled.colorTable(), image.colorTable());
        for (int y = 0; y < scaled.height(); ++y)
            for (int x = 0; x < scaled.width(); ++x)
                QCOMPARE(scaled.pixelIndex(x, y), image.pixelIndex(x / factor, y / factor));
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
        image.fill(0);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                image.setPixelColour(x, y, x < 20 ? 0x6B8A31 : 0x84BAFF);

        const QImage fitted = fittedImage(image, box);
        QCOMPARE(fitted.size(), QSize(side, side));
        QCOMPARE(fitted.format(), QImage::Format_Indexed8);
        QCOMPARE(fitted.colorTable(), image.colorTable());
        if (factor > 0)
            QCOMPARE(fitted, scaledImage(image, factor));
        else
            QCOMPARE(fitted.pixel(0, side / 2), image.pixel(0, 0));
        if (side > 1)
            QCOMPARE(fitted.pixel(side - 1, side / 2), image.pixel(39, 0));
    }
};

QTEST_APPLESS_MAIN(TestScaledImage)
#include "tst_scaledimage.moc"
