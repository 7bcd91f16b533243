// The PNG files of orvindel-render on the players' real files, at every
// compression level: read back by Qt and by a reader of our own that uses only
// Python's zlib, checked by pngcheck, and measured against the files of Qt's
// own PNG writer and of optipng.

#include "files/pngfile.h"
#include "processrun.h"
#include "qt/imageview.h"
#include "realdata.h"
#include "render/pngencoder.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString program = QStringLiteral(ORVINDEL_BINARY_DIR "/orvindel-render");
const QString indexReader = QStringLiteral(ORVINDEL_SOURCE_DIR "/tests/support/pngindices.py");

QStringList realGameFiles()
{
    return realFiles(QStringLiteral("*.map")) + realFiles(QStringLiteral("*.sav"));
}

// The expected minimap of a real file, as Qt reads it.
QImage expectedMinimap(const QString &name)
{
    return QImage(realDataDir() + QStringLiteral("/expected/") + name + QStringLiteral(".png"));
}

// Where orvindel-render puts the image of a file in an output folder.
QString outputName(const QString &name)
{
    return name.left(name.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".png");
}

// The first difference in size, colour table or pixel indices, or nothing.
QString indexedDifference(const QImage &written, const QImage &expected)
{
    if (written.format() != QImage::Format_Indexed8)
        return QStringLiteral("format %1, not indexed").arg(written.format());
    if (written.size() != expected.size())
        return QStringLiteral("size %1 x %2").arg(written.width()).arg(written.height());
    if (written.colorTable() != expected.colorTable())
        return QStringLiteral("colour table differs");
    for (int y = 0; y < expected.height(); ++y)
        if (memcmp(written.constScanLine(y), expected.constScanLine(y), size_t(expected.width())))
            return QStringLiteral("row %1 differs").arg(y);
    return QString();
}

// What Qt's own PNG writer makes of the image.
QByteArray qtPng(const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return buffer.data();
}

QString writeTemporary(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

} // namespace

class TestPngOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(program), qPrintable(program)); }

    // Every real file, written at the level, is its expected minimap: the
    // same size, palette and index in every pixel, whoever reads it. The sizes
    // keep their promises against Qt's writer: default (libdeflate's quickest
    // level, 6.5% larger over the real files) at most 7% larger, best smaller.
    void realFilesAtEveryLevel_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<double>("largestSizeRatio"); // against Qt's writer, over all files
        QTest::newRow("fast") << "fast" << 0.0;
        QTest::newRow("default") << "default" << 1.07;
        QTest::newRow("best") << "best" << 1.0;
    }
    void realFilesAtEveryLevel()
    {
        if (!haveRealData())
            QSKIP(realDataMissing());
        QFETCH(QString, level);
        QFETCH(double, largestSizeRatio);
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        const QString pngcheck = QStandardPaths::findExecutable(QStringLiteral("pngcheck"));
        if (python.isEmpty() || pngcheck.isEmpty())
            QSKIP("python3 or pngcheck is not installed; skipping");

        QTemporaryDir out;
        QVERIFY(out.isValid());
        QStringList arguments{"-q", "-j", "4", "--png-compression", level, "-o", out.path()};
        for (const QString &name : realGameFiles())
            arguments << realDataDir() + QLatin1Char('/') + name;
        const Outcome rendered = runToEnd(program, arguments);
        QVERIFY2(rendered.exitCode == 0, rendered.err.constData());

        QStringList written;
        qint64 ourBytes = 0;
        qint64 qtBytes = 0;
        for (const QString &name : realGameFiles()) {
            const QImage expected = expectedMinimap(name);
            QVERIFY2(!expected.isNull(), qPrintable(name));
            const QString path = out.filePath(outputName(name));
            written << path;
            ourBytes += QFileInfo(path).size();
            qtBytes += qtPng(expected).size();

            const QString byQt = indexedDifference(QImage(path), expected);
            QVERIFY2(byQt.isEmpty(), qPrintable(name + QStringLiteral(" read by Qt: ") + byQt));

            const Outcome read = runToEnd(python, {indexReader, path});
            QVERIFY2(read.exitCode == 0, qPrintable(name + QLatin1Char(' ') + read.err));
            const QJsonObject decoded = QJsonDocument::fromJson(read.out).object();
            QCOMPARE(decoded.value("width").toInt(), expected.width());
            QCOMPARE(decoded.value("height").toInt(), expected.height());
            QVERIFY(decoded.value("transparency").isNull());
            QStringList palette;
            for (const QRgb colour : expected.colorTable())
                palette << QString::number(colour & 0xffffffu, 16).rightJustified(6, '0');
            QCOMPARE(decoded.value("palette").toVariant().toStringList(), palette);
            QByteArray indices;
            for (int y = 0; y < expected.height(); ++y)
                indices += QByteArray(reinterpret_cast<const char *>(expected.constScanLine(y)),
                                      expected.width());
            QVERIFY2(decoded.value("indices").toString().toLatin1() == indices.toHex(),
                     qPrintable(name + QStringLiteral(": the indices differ")));
        }
        const Outcome checked = runToEnd(pngcheck, QStringList{"-q"} + written);
        QVERIFY2(checked.exitCode == 0, checked.out.constData());

        const double ratio = double(ourBytes) / double(qtBytes);
        qInfo("%s: %lld bytes, %.3f of Qt's writer", qPrintable(level), ourBytes, ratio);
        if (largestSizeRatio > 0)
            QVERIFY2(ratio <= largestSizeRatio, qPrintable(QString::number(ratio)));
    }

    // The default level is chosen as the quickest whose files, over the real
    // ones, are at most 2% larger than those of level 6, zlib's usual level.
    void defaultWithinTwoPerCentOfLevelSix()
    {
        if (!haveRealData())
            QSKIP(realDataMissing());
        qint64 defaultBytes = 0;
        qint64 levelSixBytes = 0;
        for (const QString &name : realGameFiles()) {
            const QImage expected = expectedMinimap(name);
            QVERIFY2(!expected.isNull(), qPrintable(name));
            QByteArray byDefault, levelSix;
            QVERIFY(encodePng(indexedCopy(expected), PngCompression::Default, &byDefault));
            QVERIFY(encodePngAtLevel(indexedCopy(expected), 6, &levelSix));
            defaultBytes += byDefault.size();
            levelSixBytes += levelSix.size();
        }
        const double ratio = double(defaultBytes) / double(levelSixBytes);
        qInfo("default: %lld bytes, level 6: %lld, %.4f", defaultBytes, levelSixBytes, ratio);
        QVERIFY2(ratio <= 1.02, qPrintable(QString::number(ratio)));
    }

    // best is smaller than optipng -o2 makes of the same image, file by file.
    void bestBeatsOptipng_data()
    {
        QTest::addColumn<QString>("name");
        if (!haveRealData())
            return;
        for (const QString &name : realGameFiles())
            QTest::newRow(qPrintable(name)) << name;
    }
    void bestBeatsOptipng()
    {
        if (!haveRealData())
            QSKIP(realDataMissing());
        const QString optipng = QStandardPaths::findExecutable(QStringLiteral("optipng"));
        if (optipng.isEmpty())
            QSKIP("optipng is not installed; skipping");
        QFETCH(QString, name);
        const QImage expected = expectedMinimap(name);
        QByteArray best;
        QVERIFY(encodePng(indexedCopy(expected), PngCompression::Best, &best));

        QTemporaryDir dir;
        const QString input = writeTemporary(dir, QStringLiteral("qt.png"), qtPng(expected));
        QVERIFY(!input.isEmpty());
        const QString optimised = dir.filePath(QStringLiteral("optipng.png"));
        const Outcome run =
            runToEnd(optipng, {"-quiet", "-o2", "-force", "-out", optimised, input});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY2(best.size() < QFileInfo(optimised).size(),
                 qPrintable(QStringLiteral("best %1 bytes, optipng -o2 %2")
                                .arg(best.size())
                                .arg(QFileInfo(optimised).size())));
    }
};

QTEST_GUILESS_MAIN(TestPngOutput)
#include "tst_pngoutput.moc"
