// The thumbnail's picture rules: the diamond by its shape, the fit to the size
// asked for, the whole-step enlargement of small minimaps, and the smooth
// shrinking held to Qt's on the real files.

#include "realdata.h"
#include "thumbnailer/thumbnailimage.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <cstdlib>

namespace {

constexpr std::uint32_t transparent = 0x00000000;
constexpr std::uint32_t black = 0xFF000000;

int alphaOf(std::uint32_t colour)
{
    return int(colour >> 24);
}

int greenOf(std::uint32_t colour)
{
    return int((colour >> 8) & 0xFF);
}

// A 2N x 2N minimap all black (index 0), with two more colours in its table.
IndexedImage blackMinimap(int n)
{
    IndexedImage image(2 * n, 2 * n);
    image.setPixelColour(0, 0, 0xFF0000);
    image.setPixelColour(0, 0, 0x0080FF);
    image.setPixelColour(0, 0, 0);
    return image;
}

// A minimap whose neighbouring pixels all differ in colour, so that any pixel
// that lands in the wrong place shows.
IndexedImage distinctMinimap(int n)
{
    IndexedImage image(2 * n, 2 * n);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int k = (x + 16 * y) % 255;
            image.setPixelColour(x, y, std::uint32_t(k << 16 | (255 - k) << 8 | (k * 7) % 256));
        }
    return image;
}

// The minimap as an indexed image drawn from a picture's colours.
IndexedImage drawnFrom(const QImage &picture)
{
    IndexedImage image(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            image.setPixelColour(x, y, picture.pixel(x, y) & 0xFFFFFF);
    return image;
}

// What the thumbnailer made with Qt's scaling: the diamond's corners cleared,
// premultiplied, shrunk smoothly and back to straight alpha.
QImage qtThumbnail(const QImage &minimap, int size)
{
    const int n = minimap.width() / 2;
    QImage image = minimap.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < 2 * n; ++row) {
        auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(row));
        int first = 2 * n;
        int last = -1;
        if (row <= 2 * n - 2) {
            const int half = row <= n - 1 ? row : 2 * n - 2 - row;
            first = n - 1 - half;
            last = n + half;
        }
        for (int x = 0; x < 2 * n; ++x)
            if (x < first || x > last)
                pixels[x] = qRgba(0, 0, 0, 0);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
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
    void shrinksAsQtDidOnTheRealFiles_data();
    void shrinksAsQtDidOnTheRealFiles();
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
    IndexedImage minimap = blackMinimap(4);
    minimap.setPixelColour(0, 4, 0xFF0000); // red, outside the diamond

    const RgbaImage thumbnail = thumbnailImage(minimap, 8);
    QCOMPARE(thumbnail.width, 8);
    QCOMPARE(thumbnail.height, 8);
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
    const RgbaImage thumbnail = thumbnailImage(distinctMinimap(mapSize), size);
    QCOMPARE(thumbnail.width, side);
    QCOMPARE(thumbnail.height, side);
    QCOMPARE(thumbnail.pixels.size(), std::size_t(side) * std::size_t(side));
}

// Enlarging copies each minimap pixel into a factor x factor block, exactly:
// a small map stays crisp, and the diamond's edge stays a staircase.
void TestThumbnailImage::enlargesByWholeSteps()
{
    const int n = 20;
    const IndexedImage minimap = distinctMinimap(n);
    const RgbaImage native = thumbnailImage(minimap, 2 * n);
    const RgbaImage thumbnail = thumbnailImage(minimap, 128);
    const int factor = 3;
    QCOMPARE(thumbnail.width, native.width * factor);
    QCOMPARE(thumbnail.height, native.height * factor);
    for (int y = 0; y < thumbnail.height; ++y)
        for (int x = 0; x < thumbnail.width; ++x)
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
    IndexedImage minimap(2 * n, 2 * n);
    for (int y = 0; y < 2 * n; ++y)
        for (int x = 0; x < 2 * n; ++x)
            minimap.setPixelColour(x, y, 0x28A028);
    const RgbaImage thumbnail = thumbnailImage(minimap, 128);
    QCOMPARE(thumbnail.width, 128);
    QCOMPARE(thumbnail.height, 128);
    for (const QPoint corner : {QPoint(0, 0), QPoint(127, 0), QPoint(0, 127), QPoint(127, 127)})
        QCOMPARE(alphaOf(thumbnail.pixel(corner.x(), corner.y())), 0);
    QCOMPARE(thumbnail.pixel(64, 64), 0xFF28A028u);

    int partlyTransparent = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const std::uint32_t pixel = thumbnail.pixel(x, y);
            if (alphaOf(pixel) < 32 || alphaOf(pixel) == 255)
                continue;
            ++partlyTransparent;
            QVERIFY2(std::abs(greenOf(pixel) - 160) <= 8,
                     qPrintable(QStringLiteral("(%1, %2) green %3 alpha %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(greenOf(pixel))
                                    .arg(alphaOf(pixel))));
        }
    QVERIFY(partlyTransparent > 0);
}

