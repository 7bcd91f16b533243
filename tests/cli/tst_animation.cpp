// The animation writers, read back by decoders that are not ours: ImageMagick
// for GIF (and Qt's own GIF reader for the loop), apngdis and Chromium for APNG.

#include "cli/timelapse/apnganimation.h"
#include "cli/timelapse/gifanimation.h"
#include "externaltools.h"
#include "pngchunks.h"
#include "qt/imageview.h"
#include "renderprogram.h"

#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// A frame of 16 x 16 pixels whose colour table has `colours` entries, each a
// different colour derived from seed; pixel (x, y) takes entry (x + y * 16) % colours.
QImage indexedPicture(int colours, int seed)
{
    QImage image(16, 16, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table.append(
            qRgb((i * 7 + seed) & 0xff, (i * 13 + seed * 3) & 0xff, (255 - i + seed) & 0xff));
    image.setColorTable(table);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, uint((x + y * 16) % colours));
    return image;
}

IndexedImage indexedFrame(int colours, int seed)
{
    return indexedCopy(indexedPicture(colours, seed));
}

QVector<AnimationFrame> sampleFrames()
{
    return {{indexedFrame(256, 0), 500, QStringLiteral("frame one")},
            {indexedFrame(3, 40), 500, QString::fromUtf8("zwei, Αθήνα")},
            {indexedFrame(2, 90), 1000, QString()}};
}

// A frame of 200 x 200 pixels of 200 colours in no order that LZW or deflate
// could shorten much.
IndexedImage noisyFrame(int seed)
{
    QImage image(200, 200, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < 200; ++i)
        table.append(qRgb(i, (i * 5 + seed) & 0xff, 255 - i));
    image.setColorTable(table);
    quint32 state = 12345u + quint32(seed);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1103515245u + 12345u;
            image.scanLine(y)[x] = uchar((state >> 16) % 200);
        }
    return indexedCopy(image);
}

enum class Format
{
    Gif,
    Apng
};

// Writes the frames one by one with the writer of the format into an output
// whose sink is given, calling beforeFrame before each.
bool writeFrames(
    Format format, const QVector<AnimationFrame> &frames, const AnimationOutput::Sink &sink,
    QString *why, const std::function<void()> &beforeFrame = [] {})
{
    AnimationOutput output(sink);
    const QSize size = sizeOf(frames.first().image);
    auto add = [&](auto &writer) {
        for (const AnimationFrame &frame : frames) {
            beforeFrame();
            writer.addFrame(frame);
        }
        const bool finished = writer.finish();
        *why = writer.failure();
        return finished;
    };
    if (format == Format::Gif) {
        GifAnimationWriter writer(size, 2, &output);
        return add(writer);
    }
    AnimationPalette palette;
    for (const AnimationFrame &frame : frames)
        palette.add(frame.image);
    ApngAnimationWriter writer(size, 2, int(frames.size()), palette.colours(), PngCompression::Fast,
                               &output);
    return add(writer);
}

} // namespace

Q_DECLARE_METATYPE(QVector<AnimationFrame>)
Q_DECLARE_METATYPE(Format)

class TestAnimation : public QObject
{
    Q_OBJECT

private slots:
    // ImageMagick reads every frame with its delay and comment, each frame
    // exactly the picture given at its scale, whatever the size of its table.
    void gifDecodesExactly()
    {
        const QString identify = imageMagickIdentify();
        const QString convert = imageMagickConvert();
        if (identify.isEmpty() || convert.isEmpty())
            QSKIP("ImageMagick (identify, convert) is not installed; skipping");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QVector<AnimationFrame> frames = sampleFrames();
        QString why;
        const QByteArray gif = gifAnimation(frames, 3, &why);
        QVERIFY2(!gif.isEmpty(), qPrintable(why));
        const QString path = dir.filePath("out.gif");
        QVERIFY(writeFile(path, gif));

        const QByteArray listing = runTool(identify, {"-format", "%T|%c|%wx%h\n", path});
        QCOMPARE(QString::fromUtf8(listing),
                 QString::fromUtf8("50|frame one|48x48\n50|zwei, Αθήνα|48x48\n100||48x48\n"));

        QVERIFY(!runTool(convert, {path, "-coalesce", dir.filePath("frame-%d.png")}).isNull());
        for (int i = 0; i < frames.size(); ++i) {
            const QImage decoded(dir.filePath(QStringLiteral("frame-%1.png").arg(i)));
            const QImage expected = imageCopy(frames[i].image).scaled(48, 48);
            QVERIFY2(samePicture(decoded, expected), qPrintable(QString::number(i)));
        }
        QVERIFY(!QFile::exists(dir.filePath("frame-3.png")));

        QImageReader reader(path, "gif");
        QCOMPARE(reader.imageCount(), 3);
        QCOMPARE(reader.loopCount(), -1); // for ever
    }

