#include "cli/outputplan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestOutputPlan : public QObject
{
    Q_OBJECT

private slots:
    void pngNames_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("scenario") << "rome.map"
                                  << ""
                                  << "rome.png";
        QTest::newRow("saved game in a folder") << "games/rome.sav"
                                                << ""
                                                << "games/rome.png";
        QTest::newRow("only the last suffix") << "rome.old.sav"
                                              << ""
                                              << "rome.old.png";
        QTest::newRow("dot in a folder name") << "old.maps/rome"
                                              << ""
                                              << "old.maps/rome.png";
        QTest::newRow("hidden file") << "games/.sav"
                                     << ""
                                     << "games/.sav.png";
        QTest::newRow("upper case suffix") << "ROME.MAP"
                                           << ""
                                           << "ROME.png";
        QTest::newRow("into a folder") << "games/rome.sav"
                                       << "out"
                                       << "out/rome.png";
        QTest::newRow("into a folder with slash") << "/a/b/rome.map"
                                                  << "out/"
                                                  << "out/rome.png";
    }
    void pngNames()
    {
        QFETCH(QString, input);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(pngNameFor(input, folder), expected);
    }

    // Outputs of one run never coincide: the later input fails with a reason and
    // no path, and no output may be one of the inputs.
    void conflicts_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("paths");     // "" where there is a conflict
        QTest::addColumn<QStringList>("conflicts"); // a word of the reason, "" for none
        QTest::newRow("distinct names") << QStringList{"a.map", "b.sav"} << ""
                                        << QStringList{"a.png", "b.png"} << QStringList{"", ""};
        QTest::newRow("scenario and saved game of one name")
            << QStringList{"rome.map", "rome.sav"} << "" << QStringList{"rome.png", ""}
            << QStringList{"", "already written for rome.map"};
        QTest::newRow("one file named twice")
            << QStringList{"rome.map", "./rome.map"} << "" << QStringList{"rome.png", ""}
            << QStringList{"", "already written"};
        QTest::newRow("same name from two folders into one")
            << QStringList{"one/rome.map", "two/rome.map", "three/rome.sav"} << "@out"
            << QStringList{"@out/rome.png", "", ""}
            << QStringList{"", "already written for one/rome.map",
                           "already written for one/rome.map"};
        QTest::newRow("output is the input")
            << QStringList{"rome.png"} << "" << QStringList{""}
            << QStringList{"would replace the input file rome.png"};
        QTest::newRow("output is another input")
            << QStringList{"rome.map", "rome.png"} << "" << QStringList{"", ""}
            << QStringList{"would replace the input file rome.png",
                           "would replace the input file rome.png"};
        QTest::newRow("-o names the input")
            << QStringList{"rome.map"} << "@rome.map" << QStringList{""}
            << QStringList{"would replace the input file"};
        QTest::newRow("one file, -o a file")
            << QStringList{"rome.map"} << "@x.png" << QStringList{"@x.png"} << QStringList{""};
    }
    void conflicts()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, output);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, conflicts);
        // Relative names are resolved in a folder of the test's own.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        for (const char *folder : {"one", "two", "three"})
            QDir().mkdir(folder);
        for (const QString &input : inputs) {
            QFile file(input);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        output.replace("@", "");
        const QVector<PlannedOutput> plan = planOutputs(inputs, output, inputs.size() > 1);
        QDir::setCurrent(previous);

        QCOMPARE(plan.size(), inputs.size());
        for (int i = 0; i < plan.size(); ++i) {
            QCOMPARE(plan[i].path, QString(paths[i]).replace("@", ""));
            if (conflicts[i].isEmpty())
                QVERIFY2(plan[i].conflict.isEmpty(), qPrintable(plan[i].conflict));
            else
                QVERIFY2(plan[i].conflict.contains(conflicts[i]), qPrintable(plan[i].conflict));
        }
    }

    // One file with -o naming an existing folder: the image goes into it.
    void singleFileIntoAnExistingFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("out");
        QVERIFY(QDir().mkdir(folder));
        const QVector<PlannedOutput> plan = planOutputs({"games/rome.sav"}, folder, false);
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].path, folder + "/rome.png");
    }
};

QTEST_GUILESS_MAIN(TestOutputPlan)
#include "tst_outputplan.moc"
