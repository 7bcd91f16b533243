// The core's PNG pieces: its CRC-32 held to a bit-by-bit one of the test's
// own, the chunk and header bytes, the APNG control chunks, the RGBA PNG read
// back by Qt, and what happens when the compressor fails.

#include "files/deflatecompressor.h"
#include "pngchunks.h"
#include "render/pngencoder.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include <vector>

namespace {

QByteArray asBytes(const std::vector<std::uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

std::uint32_t crcOf(const QByteArray &bytes)
{
    return crc32(0, reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                 std::size_t(bytes.size()));
}

// A compressor that has no memory for anything.
class FailingCompressor : public ZlibCompressor
{
public:
    std::size_t bound(std::size_t size, int) override { return size + 64; }
    std::size_t compress(const std::uint8_t *, std::size_t, std::uint8_t *, std::size_t,
                         int) override
    {
        return 0;
    }
};

} // namespace

class TestPngChunks : public QObject
{
    Q_OBJECT

private slots:
    // Every length from 0 to 40 (the eight-byte steps and the bytes after
    // them), the check value of "123456789", and a CRC continued over two
    // pieces equals the CRC of the whole.
    void crcMatchesTheBitwiseOne()
    {
        QCOMPARE(crcOf("123456789"), 0xCBF43926u);
        QCOMPARE(crcOf(QByteArray()), 0u);
        QRandomGenerator random(21);
        QByteArray bytes;
        for (int i = 0; i < 40; ++i)
            bytes.append(char(random.bounded(256)));
        for (int length = 0; length <= 40; ++length) {
            const QByteArray piece = bytes.left(length);
            QCOMPARE(crcOf(piece), pngCrc32(piece));
            const auto *data = reinterpret_cast<const std::uint8_t *>(piece.constData());
            const std::size_t half = std::size_t(length / 2);
            QCOMPARE(crc32(crc32(0, data, half), data + half, std::size_t(length) - half),
                     pngCrc32(piece));
        }
    }

    void chunkBytes()
    {
        std::vector<std::uint8_t> png;
        PngChunks::appendChunk(png, "tEXt", {'a', 'b', 'c'});
        PngChunks::appendChunk(png, "IEND", {});
        const QList<PngChunk> chunks = pngChunks(QByteArray("\x89PNG\r\n\x1a\n", 8) + asBytes(png));
        QCOMPARE(chunks.size(), 2);
        QCOMPARE(chunks[0].type, QByteArray("tEXt"));
        QCOMPARE(chunks[0].data, QByteArray("abc"));
        QVERIFY(chunks[0].crcRight);
        QCOMPARE(chunks[1].type, QByteArray("IEND"));
        QVERIFY(chunks[1].data.isEmpty());
        QVERIFY(chunks[1].crcRight);
        QCOMPARE(asBytes(png).left(4), QByteArray("\0\0\0\3", 4));
    }

    void headerAndAnimationControl_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("IHDR, palette")
            << asBytes(PngChunks::header(324, 5, PngChunks::ColourType::Palette))
            << QByteArray::fromHex("00000144000000050803000000");
        QTest::newRow("IHDR, RGBA")
            << asBytes(PngChunks::header(0x01020304, 1, PngChunks::ColourType::Rgba))
            << QByteArray::fromHex("01020304000000010806000000");
        QTest::newRow("acTL") << asBytes(PngChunks::animationControl(7, 0))
                              << QByteArray::fromHex("0000000700000000");
        QTest::newRow("fcTL") << asBytes(PngChunks::frameControl(3, 648, 648, 500))
                              << QByteArray::fromHex("00000003000002880000028800000000000000"
                                                     "0001f403e80000");
    }
    void headerAndAnimationControl()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes.toHex(), expected.toHex());
    }

    // The thumbnail's PNG: 8-bit RGBA, straight alpha, every pixel as given.
    void rgbaPngReadsBack()
    {
        RgbaImage picture = RgbaImage::filled(5, 3, 0);
        for (int i = 0; i < 15; ++i)
            picture.pixels[std::size_t(i)] = std::uint32_t(i * 0x11030507u);
        picture.pixels[4] = 0;
        std::vector<std::uint8_t> png;
        std::string why;
        QVERIFY(encodeRgbaPng(picture, 1, threadDeflateCompressor(), &png, &why));
        QVERIFY(why.empty());
        const QList<PngChunk> chunks = pngChunks(asBytes(png));
        QCOMPARE(chunks.size(), 3);
        QCOMPARE(chunks[0].data.toHex(), QByteArray("00000005000000030806000000"));
        const QImage back = QImage::fromData(asBytes(png), "png");
        QCOMPARE(back.size(), QSize(5, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                QCOMPARE(back.pixel(x, y), picture.pixel(x, y));
    }

    // A compressor that fails, a picture without pixels and a level outside
    // 1 to 12 give no bytes and say why.
    void refusals()
    {
        FailingCompressor failing;
        std::vector<std::uint8_t> png = {1, 2, 3};
        std::string why;
        IndexedImage image(3, 3);
        QVERIFY(!encodePng(image, 1, failing, &png, &why));
        QVERIFY(png.empty());
        QCOMPARE(why, std::string("the image data could not be compressed"));
        QVERIFY(!encodeRgbaPng(RgbaImage::filled(2, 2, 0), 1, failing, &png, &why));
        QVERIFY(png.empty());
        QVERIFY(!encodeRgbaPng(RgbaImage(), 1, threadDeflateCompressor(), &png, &why));
        QCOMPARE(why, std::string("the image has no pixels"));
        QVERIFY(
            !encodeRgbaPng(RgbaImage::filled(2, 2, 0), 13, threadDeflateCompressor(), &png, &why));
        QCOMPARE(why, std::string("compression level 13 is not one of 1 to 12"));
        QVERIFY(PngChunks::zlibStream(failing, image.constBits(), 9, 1).empty());
    }
};

QTEST_APPLESS_MAIN(TestPngChunks)
#include "tst_pngchunks.moc"
