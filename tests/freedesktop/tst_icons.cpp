// The icons: the desktop's PNGs are what tools/make-icon.py makes from the
// scalable icon, at every size of the theme, a diamond on a transparent square;
// the window icon stays the 32 x 32 RGB picture the same tool draws.

#include "processrun.h"
#include "testfiles.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString tool = QStringLiteral(ORVINDEL_SOURCE_DIR "/tools/make-icon.py");
const QString icons = QStringLiteral(ORVINDEL_SOURCE_DIR "/app/desktop/icons");

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void themeIconsAreMadeFromTheScalableOne();
    void themeIconsAreDiamondsOnNothing_data();
    void themeIconsAreDiamondsOnNothing();
    void windowIconIsTheToolsDrawing();
};

void TestIcons::themeIconsAreMadeFromTheScalableOne()
{
    if (QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty())
        QSKIP("rsvg-convert is not installed (Debian package librsvg2-bin)");
    QTemporaryDir made;
    QVERIFY(made.isValid());
    const Outcome run = runToEnd(QStringLiteral("python3"), {tool, "--theme", made.path()});
    QVERIFY2(run.exitCode == 0, run.err.constData());

    // The same set of sizes, each the same picture.
    const QStringList pngs = QDir(made.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
    QCOMPARE(pngs, QDir(icons).entryList({"*.png"}, QDir::Files, QDir::Name));
    QCOMPARE(pngs.size(), 8);
    for (const QString &png : pngs) {
        const QImage expected = QImage(made.filePath(png)).convertToFormat(QImage::Format_ARGB32);
        const QImage committed = QImage(icons + '/' + png).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!expected.isNull(), qPrintable(png));
        QVERIFY2(committed == expected,
                 qPrintable(png + " differs from what tools/make-icon.py --theme makes; run it"));
    }
}

void TestIcons::themeIconsAreDiamondsOnNothing_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

// Transparent corners, so that the diamond stands on whatever the desktop
// draws behind it, and the map itself opaque.
void TestIcons::themeIconsAreDiamondsOnNothing()
{
    QFETCH(int, size);
    const QImage icon = QImage(icons + QStringLiteral("/orvindel-%1.png").arg(size))
                            .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(size, size));
    const int last = size - 1;
    for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
        QCOMPARE(qAlpha(icon.pixel(corner)), 0);
    for (const QPoint inside : {QPoint(size / 2, size / 2), QPoint(size / 4, size / 2),
                                QPoint(size / 2, size / 4), QPoint(3 * size / 4, size / 2)})
        QCOMPARE(qAlpha(icon.pixel(inside)), 255);
}

void TestIcons::windowIconIsTheToolsDrawing()
{
    QTemporaryDir made;
    QVERIFY(made.isValid());
    const QString drawn = made.filePath(QStringLiteral("icon.png"));
    const Outcome run = runToEnd(QStringLiteral("python3"), {tool, drawn});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QByteArray committed = readFile(QStringLiteral(ORVINDEL_SOURCE_DIR "/app/icon.png"));
    QCOMPARE(readFile(drawn), committed);
    QCOMPARE(QImage::fromData(committed).size(), QSize(32, 32));
    QCOMPARE(committed.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(int(committed.at(24)), 8); // bits per channel
    QCOMPARE(int(committed.at(25)), 2); // RGB, no alpha
}

QTEST_GUILESS_MAIN(TestIcons)
#include "tst_icons.moc"
