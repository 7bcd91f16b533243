// The thumbnail's picture rules: the diamond by its shape, the fit to the size
// asked for, and the whole-step enlargement of small minimaps.

#include "thumbnailer/thumbnailimage.h"

#include <QTest>

namespace {

const QRgb transparent = qRgba(0, 0, 0, 0);
const QRgb black = qRgb(0, 0, 0);

// A 2N x 2N minimap in the job's 8-bit indexed form, all black (index 0).
QImage blackMinimap(int n)
{
    QImage image(2 * n, 2 * n, QImage::Format_Indexed8);
    image.setColorTable({black, qRgb(255, 0, 0), qRgb(0, 128, 255)});
    image.fill(0);
    return image;
}

// A minimap whose every pixel has a colour of its own, so that any pixel that
// lands in the wrong place shows.
QImage distinctMinimap(int n)
{
    QImage image(2 * n, 2 * n, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4 % 256, y * 4 % 256, (x + y) % 256));
    return image;
}

} // namespace

class TestThumbnailImage : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheDiamondByItsShape();
    void fitsTheSize_data();
    void fitsTheSize();
    void enlargesByWholeSteps();
    void scalesDownWithSoftEdges();
    void refusesWhatIsNoMinimap_data();
    void refusesWhatIsNoMinimap();
};

// N = 4: the rows hold 2, 4, 6, 8, 6, 4, 2 pixels, centred, and the last row
// none. The minimap is black all over, as a map's water or its figures can be,
// plus a red pixel outside the diamond where a figure at the map's edge lands:
// only the shape decides what stays.
void TestThumbnailImage::keepsTheDiamondByItsShape()
{
    const QStringList shape = {
        "...##...", //
        "..####..", //
        ".######.", //
        "########", //
        ".######.", //
        "..####..", //
        "...##...", //
        "........", //
    };
    QImage minimap = blackMinimap(4);
    minimap.setPixel(0, 4, 1); // red, outside the diamond

    const QImage thumbnail = thumbnailImage(minimap, 8);
    QCOMPARE(thumbnail.size(), QSize(8, 8));
    QVERIFY(thumbnail.hasAlphaChannel());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            QCOMPARE(thumbnail.pixel(x, y), shape[y][x] == '#' ? black : transparent);
}

void TestThumbnailImage::fitsTheSize_data()
{
    QTest::addColumn<int>("mapSize");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("side");

    QTest::newRow("larger: scaled down to the size") << 80 << 128 << 128;
    QTest::newRow("largest map, smallest flavour") << 162 << 128 << 128;
    QTest::newRow("one pixel larger") << 65 << 128 << 128;
    QTest::newRow("exactly the size") << 64 << 128 << 128;
    QTest::newRow("smaller, less than twice: as it is") << 40 << 128 << 80;
    QTest::newRow("three times fits, four do not") << 20 << 128 << 120;
    QTest::newRow("a 2 x 2 map in a large flavour") << 1 << 256 << 256;
    QTest::newRow("a size of one pixel") << 1 << 1 << 1;
}

void TestThumbnailImage::fitsTheSize()
{
    QFETCH(int, mapSize);
    QFETCH(int, size);
    QFETCH(int, side);
    const QImage thumbnail = thumbnailImage(distinctMinimap(mapSize), size);
    QCOMPARE(thumbnail.size(), QSize(side, side));
    QCOMPARE(thumbnail.format(), QImage::Format_ARGB32);
}

// Enlarging copies each minimap pixel into a factor x factor block, exactly:
// a small map stays crisp, and the diamond's edge stays a staircase.
void TestThumbnailImage::enlargesByWholeSteps()
{
    const int n = 20;
    const QImage minimap = distinctMinimap(n);
    const QImage native = thumbnailImage(minimap, 2 * n);
    const QImage thumbnail = thumbnailImage(minimap, 128);
    const int factor = 3;
    QCOMPARE(thumbnail.size(), native.size() * factor);
    for (int y = 0; y < thumbnail.height(); ++y)
        for (int x = 0; x < thumbnail.width(); ++x)
            QCOMPARE(thumbnail.pixel(x, y), native.pixel(x / factor, y / factor));
    // The native one is the minimap itself inside the diamond.
    QCOMPARE(native.pixel(n, n), minimap.pixel(n, n));
    QCOMPARE(native.pixel(0, 0), transparent);
}

// Scaling down filters: the corners stay fully transparent, the middle fully
// opaque in the map's colour, and along the diamond's edge the transparency
// fades without darkening the colour (the cleared corners add no black). Below
// an alpha of 32 the 8-bit colour of a nearly transparent pixel is too coarse to
// judge.
void TestThumbnailImage::scalesDownWithSoftEdges()
{
    const int n = 100;
    QImage minimap(2 * n, 2 * n, QImage::Format_Indexed8);
    minimap.setColorTable({black, qRgb(40, 160, 40)});
    minimap.fill(1);
    const QImage thumbnail = thumbnailImage(minimap, 128);
    QCOMPARE(thumbnail.size(), QSize(128, 128));
    for (const QPoint corner : {QPoint(0, 0), QPoint(127, 0), QPoint(0, 127), QPoint(127, 127)})
        QCOMPARE(qAlpha(thumbnail.pixel(corner)), 0);
    QCOMPARE(thumbnail.pixel(64, 64), qRgb(40, 160, 40));

    int partlyTransparent = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const QRgb pixel = thumbnail.pixel(x, y);
            if (qAlpha(pixel) < 32 || qAlpha(pixel) == 255)
                continue;
            ++partlyTransparent;
            QVERIFY2(qAbs(qGreen(pixel) - 160) <= 8,
                     qPrintable(QStringLiteral("(%1, %2) green %3 alpha %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(qGreen(pixel))
                                    .arg(qAlpha(pixel))));
        }
    QVERIFY(partlyTransparent > 0);
}

void TestThumbnailImage::refusesWhatIsNoMinimap_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("size");

    QTest::newRow("null image") << QImage() << 128;
    QTest::newRow("not square") << QImage(20, 10, QImage::Format_Indexed8) << 128;
    QTest::newRow("odd side") << QImage(9, 9, QImage::Format_Indexed8) << 128;
    QTest::newRow("size zero") << blackMinimap(4) << 0;
    QTest::newRow("negative size") << blackMinimap(4) << -128;
}

void TestThumbnailImage::refusesWhatIsNoMinimap()
{
    QFETCH(QImage, image);
    QFETCH(int, size);
    QVERIFY(thumbnailImage(image, size).isNull());
}

QTEST_GUILESS_MAIN(TestThumbnailImage)
#include "tst_thumbnailimage.moc"
