#include "qt/imageview.h"
#include "render/indexedimage.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>

#include <memory>

namespace {

// An image whose rows differ from one another, in a few colours drawn in an
// order that is not the table's.
std::unique_ptr<IndexedImage> patterned(int width, int height)
{
    auto image = std::make_unique<IndexedImage>(width, height);
    const std::uint32_t colours[] = {0x6B8A31, 0x84BAFF, 0xF70000, 0x1800FF};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x + y) % 5 != 4)
                image->setPixelColour(x, y, colours[(x * 3 + y) % 4]);
    return image;
}

// Size, colour table and every pixel's index the same.
void compareWithImage(const QImage &view, const IndexedImage &image)
{
    QCOMPARE(view.format(), QImage::Format_Indexed8);
    QCOMPARE(view.size(), QSize(image.width(), image.height()));
    QCOMPARE(view.colorTable(), QList<QRgb>(image.colorTable().begin(), image.colorTable().end()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(view.pixelIndex(x, y), image.pixelIndex(x, y));
}

} // namespace

class TestImageView : public QObject
{
    Q_OBJECT

private slots:
    // Rows of every length, odd ones too, whose stride is no multiple of 4.
    void sizes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1 x 1") << 1 << 1;
        QTest::newRow("5 x 3") << 5 << 3;
        QTest::newRow("7 x 2") << 7 << 2;
        QTest::newRow("163 x 9") << 163 << 9;
        QTest::newRow("324 x 324") << 324 << 324;
    }

    // The view reads the image's own buffer, row for row, and keeps it after
    // its colour table is set and when it is written through: a change of a
    // pixel shows in the image.
    void sizes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const std::unique_ptr<IndexedImage> image = patterned(width, height);
        QImage view = imageView(*image);
        compareWithImage(view, *image);
        QCOMPARE(view.bytesPerLine(), qsizetype(width));
        QCOMPARE(view.constBits(), image->constBits());
        QCOMPARE(view.constScanLine(height - 1), image->constScanLine(height - 1));
        QCOMPARE(view.bits(), image->bits());
        const int changed = image->pixelIndex(width - 1, height - 1) == 0 ? 1 : 0;
        view.setPixel(width - 1, height - 1, uint(changed));
        QCOMPARE(image->pixelIndex(width - 1, height - 1), changed);
        QCOMPARE(view.constBits(), image->constBits());
    }

    // What the window shows and saves comes through the view: the colours of
    // a 32-bit conversion and a PNG written by Qt are the image's.
    void showsAndSavesTheImage_data() { sizes_data(); }
    void showsAndSavesTheImage()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        const std::unique_ptr<IndexedImage> image = patterned(width, height);
        const QImage view = imageView(*image);
        const QImage rgb = view.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(rgb.pixel(x, y), image->pixel(x, y));
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        QVERIFY(view.save(&png, "png"));
        const QImage back = QImage::fromData(png.data(), "png");
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32), rgb);
    }

    // A copy of the view shares the pixels until one side changes: then the
    // changed side gets pixels of its own and the image stays as it was.
    void copyOfTheViewDetaches()
    {
        const std::unique_ptr<IndexedImage> image = patterned(5, 3);
        const IndexedImage before = *image;
        const QImage view = imageView(*image);
        QImage copy = view;
        copy.setPixel(0, 0, 3);
        QVERIFY(copy.constBits() != image->constBits());
        QVERIFY(*image == before);
        QCOMPARE(view.constBits(), image->constBits());
    }

    // The owning view keeps the image alive beyond the pointer it came from,
    // also in its copies; the last of them deletes it (which the sanitizer
    // build checks for leaks and double frees).
    void owningViewKeepsTheImage()
    {
        std::unique_ptr<IndexedImage> image = patterned(7, 2);
        const IndexedImage expected = *image;
        const std::uint8_t *pixels = image->constBits();
        QImage copy;
        {
            const QImage view = imageOwning(std::move(image));
            QVERIFY(!image);
            QCOMPARE(view.constBits(), pixels);
            copy = view;
        }
        compareWithImage(copy, expected);
        QCOMPARE(copy.constBits(), pixels);
    }

    // A copy has pixels of its own, the image's as they were.
    void copyHasItsOwnPixels()
    {
        const std::unique_ptr<IndexedImage> image = patterned(163, 9);
        QImage copy = imageCopy(*image);
        compareWithImage(copy, *image);
        QVERIFY(copy.constBits() != image->constBits());
        const int index = image->pixelIndex(4, 4);
        copy.setPixel(4, 4, uint(index == 1 ? 2 : 1));
        QCOMPARE(image->pixelIndex(4, 4), index);
    }

    // A palette picture read by Qt becomes the core's image with its table,
    // alpha included, and its indices as they are; other formats give none.
    void indexedCopyOfAQImage()
    {
        QImage picture(5, 2, QImage::Format_Indexed8);
        picture.setColorTable({qRgb(1, 2, 3), qRgba(0, 0, 0, 0), qRgb(0, 0, 0)});
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
                picture.setPixel(x, y, uint((x + y) % 3));
        const IndexedImage copy = indexedCopy(picture);
        compareWithImage(picture, copy);
        QVERIFY(indexedCopy(QImage(4, 4, QImage::Format_RGB32)).isNull());
        QVERIFY(indexedCopy(QImage()).isNull());
    }

    void nullImageGivesNullViews()
    {
        IndexedImage image(0, 0);
        QVERIFY(imageView(image).isNull());
        QVERIFY(imageCopy(image).isNull());
        QVERIFY(imageOwning(std::make_unique<IndexedImage>(0, 0)).isNull());
        QVERIFY(imageOwning(nullptr).isNull());
    }
};

QTEST_GUILESS_MAIN(TestImageView)
#include "tst_imageview.moc"
