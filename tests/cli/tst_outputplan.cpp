/*
 * Tests how output names are planned for PNG images made from map and saved game files. The
 * table-driven tests check first the plain mapping from one input name to one PNG name, then whole
 * plans for lists of inputs, where clashes, overwritten inputs and missing folders must be
 * reported per input. The remaining tests compare a plan made on one thread with one made on four,
 * and place a single file in an existing folder. Where files must exist, a test creates them in a
 * temporary directory; those that use relative names make it the current directory and must plan
 * before switching back.
 */
#include "cli/outputplan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Rows are written as QString for readability, while the planner takes file names as bytes, so
// each entry is encoded as UTF-8. Order is kept, because results are matched to inputs by index.
QList<QByteArray> bytesOf(const QStringList &list)
{
    QList<QByteArray> bytes;
    for (const QString &text : list)
        bytes.append(text.toUtf8());
    return bytes;
}

} // namespace

// Qt Test runs each private slot as a test and, where a slot of the same name ending in _data
// exists, runs the test once for every row that slot adds.
class TestOutputPlan : public QObject
{
    Q_OBJECT

private slots:
    void pngNames_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("folder");
        // When true, the input's suffix stays and .png is added after it: games/rome.sav gives
        // games/rome.sav.png instead of games/rome.png.
        QTest::addColumn<bool>("wholeName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("scenario") << "rome.map"
                                  << "" << false << "rome.png";
        QTest::newRow("saved game in a folder") << "games/rome.sav"
                                                << "" << false << "games/rome.png";
        QTest::newRow("only the last suffix") << "rome.old.sav"
                                              << "" << false << "rome.old.png";
        // A dot counts as the start of a suffix only in the last path component. Cutting at the
        // last dot of the whole path would turn old.maps/rome into old.png.
        QTest::newRow("dot in a folder name") << "old.maps/rome"
                                              << "" << false << "old.maps/rome.png";
        // The leading dot of a hidden file does not start a suffix, so .sav is the entire base
        // name and nothing is cut off.
        QTest::newRow("hidden file") << "games/.sav"
                                     << "" << false << "games/.sav.png";
        QTest::newRow("upper case suffix") << "ROME.MAP"
                                           << "" << false << "ROME.png";
        QTest::newRow("into a folder") << "games/rome.sav"
                                       << "out" << false << "out/rome.png";
        // The folder replaces the input's own directory, and a slash already at its end must not
        // be doubled.
        QTest::newRow("into a folder with slash") << "/a/b/rome.map"
                                                  << "out/" << false << "out/rome.png";
        QTest::newRow("whole name") << "games/rome.sav"
                                    << "" << true << "games/rome.sav.png";
        QTest::newRow("whole name into a folder") << "games/rome.sav"
                                                  << "out" << true << "out/rome.sav.png";
    }
    void pngNames()
    {
        QFETCH(QString, input);
        QFETCH(QString, folder);
        QFETCH(bool, wholeName);
        QFETCH(QString, expected);
        QCOMPARE(pngNameFor(input.toUtf8(), folder.toUtf8(), wholeName), expected.toUtf8());
    }

