// The work queue under load, as the batch, the gallery and the timelapse run
// on it: thousands of conflicting and missing inputs at many jobs. Each input
// is settled exactly once and reported in input order, and the run ends. The
// ThreadSanitizer build runs this same test on a program built with the
// sanitizer, which reports any data race on the queue.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString program = QStringLiteral(ORVINDEL_BINARY_DIR "/orvindel-render");

// The smallest scenario that draws: 211673 bytes, map size 1 at offset 210356.
QByteArray tinyScenario()
{
    QByteArray bytes(211673, '\0');
    bytes[210356] = 1;
    return bytes;
}

// Runs the program in the folder to its end, or kills it after four minutes.
struct Run
{
    bool ended = false;
    int exitCode = -1;
    QByteArray err;
};
Run runIn(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Run run;
    run.ended = process.waitForFinished(240000);
    if (!run.ended)
        process.kill();
    process.waitForFinished();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = process.readAllStandardError();
    return run;
}

bool writeScenarios(const QString &folder, int count)
{
    const QByteArray scenario = tinyScenario();
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/g%1.map").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size())
            return false;
    }
    return true;
}

} // namespace

class TestBatchStress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(program), qPrintable(program)); }

    void conflictingAndMissingInputs_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("-j 2") << 2;
        QTest::newRow("-j 64") << 64;
    }
    void conflictingAndMissingInputs()
    {
        QFETCH(int, jobs);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QByteArray scenario = tinyScenario();
        constexpr int good = 40;
        for (int i = 0; i < good; ++i) {
            QFile file(dir.filePath(QStringLiteral("g%1.map").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(scenario) == scenario.size());
        }
        // Good files, missing files given once, and one missing file given
        // again and again, whose copies all conflict with each other.
        QStringList inputs;
        for (int i = 0; i < 3000; ++i) {
            if (i % 75 == 0)
                inputs << QStringLiteral("g%1.map").arg(i / 75);
            else if (i % 2 == 0)
                inputs << QStringLiteral("again.map");
            else
                inputs << QStringLiteral("missing%1.map").arg(i);
        }
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(program,
                      QStringList{"-q", "-j", QString::number(jobs), "-o", "out"} + inputs);
        const bool ended = process.waitForFinished(240000);
        if (!ended)
            process.kill();
        QVERIFY2(ended, "the batch did not end");
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(!err.contains("ThreadSanitizer"), err.left(4000).constData());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);

        // One line per failed input, in input order, each with its own reason.
        QList<QByteArray> lines = err.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), inputs.size() - good);
        int line = 0;
        for (const QString &input : inputs) {
            if (input.startsWith('g'))
                continue;
            const QByteArray prefix = "orvindel-render: " + input.toUtf8() + ": ";
            QVERIFY2(lines[line].startsWith(prefix), lines[line].constData());
            const QByteArray reason = lines[line].mid(prefix.size());
            if (input == "again.map")
                QVERIFY2(reason.startsWith("its output out/again.map.png would also be written "
                                           "for again.map"),
                         reason.constData());
            else
                QCOMPARE(reason, QByteArray("the file cannot be opened: No such file or "
                                            "directory"));
            ++line;
        }
        QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(), good);
    }

    // A gallery of good and missing files at many jobs: every good file gets
    // its picture and thumbnail, every missing one its failure line, in order.
    void galleryOfGoodAndMissingFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        constexpr int good = 60;
        QVERIFY(writeScenarios(dir.path(), good));
        QStringList inputs;
        for (int i = 0; i < 600; ++i)
            inputs << (i % 10 == 0 ? QStringLiteral("g%1.map").arg(i / 10)
                                   : QStringLiteral("missing%1.map").arg(i));
        const Run run = runIn(dir.path(), QStringList{"-j", "16", "--gallery", "out"} + inputs);
        QVERIFY2(run.ended, "the gallery did not end");
        QVERIFY2(!run.err.contains("ThreadSanitizer"), run.err.left(4000).constData());
        QCOMPARE(run.exitCode, 1);
        QList<QByteArray> lines = run.err.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), inputs.size() - good + 1);
        int line = 0;
        for (const QString &input : inputs)
            if (input.startsWith(QLatin1String("missing")))
                QVERIFY2(lines[line++].startsWith("orvindel-render: " + input.toUtf8() + ": "),
                         lines[line - 1].constData());
        QVERIFY2(lines.last().endsWith("600 files, 60 drawn, 0 unchanged, 540 failed"),
                 lines.last().constData());
        QCOMPARE(QDir(dir.filePath("out/images")).entryList(QDir::Files).size(), good);
        QCOMPARE(QDir(dir.filePath("out/thumbnails")).entryList(QDir::Files).size(), good);
    }

    // A timelapse of hundreds of saves and scenarios at many jobs: the four
    // pictures of the demo city become its frames, and every scenario is left
    // out in the order given.
    void timelapseOfManySaves()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeScenarios(dir.path(), 100));
        QStringList inputs;
        for (int i = 0; i < 400; ++i) {
            const QString save = QStringLiteral("s%1.sav").arg(i);
            QVERIFY(QFile::copy(
                QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/growing-city-%1.sav").arg(1 + i % 4),
                dir.filePath(save)));
            inputs << save;
            if (i % 4 == 0)
                inputs << QStringLiteral("g%1.map").arg(i / 4);
        }
        const Run run =
            runIn(dir.path(), QStringList{"-j", "16", "--timelapse", "city.gif"} + inputs);
        QVERIFY2(run.ended, "the timelapse did not end");
        QVERIFY2(!run.err.contains("ThreadSanitizer"), run.err.left(4000).constData());
        QCOMPARE(run.exitCode, 0);
        QList<QByteArray> lines = run.err.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.takeLast(), QByteArray("orvindel-render: wrote city.gif: 4 frames of demo, "
                                              "March 50 BC to March 44 BC"));
        QCOMPARE(lines.size(), 100);
        for (int i = 0; i < 100; ++i)
            QVERIFY2(lines[i].startsWith(QStringLiteral("orvindel-render: g%1.map: left out: a "
                                                        "scenario")
                                             .arg(i)
                                             .toUtf8()),
                     lines[i].constData());
        QFile animation(dir.filePath("city.gif"));
        QVERIFY(animation.open(QIODevice::ReadOnly));
        QCOMPARE(animation.read(6), QByteArray("GIF89a"));
    }
};

QTEST_GUILESS_MAIN(TestBatchStress)
#include "tst_batchstress.moc"
