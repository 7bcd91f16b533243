// The animation writers, read back by decoders that are not ours: ImageMagick
// for GIF (and Qt's own GIF reader for the loop), apngdis and Chromium for APNG.

#include "cli/apnganimation.h"
#include "cli/gifanimation.h"
#include "pngchunks.h"

#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// A frame of 16 x 16 pixels whose colour table has `colours` entries, each a
// different colour derived from seed; pixel (x, y) takes entry (x + y * 16) % colours.
QImage indexedFrame(int colours, int seed)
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

QVector<AnimationFrame> sampleFrames()
{
    return {{indexedFrame(256, 0), 500, QStringLiteral("frame one")},
            {indexedFrame(3, 40), 500, QString::fromUtf8("zwei, Αθήνα")},
            {indexedFrame(2, 90), 1000, QString()}};
}

// The first of the programs that is installed, or empty.
QString findTool(const QStringList &names)
{
    for (const QString &name : names) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

// Runs a program to its end; its standard output, or a null array on failure.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        qWarning() << program << arguments << process.readAllStandardError();
        return QByteArray();
    }
    QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Both images show the same colour at every pixel (whatever colour space a
// decoder tags its image with).
bool samePicture(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// FNV-1a over the red, green and blue bytes of every pixel, row by row: what
// the browser page below reports for each frame it decodes.
QString pictureDigest(const QImage &image)
{
    quint32 hash = 0x811c9dc5u;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = image.pixel(x, y);
            for (const int byte : {qRed(colour), qGreen(colour), qBlue(colour)})
                hash = (hash ^ quint32(byte)) * 0x01000193u;
        }
    return QString::number(hash, 16);
}

// A page that decodes the animation with the browser's own image decoder
// (WebCodecs' ImageDecoder, frame by frame, no timing involved) and writes what
// it found into the page: "frames N repeat R", then for every frame
// "INDEX WIDTHxHEIGHT DURATIONms DIGEST".
QByteArray decoderPage(const QByteArray &animation)
{
    return R"(<!DOCTYPE html><html><body><pre id="out">pending</pre><script>
const bytes = Uint8Array.from(atob(")" +
           animation.toBase64() + R"("), c => c.charCodeAt(0));
function digest(data) {
  let h = 0x811c9dc5;
  for (let i = 0; i < data.length; i += 4)
    for (let k = 0; k < 3; ++k) { h ^= data[i + k]; h = Math.imul(h, 0x01000193) >>> 0; }
  return h.toString(16);
}
(async () => {
  const out = [];
  try {
    const decoder = new ImageDecoder({data: bytes, type: 'image/png'});
    await decoder.tracks.ready;
    await decoder.completed;
    const track = decoder.tracks.selectedTrack;
    out.push('frames ' + track.frameCount + ' repeat ' + track.repetitionCount);
    for (let i = 0; i < track.frameCount; ++i) {
      const {image} = await decoder.decode({frameIndex: i});
      const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
      out.push(i + ' ' + canvas.width + 'x' + canvas.height + ' ' + image.duration / 1000 +
               'ms ' + digest(data));
      image.close();
    }
  } catch (e) {
    out.push('error ' + e);
  }
  document.getElementById('out').textContent = out.join('\n');
})();
</script></body></html>
)";
}

// Chromium, headless, on the page: the text the page wrote, or empty.
QString chromiumDecodes(const QString &chromium, const QTemporaryDir &dir,
                        const QByteArray &animation)
{
    const QString page = dir.filePath("decode.html");
    if (!writeFile(page, decoderPage(animation)))
        return QString();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.path()); // the browser's caches stay in the folder
    process.setProcessEnvironment(environment);
    process.start(chromium,
                  {"--headless", "--no-sandbox", "--disable-gpu",
                   "--user-data-dir=" + dir.filePath("profile"), "--virtual-time-budget=20000",
                   "--dump-dom", QUrl::fromLocalFile(page).toString()});
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    const QString dom = QString::fromUtf8(process.readAllStandardOutput());
    const qsizetype start = dom.indexOf("<pre id=\"out\">");
    const qsizetype end = dom.indexOf("</pre>", start);
    if (start < 0 || end < 0)
        return dom;
    return dom.mid(start + 14, end - start - 14);
}

} // namespace

Q_DECLARE_METATYPE(QVector<AnimationFrame>)

class TestAnimation : public QObject
{
    Q_OBJECT

private slots:
    // ImageMagick reads every frame with its delay and comment, each frame
    // exactly the picture given at its scale, whatever the size of its table.
    void gifDecodesExactly()
    {
        const QString identify = findTool({"identify-im6.q16", "identify"});
        const QString convert = findTool({"convert-im6.q16", "convert"});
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
            const QImage expected = frames[i].image.scaled(48, 48);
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
            QVERIFY2(samePicture(decoded, frames[i].image.scaled(48, 48)), qPrintable(name));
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
                                .arg(pictureDigest(frames[i].image.scaled(48, 48))));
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
        QImage outOfTable = indexedFrame(4, 0);
        outOfTable.scanLine(3)[3] = 7; // setPixel would refuse it
        QTest::addColumn<QVector<AnimationFrame>>("frames");
        QTest::addColumn<int>("scale");
        QTest::newRow("no frames") << QVector<AnimationFrame>{} << 1;
        QTest::newRow("two sizes")
            << QVector<AnimationFrame>{{indexedFrame(4, 0), 500, {}},
                                       {indexedFrame(4, 0).copy(0, 0, 8, 8), 500, {}}}
            << 1;
        QTest::newRow("not indexed")
            << QVector<AnimationFrame>{{indexedFrame(4, 0).convertToFormat(QImage::Format_RGB32),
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
};

QTEST_GUILESS_MAIN(TestAnimation)
#include "tst_animation.moc"
