// The PNG encoder: the container it writes, at every compression level, read
// back by Qt and taken apart here; what it refuses; the same bytes from any
// thread.

#include "files/pngfile.h"
#include "pngchunks.h"
#include "qt/imageview.h"
#include "render/indexedimage.h"
#include "render/pngencoder.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <thread>
#include <vector>

Q_DECLARE_METATYPE(PngCompression)

namespace {

// A colour table of the given kind and size.
QList<QRgb> colourTable(const QString &kind, int colours)
{
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i) {
        if (kind == "grey steps")
            table.append(qRgb(i, i, i));
        else
            table.append(i == 0 ? 0xFF000000u : QRgb(0xFF000000u | (i * 0x0a0305u % 0xffffffu)));
    }
    return table;
}

// An indexed image whose pixels use every colour of the table in a pattern that
// differs from row to row.
QImage patternImage(int width, int height, const QList<QRgb> &table)
{
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x * 7 + y * 3 + x * y / 5) % table.size()));
    return image;
}

// The pixel data of IDAT chunks inflated by Qt's zlib (not libdeflate), or an
// empty array when it does not inflate to exactly `size` bytes.
QByteArray inflated(const QList<PngChunk> &chunks, qsizetype size)
{
    QByteArray stream(4, '\0');
    qToBigEndian<quint32>(quint32(size), stream.data()); // the length qUncompress expects
    for (const PngChunk &chunk : chunks)
        if (chunk.type == "IDAT")
            stream += chunk.data;
    const QByteArray data = qUncompress(stream);
    return data.size() == size ? data : QByteArray();
}

const PngCompression levels[] = {PngCompression::Fast, PngCompression::Default,
                                 PngCompression::Best};
const char *const levelNames[] = {"fast", "default", "best"};

} // namespace

