#include "cli/scaledimage.h"
#include "render/indexedimage.h"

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
};

QTEST_APPLESS_MAIN(TestScaledImage)
#include "tst_scaledimage.moc"