    // apngdis takes every frame apart with its delay; each is exactly the
    // picture given, through the shared palette or, beyond 256 colours, RGB.
    void apngDecodesExactly_data()
    {
        QTest::addColumn<bool>("manyColours");
        QTest::newRow("one palette") << false;
        QTest::newRow("more colours than a palette holds") << true;
    }
    void apngDecodesExactly()
    {
        QFETCH(bool, manyColours);
        const QString apngdis = findTool({"apngdis"});
        if (apngdis.isEmpty())
            QSKIP("apngdis is not installed; skipping");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVector<AnimationFrame> frames = sampleFrames();
        if (!manyColours)
            frames[0].image = indexedFrame(100, 0);
        QString why;
        const QByteArray apng = apngAnimation(frames, 3, PngCompression::Default, &why);
        QVERIFY2(!apng.isEmpty(), qPrintable(why));
        const QString path = dir.filePath("out.png");
        QVERIFY(writeFile(path, apng));

        QVERIFY(!runTool(apngdis, {path, "frame"}).isNull());
        // apngdis numbers its files from 1 with as many digits as the count has.
        QCOMPARE(QDir(dir.path()).entryList({"frame*.png"}).size(), frames.size());
        for (int i = 0; i < frames.size(); ++i) {
            const QString name = dir.filePath(QStringLiteral("frame%1").arg(i + 1));
            const QImage decoded(name + ".png");
            QVERIFY2(samePicture(decoded, imageCopy(frames[i].image).scaled(48, 48)),
                     qPrintable(name));
            QFile delay(name + ".txt");
            QVERIFY(delay.open(QIODevice::ReadOnly));
            QCOMPARE(delay.readAll().trimmed(),
                     "delay=" + QByteArray::number(frames[i].delayMs) + "/1000");
        }
    }

    // Chromium plays APNG: its decoder finds every frame, exact, with its
    // duration, and the loop for ever.
    void apngPlaysInChromium()
    {
        const QString chromium = findTool({"chromium", "chromium-browser"});
        if (chromium.isEmpty())
            QSKIP("Chromium is not installed; skipping");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QVector<AnimationFrame> frames = sampleFrames();
        QString why;
        const QByteArray apng = apngAnimation(frames, 3, PngCompression::Default, &why);
        QVERIFY2(!apng.isEmpty(), qPrintable(why));

        QStringList expected{"frames 3 repeat Infinity"};
        for (int i = 0; i < frames.size(); ++i)
            expected.append(QStringLiteral("%1 48x48 %2ms %3")
                                .arg(i)
                                .arg(frames[i].delayMs)
                                .arg(pictureDigest(imageCopy(frames[i].image).scaled(48, 48))));
        QCOMPARE(chromiumDecodes(chromium, dir, apng), expected.join('\n'));
    }

    // Every chunk's CRC is right, and each frame's text stands before its frame
    // control chunk under its own keyword: Latin-1 as tEXt, anything else as
    // UTF-8 in iTXt; a frame without text has none.
    void apngTextChunks()
    {
        QVector<AnimationFrame> frames = sampleFrames();
        frames[0].image = indexedFrame(100, 0);
        QString why;
        const QByteArray apng = apngAnimation(frames, 1, PngCompression::Fast, &why);
        QStringList layout;
        for (const PngChunk &chunk : pngChunks(apng)) {
            QVERIFY2(chunk.crcRight, chunk.type.constData());
            if (chunk.type == "tEXt" || chunk.type == "iTXt")
                layout.append(QString::fromLatin1(chunk.type) + ' ' +
                              QString::fromUtf8(chunk.data).replace(QChar('\0'), '|'));
            else
                layout.append(QString::fromLatin1(chunk.type));
        }
        QCOMPARE(layout, (QStringList{"IHDR", "acTL", "PLTE", "tEXt Frame 1|frame one", "fcTL",
                                      "IDAT", QString::fromUtf8("iTXt Frame 2|||||zwei, Αθήνα"),
                                      "fcTL", "fdAT", "fcTL", "fdAT", "IEND"}));
    }

    // Neither writer writes anything for frames that cannot make an animation.
    void refusesUnfitFrames_data()
    {
        IndexedImage outOfTable = indexedFrame(4, 0);
        outOfTable.scanLine(3)[3] = 7;
        QTest::addColumn<QVector<AnimationFrame>>("frames");
        QTest::addColumn<int>("scale");
        QTest::newRow("no frames") << QVector<AnimationFrame>{} << 1;
        QTest::newRow("two sizes")
            << QVector<AnimationFrame>{{indexedFrame(4, 0), 500, {}},
                                       {indexedCopy(indexedPicture(4, 0).copy(0, 0, 8, 8)),
                                        500,
                                        {}}}
            << 1;
        QTest::newRow("a pixel beyond the colour table")
            << QVector<AnimationFrame>{{outOfTable, 500, {}}} << 1;
        QTest::newRow("a delay beyond 16 bits")
            << QVector<AnimationFrame>{{indexedFrame(4, 0), 70000, {}}} << 1;
        QTest::newRow("too large")
            << QVector<AnimationFrame>{{indexedFrame(4, 0), 500, {}}} << 5000;
    }
    void refusesUnfitFrames()
    {
        QFETCH(QVector<AnimationFrame>, frames);
        QFETCH(int, scale);
        QString gifWhy, apngWhy;
        QVERIFY(gifAnimation(frames, scale, &gifWhy).isEmpty());
        QVERIFY(!gifWhy.isEmpty());
        QVERIFY(apngAnimation(frames, scale, PngCompression::Default, &apngWhy).isEmpty());
        QVERIFY(!apngWhy.isEmpty());
    }

