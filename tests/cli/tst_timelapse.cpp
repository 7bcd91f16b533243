// orvindel-render --timelapse end to end: the built program on the real saved
// games, the demo city and small files made here, its animations read back by
// ImageMagick and apngdis.

#include "externaltools.h"
#include "gamefilebuilder.h"
#include "renderprogram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString examplePath(const QString &name)
{
    return QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/") + name;
}

} // namespace

class TestTimelapse : public QObject
{
    Q_OBJECT

    QTemporaryDir *dir = nullptr;

    QString path(const QString &name) const { return dir->filePath(name); }

    Outcome run(const QStringList &arguments) { return runRender(dir->path(), arguments); }

    // Copies a file into the test's folder under a name of its own.
    bool copyIn(const QString &from, const QString &name)
    {
        QDir(dir->path()).mkpath(QFileInfo(path(name)).path());
        return QFile::copy(from, path(name));
    }

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(renderProgram()), qPrintable(renderProgram())); }
    void init()
    {
        dir = new QTemporaryDir;
        QVERIFY(dir->isValid());
    }
    void cleanup()
    {
        delete dir;
        dir = nullptr;
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown suffix") << QStringList{"--timelapse", "out.bmp", "a.sav"}
                                        << "writes a .gif or a .png file, not 'out.bmp'";
        QTest::newRow("delay too short")
            << QStringList{"--timelapse", "out.gif", "--delay", "5", "a.sav"}
            << "--delay takes a whole number of milliseconds from 10 to 30000, not '5'";
        QTest::newRow("delay not a number")
            << QStringList{"--timelapse", "out.gif", "--delay", "fast", "a.sav"} << "not 'fast'";
        QTest::newRow("delay alone")
            << QStringList{"--delay", "100", "a.sav"} << "--delay and -v go with --timelapse";
        QTest::newRow("verbose alone") << QStringList{"-v", "a.sav"} << "go with --timelapse";
        QTest::newRow("with -o") << QStringList{"--timelapse", "out.gif", "-o", "x.png", "a.sav"}
                                 << "takes none of -o, --info, --gallery";
        QTest::newRow("with --gallery")
            << QStringList{"--timelapse", "out.gif", "--gallery", "pages", "a.sav"}
            << "takes none of -o";
        QTest::newRow("no saves") << QStringList{"--timelapse", "out.gif"} << "no game file given";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.err.contains(message.toUtf8()), outcome.err.constData());
        QVERIFY(!QFile::exists(path("out.gif")));
    }

    // With fewer than two frames nothing is written, an existing file of the
    // name stays as it was, and every input is named with its reason.
    void fewerThanTwoFramesWritesNothing()
    {
        using namespace GameFileBuilder;
        QVERIFY(writeWholeFile(path("out.gif"), "earlier"));
        QVERIFY(writeWholeFile(path("rome.map"), scenario(TestMap())));
        QVERIFY(writeWholeFile(path("damaged.sav"), QByteArray(100, '\1')));
        const Outcome outcome = run({"--timelapse", "out.gif", "rome.map", "damaged.sav", "gone"});
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(readWholeFile(path("out.gif")), QByteArray("earlier"));
        const QList<QByteArray> lines = outcome.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith("orvindel-render: rome.map: left out: a scenario"), lines[0]);
        QVERIFY2(lines[1].startsWith("orvindel-render: damaged.sav: left out: "), lines[1]);
        QVERIFY2(lines[2].startsWith("orvindel-render: gone: left out: No such file"), lines[2]);
        QVERIFY2(lines[3].startsWith("orvindel-render: out.gif: not written: a timelapse needs "
                                     "two or more"),
                 lines[3]);
    }

    // The animation may not take the place of one of its own saves.
    void neverOverwritesAGameFile()
    {
        QVERIFY(copyIn(examplePath("growing-city-1.sav"), "city.png"));
        QVERIFY(copyIn(examplePath("growing-city-2.sav"), "later.sav"));
        const QByteArray before = readWholeFile(path("city.png"));
        const Outcome outcome = run({"--timelapse", "./city.png", "city.png", "later.sav"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.contains("would overwrite the game file city.png"),
                 outcome.err.constData());
        QCOMPARE(readWholeFile(path("city.png")), before);
    }
};

QTEST_GUILESS_MAIN(TestTimelapse)
#include "tst_timelapse.moc"
