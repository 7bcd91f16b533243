/*
 * Checks savePng from both sides: what it writes and what it leaves alone when it fails. Small
 * synthetic indexed images go into a temporary folder made afresh for each case; the result is
 * then read as raw chunks, for the header and palette, and as a QImage, for the table and pixels.
 * The failure cases start from an existing file and compare its bytes and the folder listing after
 * the refused save. One of them lowers the file size limit of the whole process, so that limit has
 * to be lifted again before the test goes on.
 */
#include "files/pngfile.h"
#include "pngchunks.h"
#include "qt/imageview.h"
#include "render/indexedimage.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>

namespace {

// An image of the given size using `colours` colours (black included), each
// pixel a different mix of them.
IndexedImage *makeImage(int width, int height, int colours)
{
    // The caller owns the returned image; the tests here put it in a unique_ptr or fill a plain
    // local instead.
    auto *image = new IndexedImage(width, height);
    image->fill(0);
    // Remainder k becomes colour k * 0x010305, a different value for each k below 256. With 53
    // colours, pixel (2, 1) gives 14 + 3 = 17, so 0x113355. Remainder 0 is the black already
    // filled in and must not add a second entry.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->setPixelColour(x, y, QRgb(((x * 7 + y * 3) % colours) * 0x010305));
    return image;
}

// Limits the size of the files this process writes, for as long as it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // Ignoring the signal comes before lowering the limit: by default SIGXFSZ ends the
        // process, while ignored it lets the write fail with EFBIG, which the code under test can
        // report.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise
        // the soft one again without privileges.
        limit.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, while the signal is still ignored, so no write in between can
        // meet the low limit with the old handler in place.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    // Stays false when the system refuses the limit; a test relying on it has to check this first.
    bool active = false;

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

} // namespace