// The shrinking is the core's own; on every real minimap, at each thumbnail
// size a file manager asks for below its side, every channel of every pixel
// lies within 2 of what Qt's smooth scaling made of the same premultiplied
// diamond, compared premultiplied: a pixel of the diamond's edge is stored
// with its colour premultiplied while it is shrunk, and dividing by a small
// alpha afterwards stretches one step of it to several of the straight colour.
void TestThumbnailImage::shrinksAsQtDidOnTheRealFiles_data()
{
    QTest::addColumn<QString>("name");
    if (!haveRealData())
        return;
    const QDir expected(realDataDir() + QStringLiteral("/expected"));
    for (const QString &name : expected.entryList({QStringLiteral("*.png")}, QDir::Files))
        QTest::newRow(qPrintable(name)) << expected.filePath(name);
}

void TestThumbnailImage::shrinksAsQtDidOnTheRealFiles()
{
    if (!haveRealData())
        QSKIP(realDataMissing());
    QFETCH(QString, name);
    const QImage minimap(name);
    QVERIFY(!minimap.isNull());
    const IndexedImage ours = drawnFrom(minimap);
    int largest = 0;
    int largestStraight = 0; // of the straight colours, for the record
    for (const int size : {64, 100, 128, 256}) {
        if (size >= minimap.width())
            continue;
        const RgbaImage thumbnail = thumbnailImage(ours, size);
        const QImage qt = qtThumbnail(minimap, size);
        QCOMPARE(thumbnail.width, qt.width());
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const std::uint32_t a = thumbnail.pixel(x, y);
                const QRgb b = qt.pixel(x, y);
                const std::uint32_t left = qPremultiply(a);
                const QRgb right = qPremultiply(b);
                for (int shift = 0; shift < 32; shift += 8) {
                    largestStraight = std::max(largestStraight, std::abs(int((a >> shift) & 0xFF) -
                                                                         int((b >> shift) & 0xFF)));
                    const int difference =
                        std::abs(int((left >> shift) & 0xFF) - int((right >> shift) & 0xFF));
                    largest = std::max(largest, difference);
                    QVERIFY2(difference <= 2, qPrintable(QStringLiteral("%1 px: (%2, %3) %4, Qt %5")
                                                             .arg(size)
                                                             .arg(x)
                                                             .arg(y)
                                                             .arg(a, 8, 16)
                                                             .arg(b, 8, 16)));
                }
            }
    }
    qInfo("largest difference of a channel: %d premultiplied, %d straight", largest,
          largestStraight);
}

void TestThumbnailImage::refusesWhatIsNoMinimap_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("size");

    QTest::newRow("null image") << 0 << 0 << 128;
    QTest::newRow("not square") << 20 << 10 << 128;
    QTest::newRow("odd side") << 9 << 9 << 128;
    QTest::newRow("size zero") << 8 << 8 << 0;
    QTest::newRow("negative size") << 8 << 8 << -128;
}

void TestThumbnailImage::refusesWhatIsNoMinimap()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, size);
    QVERIFY(thumbnailImage(IndexedImage(width, height), size).isNull());
}

QTEST_GUILESS_MAIN(TestThumbnailImage)
#include "tst_thumbnailimage.moc"