    // Written frame by frame, an animation reaches its sink as it is made, in
    // pieces of about 64 KiB, and is byte for byte the one made whole.
    void streamsFrameByFrame_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("GIF") << Format::Gif;
        QTest::newRow("APNG") << Format::Apng;
    }
    void streamsFrameByFrame()
    {
        QFETCH(Format, format);
        QVector<AnimationFrame> frames;
        for (int i = 0; i < 6; ++i)
            frames.append({noisyFrame(i), 100, QStringLiteral("frame %1").arg(i)});
        QByteArray streamed;
        QVector<qsizetype> pieces;
        const AnimationOutput::Sink sink = [&](const QByteArray &bytes) {
            streamed += bytes;
            pieces.append(bytes.size());
            return true;
        };
        QString why;
        QVector<qsizetype> piecesBefore; // pieces the sink had when each frame came
        QVERIFY(
            writeFrames(format, frames, sink, &why, [&] { piecesBefore.append(pieces.size()); }));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Every frame is 400 x 400 pixels of noise, over 64 KiB however it is
        // stored: each one has reached the sink before the next comes.
        for (int i = 1; i < piecesBefore.size(); ++i)
            QVERIFY2(piecesBefore[i] > piecesBefore[i - 1], qPrintable(QString::number(i)));
        for (int i = 0; i + 1 < pieces.size(); ++i)
            QVERIFY2(pieces[i] >= 64 * 1024, qPrintable(QString::number(pieces[i])));
        QString wholeWhy;
        const QByteArray whole = format == Format::Gif
                                     ? gifAnimation(frames, 2, &wholeWhy)
                                     : apngAnimation(frames, 2, PngCompression::Fast, &wholeWhy);
        QCOMPARE(streamed, whole);
    }

    // A sink that refuses bytes or throws stops the writer with a failure;
    // nothing is thrown through giflib or out of the writer, and nothing more
    // reaches the sink.
    void sinkFailureStopsTheWriter_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<int>("failure"); // 0: refuses, 1: throws bad_alloc, 2: throws else
        QTest::addColumn<QString>("reason");
        for (const Format format : {Format::Gif, Format::Apng}) {
            const char *name = format == Format::Gif ? "GIF" : "APNG";
            QTest::addRow("%s, refused", name) << format << 0 << QString();
            QTest::addRow("%s, std::bad_alloc", name) << format << 1 << "not enough memory";
            QTest::addRow("%s, another exception", name) << format << 2 << "the output failed";
        }
    }
    void sinkFailureStopsTheWriter()
    {
        QFETCH(Format, format);
        QFETCH(int, failure);
        QFETCH(QString, reason);
        QVector<AnimationFrame> frames;
        for (int i = 0; i < 4; ++i)
            frames.append({noisyFrame(i), 100, QString()});
        int calls = 0;
        const AnimationOutput::Sink sink = [&](const QByteArray &) {
            if (++calls < 2)
                return true;
            if (failure == 1)
                throw std::bad_alloc();
            if (failure == 2)
                throw std::runtime_error("the disk went away");
            return false;
        };
        QString why;
        QVERIFY(!writeFrames(format, frames, sink, &why));
        QCOMPARE(why, reason);
        QCOMPARE(calls, 2);
    }

    // An APNG's header announces its frame count and palette before the first
    // frame: frames that do not keep to them fail the animation instead of
    // making a file that says something else.
    void apngKeepsToItsHeader_data()
    {
        QTest::addColumn<int>("announced");
        QTest::addColumn<int>("given");
        QTest::addColumn<bool>("paletteOfFirstOnly");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fewer frames") << 3 << 2 << false << "2 frames came of the 3 announced";
        QTest::newRow("more frames") << 2 << 3 << false << "more frames came than the 2 announced";
        QTest::newRow("a colour outside the palette")
            << 2 << 2 << true << "frame 2 has a colour that is not in the palette";
    }
    void apngKeepsToItsHeader()
    {
        QFETCH(int, announced);
        QFETCH(int, given);
        QFETCH(bool, paletteOfFirstOnly);
        QFETCH(QString, reason);
        AnimationPalette palette;
        for (int i = 0; i < (paletteOfFirstOnly ? 1 : given); ++i)
            palette.add(indexedFrame(4, 10 * i));
        QByteArray out;
        AnimationOutput output([&out](const QByteArray &bytes) {
            out += bytes;
            return true;
        });
        ApngAnimationWriter writer(QSize(16, 16), 1, announced, palette.colours(),
                                   PngCompression::Fast, &output);
        for (int i = 0; i < given; ++i)
            writer.addFrame({indexedFrame(4, 10 * i), 100, QString()});
        QVERIFY(!writer.finish());
        QCOMPARE(writer.failure(), reason);
    }
};

QTEST_GUILESS_MAIN(TestAnimation)
#include "tst_animation.moc"