class TestPngFile : public QObject
{
    Q_OBJECT

private slots:
    // The file is an 8-bit palette PNG whose palette is the colour table in
    // order, without a transparency chunk, and reads back index for index.
    void writesTheColourTableAsPalette_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("colours");
        // The counts lie around the edges of smaller bit depths: 2 colours fit one bit, 3 need
        // two, 16 fill four and 17 need more. The header must say 8 bits for each of them.
        QTest::newRow("2 x 2, 2 colours") << 2 << 2 << 2;
        QTest::newRow("8 x 8, 3 colours") << 8 << 8 << 3;
        QTest::newRow("10 x 10, 16 colours") << 10 << 10 << 16;
        QTest::newRow("12 x 10, 17 colours") << 12 << 10 << 17;
        QTest::newRow("324 x 324, 53 colours") << 324 << 324 << 53;
        QTest::newRow("64 x 64, 256 colours") << 64 << 64 << 256;
    }
    void writesTheColourTableAsPalette()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, colours);
        const std::unique_ptr<IndexedImage> image(makeImage(width, height, colours));
        // Makes sure the pattern really reached every colour at this size, since the palette
        // length below is worked out from the requested count.
        QCOMPARE(image->colorCount(), colours);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("map.png");
        QString message;
        QVERIFY(savePng(*image, path, &message));
        QVERIFY(message.isEmpty());

        const QList<PngChunk> chunks = pngChunks(readFile(path));
        QVERIFY(!chunks.isEmpty());
        QCOMPARE(chunks.first().type, QByteArray("IHDR"));
        // IHDR holds the width at byte 0 and the height at byte 4, both big-endian, then the bit
        // depth at 8 and the colour type at 9.
        const QByteArray header = chunks.first().data;
        QCOMPARE(qFromBigEndian<quint32>(header.constData()), quint32(width));
        QCOMPARE(qFromBigEndian<quint32>(header.constData() + 4), quint32(height));
        QCOMPARE(int(quint8(header.at(8))), 8); // bit depth
        QCOMPARE(int(quint8(header.at(9))), 3); // colour type: palette
        QByteArray palette;
        for (const PngChunk &chunk : chunks) {
            QVERIFY(chunk.type != "tRNS");
            if (chunk.type == "PLTE")
                palette = chunk.data;
        }
        // Three bytes an entry, so 53 colours make 159. Without a PLTE chunk the array is still
        // empty and this fails before any entry is read.
        QCOMPARE(palette.size(), 3 * colours);
        for (int i = 0; i < colours; ++i) {
            const QRgb entry = image->color(i);
            QCOMPARE(quint8(palette.at(3 * i)), quint8(qRed(entry)));
            QCOMPARE(quint8(palette.at(3 * i + 1)), quint8(qGreen(entry)));
            QCOMPARE(quint8(palette.at(3 * i + 2)), quint8(qBlue(entry)));
        }

        const QImage back(path);
        QCOMPARE(back.format(), QImage::Format_Indexed8);
        QCOMPARE(back.size(), QSize(image->width(), image->height()));
        QCOMPARE(back.colorTable(), imageCopy(*image).colorTable());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(back.pixelIndex(x, y), image->pixelIndex(x, y));
    }

    // An image whose only colour is black is still a palette PNG with that one
    // entry (its table looks like a grey ramp, which a general writer turns
    // into a grey image), and reads back black in every pixel.
    void allBlackImage()
    {
        IndexedImage image(3, 2);
        image.fill(0);
        QTemporaryDir dir;
        const QString path = dir.filePath("black.png");
        QVERIFY(savePng(image, path));
        const QList<PngChunk> chunks = pngChunks(readFile(path));
        // A palette PNG cannot do without IHDR, PLTE, IDAT and IEND, so four chunks leave no room
        // for an extra one. The count also guards the indexing below.
        QVERIFY(chunks.size() == 4);
        QCOMPARE(int(quint8(chunks[0].data.at(9))), 3); // colour type: palette
        QCOMPARE(chunks[1].type, QByteArray("PLTE"));
        QCOMPARE(chunks[1].data, QByteArray(3, '\0'));
        const QImage back(path);
        QCOMPARE(back.format(), QImage::Format_Indexed8);
        QCOMPARE(back.colorTable(), QList<QRgb>{0xFF000000u});
        QCOMPARE(back.size(), QSize(image.width(), image.height()));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                QCOMPARE(back.pixelIndex(x, y), 0);
    }

    // The name is used exactly as given, whatever its suffix.
    void nameUsedAsGiven_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no suffix") << "map";
        QTest::newRow(".bmp") << "map.bmp";
        QTest::newRow(".PNG") << "map.PNG";
    }
    void nameUsedAsGiven()
    {
        QFETCH(QString, name);
        const std::unique_ptr<IndexedImage> image(makeImage(4, 4, 3));
        QTemporaryDir dir;
        QVERIFY(savePng(*image, dir.filePath(name)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{name});
        // The content is PNG even under a .bmp name: the suffix must not choose the format.
        QVERIFY(readFile(dir.filePath(name)).startsWith("\x89PNG"));
    }

    // A save that fails reports why and leaves the target as it was, and no
    // temporary file behind.
    void failureLeavesTheTargetUntouched_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("image without pixels") << "empty";
        QTest::newRow("write fails partway") << "limit";
        QTest::newRow("target is a folder") << "folder";
        QTest::newRow("folder missing") << "missing";
    }
    void failureLeavesTheTargetUntouched()
    {
        QFETCH(QString, failure);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray old("an older file of that name");
        QString target = dir.filePath("keep.png");
        // Written in every case, though only the empty image and the size limit aim at it; for the
        // other two it is a bystander that must survive as well.
        QVERIFY(writeFile(target, old));
        std::unique_ptr<IndexedImage> image(makeImage(324, 324, 53));
        std::unique_ptr<FileSizeLimit> limit;
        if (failure == "empty") {
            image.reset(new IndexedImage(0, 0));
        } else if (failure == "limit") {
            // The palette alone takes 3 * 53 = 159 bytes, so this image can never fit into 100.
            // The older file is written before the limit applies.
            limit.reset(new FileSizeLimit(100));
            if (!limit->active)
                QSKIP("cannot limit the file size here");
        } else if (failure == "folder") {
            QVERIFY(QDir(dir.path()).mkdir("sub"));
            target = dir.filePath("sub");
        } else {
            target = dir.filePath("missing/keep.png");
        }

        QString message;
        const bool saved = savePng(*image, target, &message);
        // Lifted before any check, so that output from a failing check is not held to 100 bytes
        // too.
        limit.reset();
        QVERIFY(!saved);
        QVERIFY(!message.isEmpty());
        QCOMPARE(readFile(dir.filePath("keep.png")), old);
        QStringList expected{"keep.png"};
        if (failure == "folder")
            expected << "sub";
        // Hidden entries are listed so that a leftover temporary file with a leading dot shows up.
        // Sorting by name puts keep.png before sub, as in the expected list, and a folder
        // "missing" created on the way would fail here too.
        QCOMPARE(QDir(dir.path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 expected);
    }

    // A save over an existing file replaces it whole.
    void replacesAnExistingFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("map.png");
        QVERIFY(writeFile(target, QByteArray(100000, 'x')));
        const std::unique_ptr<IndexedImage> image(makeImage(4, 4, 3));
        QVERIFY(savePng(*image, target));
        const QImage back(target);
        QCOMPARE(back.colorTable(), imageCopy(*image).colorTable());
        QCOMPARE(back.size(), QSize(4, 4));
    }
};

QTEST_GUILESS_MAIN(TestPngFile)
#include "tst_pngfile.moc"