class TestPngEncoder : public QObject
{
    Q_OBJECT

private slots:
    // Signature, IHDR of an 8-bit palette image, the colour table as PLTE in
    // order, one zlib stream of filter-type-0 rows, IEND; every CRC right; Qt
    // reads back the same table and the same index in every pixel.
    void writesAPalettePng_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("colours");
        QTest::addColumn<PngCompression>("compression");
        struct Case
        {
            const char *name;
            int width;
            int height;
            const char *table;
            int colours;
        };
        const Case cases[] = {
            {"1 x 1, black only", 1, 1, "colours", 1},
            // Qt keeps 4-byte aligned rows; PNG rows are not padded.
            {"3 x 2, 2 colours", 3, 2, "colours", 2},
            {"13 x 10, 17 colours", 13, 10, "colours", 17},
            {"324 x 324, 53 colours", 324, 324, "colours", 53},
            {"64 x 64, 256 colours", 64, 64, "colours", 256},
            // A table that is exactly a grey ramp stays a palette.
            {"16 x 16, 256 grey steps", 16, 16, "grey steps", 256},
        };
        for (const Case &c : cases)
            for (int level = 0; level < 3; ++level)
                QTest::addRow("%s, %s", c.name, levelNames[level])
                    << c.width << c.height << QString(c.table) << c.colours << levels[level];
    }
    void writesAPalettePng()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, table);
        QFETCH(int, colours);
        QFETCH(PngCompression, compression);
        const QImage image = patternImage(width, height, colourTable(table, colours));
        QByteArray png;
        QString message;
        QVERIFY(encodePng(indexedCopy(image), compression, &png, &message));
        QVERIFY(message.isEmpty());

        const QList<PngChunk> chunks = pngChunks(png);
        QStringList types;
        for (const PngChunk &chunk : chunks) {
            types << QString::fromLatin1(chunk.type);
            QVERIFY2(chunk.crcRight, chunk.type.constData());
        }
        QCOMPARE(types, (QStringList{"IHDR", "PLTE", "IDAT", "IEND"}));
        QCOMPARE(chunks[0].data.toHex(),
                 (QByteArray::number(width, 16).rightJustified(8, '0') +
                  QByteArray::number(height, 16).rightJustified(8, '0') + "0803000000"));
        QByteArray palette;
        for (const QRgb colour : image.colorTable())
            palette +=
                char(qRed(colour)) + QByteArray(1, char(qGreen(colour))) + char(qBlue(colour));
        QCOMPARE(chunks[1].data.toHex(), palette.toHex());
        QVERIFY(chunks[3].data.isEmpty());

        const QByteArray rows = inflated(chunks, qsizetype(width + 1) * height);
        QVERIFY(!rows.isEmpty());
        for (int y = 0; y < height; ++y) {
            const char *line = rows.constData() + qsizetype(y) * (width + 1);
            QCOMPARE(int(line[0]), 0);
            QVERIFY(memcmp(line + 1, image.constScanLine(y), size_t(width)) == 0);
        }

        const QImage back = QImage::fromData(png, "png");
        QCOMPARE(back.format(), QImage::Format_Indexed8);
        QCOMPARE(back.size(), image.size());
        QCOMPARE(back.colorTable(), image.colorTable());
        for (int y = 0; y < height; ++y)
            QVERIFY(memcmp(back.constScanLine(y), image.constScanLine(y), size_t(width)) == 0);
    }

    // Alpha values go into tRNS up to the last colour that is not opaque.
    void translucentColours()
    {
        QList<QRgb> table = colourTable("colours", 5);
        table[2] = qRgba(10, 20, 30, 0x80);
        const QImage image = patternImage(9, 4, table);
        QByteArray png;
        QVERIFY(encodePng(indexedCopy(image), PngCompression::Default, &png));
        const QList<PngChunk> chunks = pngChunks(png);
        QCOMPARE(chunks.size(), 5);
        QCOMPARE(chunks[2].type, QByteArray("tRNS"));
        QCOMPARE(chunks[2].data, QByteArray("\xff\xff\x80"));
        QVERIFY(chunks[2].crcRight);
        QCOMPARE(QImage::fromData(png, "png").colorTable(), table);
    }

    // What no palette PNG can hold is refused with a reason, and no bytes. (An
    // image of another format or without a colour table cannot be made.)
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("badPixel"); // x of the pixel beyond the table, in a 40 x 4 image
        QTest::addColumn<QString>("reason");
        QTest::newRow("null image") << "null" << -1 << "no pixels";
        // Rows are scanned sixteen bytes at a time, then byte by byte at the end.
        QTest::newRow("index beyond the table, row start")
            << "beyond" << 0 << "index 3, beyond the 3 colours";
        QTest::newRow("index beyond the table, mid-row")
            << "beyond" << 21 << "index 3, beyond the 3 colours";
        QTest::newRow("index beyond the table, row end")
            << "beyond" << 39 << "index 3, beyond the 3 colours";
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(int, badPixel);
        QFETCH(QString, reason);
        IndexedImage image(0, 0);
        if (kind == "beyond") {
            image = indexedCopy(patternImage(40, 4, colourTable("colours", 3)));
            image.scanLine(2)[badPixel] = 3;
        }
        QByteArray png("left from before");
        QString message;
        QVERIFY(!encodePng(image, PngCompression::Default, &png, &message));
        QVERIFY(png.isEmpty());
        QVERIFY2(message.contains(reason), qPrintable(message));
    }

    // Every one of libdeflate's levels, 1 to 12, writes the same picture; a
    // level outside them is refused and leaves nothing.
    void everyDeflateLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("taken");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("-1") << -1 << false;
        QTest::newRow("13") << 13 << false;
        for (int level = 1; level <= 12; ++level)
            QTest::newRow(qPrintable(QString::number(level))) << level << true;
    }
    void everyDeflateLevel()
    {
        QFETCH(int, level);
        QFETCH(bool, taken);
        const QImage image = patternImage(61, 17, colourTable("colours", 40));
        QByteArray png("left from before");
        QString message;
        QCOMPARE(encodePngAtLevel(indexedCopy(image), level, &png, &message), taken);
        if (!taken) {
            QVERIFY(png.isEmpty());
            QVERIFY2(message.contains(
                         QStringLiteral("compression level %1 is not one of 1 to 12").arg(level)),
                     qPrintable(message));
            return;
        }
        const QImage back = QImage::fromData(png, "png");
        QCOMPARE(back.format(), QImage::Format_Indexed8);
        QCOMPARE(back.colorTable(), image.colorTable());
        for (int y = 0; y < image.height(); ++y)
            QVERIFY(memcmp(back.constScanLine(y), image.constScanLine(y), 61) == 0);
    }

    // fast names the default's level, the quickest, so that scripts naming it
    // keep working and get the same files; best still makes smaller ones.
    void fastIsTheDefault()
    {
        const QImage image = patternImage(324, 324, colourTable("colours", 40));
        QByteArray fast, byDefault, best;
        QVERIFY(encodePng(indexedCopy(image), PngCompression::Fast, &fast));
        QVERIFY(encodePng(indexedCopy(image), PngCompression::Default, &byDefault));
        QVERIFY(encodePng(indexedCopy(image), PngCompression::Best, &best));
        QCOMPARE(fast, byDefault);
        QVERIFY(best.size() < byDefault.size());
    }

    // Each thread keeps its own compressors: images encoded by several threads
    // at once, each at every level, give exactly the bytes of one thread alone.
    void sameBytesFromAnyThread()
    {
        const std::unique_ptr<IndexedImage> minimapLike(new IndexedImage(324, 324));
        minimapLike->fill(0);
        for (int y = 0; y < 324; ++y)
            for (int x = 0; x < 324; ++x)
                minimapLike->setPixelColour(x, y, QRgb((x / 9 + y / 7 + (x * y) % 3) % 40 + 1));
        QList<QByteArray> alone;
        for (const PngCompression level : levels) {
            QByteArray png;
            QVERIFY(encodePng(*minimapLike, level, &png));
            alone << png;
        }
        QCOMPARE(alone.size(), 3);
        QVERIFY(alone[2].size() < alone[0].size()); // the levels differ in earnest

        std::vector<QList<QByteArray>> fromThreads(4);
        std::vector<std::thread> threads;
        for (QList<QByteArray> &results : fromThreads)
            threads.emplace_back([&results, &minimapLike] {
                for (int round = 0; round < 3; ++round)
                    for (const PngCompression level : levels) {
                        QByteArray png;
                        encodePng(*minimapLike, level, &png);
                        results << png;
                    }
            });
        for (std::thread &thread : threads)
            thread.join();
        for (const QList<QByteArray> &results : fromThreads)
            QCOMPARE(results, alone + alone + alone);
    }
};

QTEST_GUILESS_MAIN(TestPngEncoder)
#include "tst_pngencoder.moc"
