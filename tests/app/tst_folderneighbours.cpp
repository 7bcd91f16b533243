// Next and previous game file in a folder: natural order, any letter case,
// only .map and .sav files, and the two ends.

#include "app/folderneighbours.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestFolderNeighbours : public QObject
{
    Q_OBJECT

private slots:
    void listsGameFilesInFileManagerOrder();
    void stepsFromFile_data();
    void stepsFromFile();
};

namespace {

bool touch(const QDir &dir, const QString &name)
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly);
}

// A folder with game files whose names need natural, case-blind order, and
// things that are not game files.
bool fillFolder(const QDir &dir)
{
    for (const char *name : {"save10.sav", "Save2.SAV", "save1.sav", "rome.map", "Rome.MAP",
                             "aachen.Map", "notes.txt", "save3.sav.png", ".hidden.sav"})
        if (!touch(dir, QString::fromLatin1(name)))
            return false;
    return dir.mkdir(QStringLiteral("folder.sav"));
}

} // namespace

void TestFolderNeighbours::listsGameFilesInFileManagerOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(fillFolder(QDir(dir.path())));
    const QStringList expected = {"aachen.Map", "Rome.MAP",  "rome.map",
                                  "save1.sav",  "Save2.SAV", "save10.sav"};
    QCOMPARE(FolderNeighbours(dir.filePath(QStringLiteral("rome.map"))).names(), expected);
}

void TestFolderNeighbours::stepsFromFile_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("previous");
    QTest::newRow("first file") << "aachen.Map"
                                << "Rome.MAP"
                                << "";
    QTest::newRow("names equal but for case") << "Rome.MAP"
                                              << "rome.map"
                                              << "aachen.Map";
    QTest::newRow("2 before 10") << "Save2.SAV"
                                 << "save10.sav"
                                 << "save1.sav";
    QTest::newRow("last file") << "save10.sav"
                               << ""
                               << "Save2.SAV";
    // A file that is gone (or is no game file) still has its place in the order.
    QTest::newRow("deleted file") << "save11.sav"
                                  << ""
                                  << "save10.sav";
    QTest::newRow("not a game file") << "notes.txt"
                                     << "Rome.MAP"
                                     << "aachen.Map";
    // A folder stands before its first file.
    QTest::newRow("the folder itself") << "."
                                       << "aachen.Map"
                                       << "";
}

void TestFolderNeighbours::stepsFromFile()
{
    QFETCH(QString, from);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(fillFolder(QDir(dir.path())));
    const QString path = from == "." ? dir.path() : dir.filePath(from);
    const FolderNeighbours neighbours(path);
    auto full = [&](const QString &name) { return name.isEmpty() ? name : dir.filePath(name); };
    QCOMPARE(neighbours.next(), full(next));
    QCOMPARE(neighbours.previous(), full(previous));
}

QTEST_GUILESS_MAIN(TestFolderNeighbours)
#include "tst_folderneighbours.moc"
