#include "qt/imageview.h"
#include "render/indexedimage.h"
#include "render/scaledimage.h"
#include "thumbnailer/thumbnailimage.h"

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
        IndexedImage drawn(5, 3);
        const QRgb colours[] = {0x6B8A31, 0x84BAFF, 0xF70000};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                if ((x + 2 * y) % 4 != 0)
                    drawn.setPixelColour(x, y, colours[(x + y) % 3]);
        const QImage image = imageView(drawn);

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
        IndexedImage drawn(40, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                drawn.setPixelColour(x, y, x < 20 ? 0x6B8A31 : 0x84BAFF);
        const QImage image = imageView(drawn);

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
        IndexedImage drawn(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                drawn.setPixelColour(x, y, 0x000000);
        const QImage minimap = imageView(drawn);
        const QImage picture = withClearCorners(fittedImage(minimap, box), side);
        const QImage thumbnail = thumbnailImage(minimap, box);
        QCOMPARE(picture.format(), QImage::Format_Indexed8);
        QCOMPARE(picture.size(), thumbnail.size());
        int clear = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const int alpha = qAlpha(thumbnail.pixel(x, y));
                const QRgb ours = picture.pixel(x, y);
                clear += qAlpha(ours) == 0;
                // At the diamond's edge a shrunk thumbnail blends; elsewhere
                // the two agree.
                if (alpha == 0)
                    QVERIFY2(qAlpha(ours) == 0, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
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
