// The animation writers, read back by decoders that are not ours: ImageMagick
// for GIF (and Qt's own GIF reader for the loop).

#include "cli/gifanimation.h"

#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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
            {indexedFrame(3, 40), 500, QString::fromUtf8("zwei, Köln")},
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
                 QString::fromUtf8("50|frame one|48x48\n50|zwei, Köln|48x48\n100||48x48\n"));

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

    void gifRefusesUnfitFrames_data()
    {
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
        QTest::newRow("too large")
            << QVector<AnimationFrame>{{indexedFrame(4, 0), 500, {}}} << 5000;
    }
    void gifRefusesUnfitFrames()
    {
        QFETCH(QVector<AnimationFrame>, frames);
        QFETCH(int, scale);
        QString why;
        QVERIFY(gifAnimation(frames, scale, &why).isEmpty());
        QVERIFY(!why.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAnimation)
#include "tst_animation.moc"
