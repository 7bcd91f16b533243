// The commands that read many files, under a limit on the address space
// (ulimit -v) and at a fixed number of jobs, so that the outcome does not hang
// on the machine's cores: each finishes with every file written, where threads
// that cannot get a stack and allocations that fail are what the limit brings.

#include "renderprogram.h"
#include "testfiles.h"
#include "testfolder.h"

#include <QDir>
#include <QTest>

#include <unistd.h>

class TestMemoryLimit : public QObject
{
    Q_OBJECT

    TestFolder dir;

    QString path(const QString &name) const { return dir.filePath(name); }

    // The four saves of the demo city, each under 50 names of its own (hard
    // links), in the folder "saves".
    bool linkSaves()
    {
        if (!QDir(dir.path()).mkdir("saves"))
            return false;
        for (int k = 1; k <= 4; ++k)
            for (int i = 0; i < 50; ++i) {
                const QByteArray from =
                    QFile::encodeName(examplePath(QStringLiteral("growing-city-%1.sav").arg(k)));
                const QByteArray to =
                    QFile::encodeName(path(QStringLiteral("saves/c%1-%2.sav").arg(k).arg(i)));
                if (::link(from.constData(), to.constData()) != 0 &&
                    !QFile::copy(QFile::decodeName(from), QFile::decodeName(to)))
                    return false;
            }
        return true;
    }

    // Runs the program under the limit in KiB, through sh.
    Outcome runLimited(int limitKiB, const QString &arguments)
    {
        return runToEnd("sh",
                        {"-c",
                         "ulimit -v " + QString::number(limitKiB) + " && exec \"$0\" " + arguments,
                         renderProgram()},
                        dir.path(), QProcessEnvironment::systemEnvironment(), QByteArray(), 60000);
    }

private slots:
    void init()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer cannot run under a memory limit");
#endif
        QVERIFY(dir.make());
        QVERIFY(linkSaves());
    }
    void cleanup()
    {
        dir.remove();
    }

    // 200 saves drawn into a gallery at 15 jobs: every picture and thumbnail
    // is written, however few threads the limit leaves room for.
    void galleryFinishes_data()
    {
        QTest::addColumn<int>("limitKiB");
        QTest::newRow("150 MB") << 150000;
        QTest::newRow("300 MB") << 300000;
        QTest::newRow("500 MB") << 500000;
        QTest::newRow("700 MB") << 700000;
    }
    void galleryFinishes()
    {
        QFETCH(int, limitKiB);
        const Outcome outcome = runLimited(limitKiB, "-j 15 --gallery out saves");
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        QVERIFY2(outcome.err.endsWith("200 files, 200 drawn, 0 unchanged, 0 failed\n"),
                 outcome.err.constData());
        QCOMPARE(QDir(path("out/images")).entryList({"*.png"}, QDir::Files).size(), 200);
        QCOMPARE(QDir(path("out/thumbnails")).entryList({"*.png"}, QDir::Files).size(), 200);
    }

    // The timelapse of the same 200 saves at 15 jobs: read whole, the four
    // pictures of the city become the four frames.
    void timelapseFinishes_data()
    {
        QTest::addColumn<int>("limitKiB");
        QTest::newRow("100 MB") << 100000;
        QTest::newRow("150 MB") << 150000;
        QTest::newRow("200 MB") << 200000;
    }
    void timelapseFinishes()
    {
        QFETCH(int, limitKiB);
        const Outcome outcome = runLimited(limitKiB, "-j 15 -v --timelapse city.gif saves");
        QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
        for (int k = 1; k <= 4; ++k)
            QVERIFY2(outcome.err.contains(QStringLiteral("frame %1 of 4: ").arg(k).toUtf8()),
                     outcome.err.constData());
        QVERIFY2(!outcome.err.contains("memory"), outcome.err.constData());
        QCOMPARE(readFile(path("city.gif")).left(6), QByteArray("GIF89a"));
    }
};

QTEST_GUILESS_MAIN(TestMemoryLimit)
#include "tst_memorylimit.moc"
