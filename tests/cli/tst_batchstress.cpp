// The batch under load: thousands of conflicting and missing inputs at many
// jobs. Each input is settled exactly once and reported in input order, and
// the run ends. The ThreadSanitizer build runs this same test on a program
// built with the sanitizer, which reports any data race in the batch.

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
};

QTEST_GUILESS_MAIN(TestBatchStress)
#include "tst_batchstress.moc"