    // Outputs of one run never coincide, and whether an input gets its plain
    // name does not depend on the order of the inputs or on which of them fail.
    void conflicts_data()
    {
        QTest::addColumn<QStringList>("inputs");
        // An @ in this column or in paths is removed by conflicts() before use, so "@out" stands
        // for the relative folder out. Empty means that images go next to their inputs.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("paths");     // "" where there is a conflict
        QTest::addColumn<QStringList>("conflicts"); // the end of the reason, "" for none
        QTest::newRow("distinct names") << QStringList{"a.map", "b.sav"} << ""
                                        << QStringList{"a.png", "b.png"} << QStringList{"", ""};
        QTest::newRow("scenario and saved game of one name")
            << QStringList{"rome.map", "rome.sav", "paris.map"} << ""
            << QStringList{"rome.map.png", "rome.sav.png", "paris.png"} << QStringList{"", "", ""};
        QTest::newRow("the same, the other way round")
            << QStringList{"rome.sav", "rome.map"} << ""
            << QStringList{"rome.sav.png", "rome.map.png"} << QStringList{"", ""};
        // The first two inputs both want city.png and so fall back to whole names. That makes
        // city.map.png taken, which is also the plain name of city.map.sav, so the third input has
        // to use its whole name too.
        QTest::newRow("a whole name meets a plain one")
            << QStringList{"city.map", "city.sav", "city.map.sav"} << ""
            << QStringList{"city.map.png", "city.sav.png", "city.map.sav.png"}
            << QStringList{"", "", ""};
        QTest::newRow("same name in two folders, next to each")
            << QStringList{"one/rome.map", "two/rome.map"} << ""
            << QStringList{"one/rome.png", "two/rome.png"} << QStringList{"", ""};
        // All three want out/rome.png, so all take whole names. The two rome.map files still
        // coincide at out/rome.map.png and both get a conflict, while rome.sav becomes
        // out/rome.sav.png and goes through.
        QTest::newRow("same name from two folders into one")
            << QStringList{"one/rome.map", "two/rome.map", "three/rome.sav"} << "@out"
            << QStringList{"", "", "@out/rome.sav.png"}
            << QStringList{"would also be written for two/rome.map",
                           "would also be written for one/rome.map", ""};
        // The two outputs differ as text but are the same file, so comparing the spelled paths is
        // not enough to find this clash.
        QTest::newRow("one file named twice")
            << QStringList{"rome.map", "./rome.map"} << "" << QStringList{"", ""}
            << QStringList{"its output rome.map.png would also be written for ./rome.map",
                           "its output ./rome.map.png would also be written for rome.map"};
        QTest::newRow("output is the input")
            << QStringList{"rome.png"} << "" << QStringList{""}
            << QStringList{"the output rome.png would replace the input file rome.png"};
        QTest::newRow("output leads to another input")
            << QStringList{"rome.map", "link.sav"} << "" << QStringList{"", "link.png"}
            << QStringList{"would replace the input file link.sav", ""};
        QTest::newRow("-o names the input")
            << QStringList{"rome.map"} << "@rome.map" << QStringList{""}
            << QStringList{"would replace the input file rome.map"};
        QTest::newRow("one file, -o a file")
            << QStringList{"rome.map"} << "@x.png" << QStringList{"@x.png"} << QStringList{""};
        QTest::newRow("one file, -o an existing folder with its slash")
            << QStringList{"rome.map"} << "@out/" << QStringList{"@out/rome.png"}
            << QStringList{""};
        // A folder that does not exist is named as such, for every input.
        QTest::newRow("one file, -o a missing folder")
            << QStringList{"rome.map"} << "@newdir/" << QStringList{""}
            << QStringList{"cannot write newdir/rome.png: the folder newdir/ does not exist"};
        QTest::newRow("one file, -o a file in a missing folder")
            << QStringList{"rome.map"} << "@newdir/x.png" << QStringList{""}
            << QStringList{"cannot write newdir/x.png: the folder newdir/ does not exist"};
        QTest::newRow("one file, -o inside a missing folder's missing folder")
            << QStringList{"rome.map"} << "@gone/deeper/" << QStringList{""}
            << QStringList{"cannot write gone/deeper/rome.png: the folder gone/deeper/ does not "
                           "exist"};
        // With several inputs the output is taken as a folder without needing a slash. Both inputs
        // want rome.png there, so the reasons already show the whole names.
        QTest::newRow("two files into a missing folder")
            << QStringList{"rome.map", "one/rome.sav"} << "@gone" << QStringList{"", ""}
            << QStringList{"cannot write gone/rome.map.png: the folder gone does not exist",
                           "cannot write gone/rome.sav.png: the folder gone does not exist"};
    }
    // Builds the files a row needs, plans from inside that directory, then compares path and
    // reason for each input. The row's paths and conflicts lists must be as long as its inputs,
    // since they are read by the same index.
    void conflicts()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, output);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, conflicts);
        // Relative names are resolved in a folder of the test's own.
        QTemporaryDir dir;
        // Only out, one, two and three are created; the rows about missing folders rely on newdir
        // and gone being absent.
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        for (const char *folder : {"one", "two", "three"})
            QDir().mkdir(folder);
        for (const QString &input : inputs) {
            QFile file(input);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // rome.map's image would land on link.sav through a symbolic link.
        if (inputs.contains("link.sav"))
            QVERIFY(::symlink("link.sav", "rome.png") == 0);
        output.replace("@", "");
        const QVector<PlannedOutput> plan =
            planOutputs(bytesOf(inputs), output.toUtf8(), inputs.size() > 1);
        // Goes back before the comparisons, because a failing QCOMPARE returns from the function
        // at once.
        QDir::setCurrent(previous);

        QCOMPARE(plan.size(), inputs.size());
        for (int i = 0; i < plan.size(); ++i) {
            QCOMPARE(plan[i].path, QString(paths[i]).replace("@", "").toUtf8());
            // The empty case needs its own check: every string ends with "", so endsWith would
            // accept an unexpected conflict.
            if (conflicts[i].isEmpty())
                QVERIFY2(plan[i].conflict.isEmpty(), qPrintable(plan[i].conflict));
            else
                QVERIFY2(plan[i].conflict.endsWith(conflicts[i]), qPrintable(plan[i].conflict));
        }
    }

    // Many inputs, looked at on several threads: the outputs that would
    // replace inputs, and with skipExisting those that are up to date, are
    // found wherever they stand in the list, the same as on one thread.
    void manyInputsOnSeveralThreads()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QList<QByteArray> inputs;
        // Both lists hold positions in inputs, not values of i. Each hard link adds an extra
        // entry, so after g5.sav at 5 and h5.dat at 6, g7.sav stands at 8.
        QList<int> replacing; // the inputs whose image is another input
        QList<int> current;   // the inputs whose image is newer than they are
        for (int i = 0; i < 300; ++i) {
            const QByteArray name = "g" + QByteArray::number(i);
            QFile file(QString::fromLatin1(name + ".sav"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            inputs.append(name + ".sav");
            if (i % 37 == 5) {
                // The next input is g<i>.png by another name (a hard link).
                const QByteArray other = "h" + QByteArray::number(i) + ".dat";
                QFile image(QString::fromLatin1(name + ".png"));
                QVERIFY(image.open(QIODevice::WriteOnly));
                // A hard link has a name unrelated to the image and is no symbolic link to
                // resolve, so the match can only be found through the identity of the file.
                QVERIFY(::link(name + ".png", other) == 0);
                replacing.append(int(inputs.size()) - 1);
                inputs.append(other);
            } else if (i % 50 == 7) {
                // An image drawn after its game file: up to date.
                QFile image(QString::fromLatin1(name + ".png"));
                QVERIFY(image.open(QIODevice::WriteOnly));
                // The access time is left alone and the modification time is set a minute ahead,
                // so the image is clearly newer even if both files were created within one tick of
                // the file system clock.
                const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 60, 0}};
                QVERIFY(::futimens(image.handle(), later) == 0);
                current.append(int(inputs.size()) - 1);
            }
        }
        const QVector<PlannedOutput> alone = planOutputs(inputs, QByteArray(), true, 1, true);
        const QVector<PlannedOutput> together = planOutputs(inputs, QByteArray(), true, 4, true);
        QDir::setCurrent(previous);

        // Guards the setup itself: i runs through 5, 42, 79 up to 264 for the links, which is 8,
        // and through 7, 57 up to 257 for the newer images, which is 6. No i falls in both groups.
        QCOMPARE(replacing.size(), 8);
        QCOMPARE(current.size(), 6);
        for (int i = 0; i < inputs.size(); ++i) {
            QCOMPARE(together[i].path, alone[i].path);
            QCOMPARE(together[i].conflict, alone[i].conflict);
            QCOMPARE(together[i].upToDate, current.contains(i));
            QCOMPARE(alone[i].upToDate, current.contains(i));
            // The hard link was appended right after its game file, so inputs[i + 1] exists and is
            // the name the reason must end with.
            if (replacing.contains(i))
                QVERIFY2(together[i].conflict.endsWith("would replace the input file " +
                                                       QString::fromLatin1(inputs[i + 1])),
                         qPrintable(together[i].conflict));
            else
                QVERIFY2(together[i].conflict.isEmpty(), qPrintable(together[i].conflict));
        }
    }

    // One file with -o naming an existing folder: the image goes into it.
    void singleFileIntoAnExistingFolder()
    {
        // The output folder is given as an absolute path, so the current directory stays as it is.
        // The input is never created, and only the planned path is checked.
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.filePath("out"));
        QVERIFY(QDir().mkdir(dir.filePath("out")));
        // The folder has no trailing slash and the last argument says there is a single input, so
        // only its existence on disk tells it apart from an output file named out.
        const QVector<PlannedOutput> plan = planOutputs({"games/rome.sav"}, folder, false);
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].path, folder + "/rome.png");
    }
};

// Provides a main() with a core application and no GUI, so the test runs without a display. The
// moc output is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestOutputPlan)
#include "tst_outputplan.moc"
