// Next and previous game file in a folder: natural order, any letter case,
// only .map and .sav files, the two ends, a kept list that follows the
// folder's changes, and names that are not valid UTF-8.

#include "app/folderneighbours.h"
#include "bytepaths.h"
#include "files/pathtext.h"
#include "hostilenames.h"
#include "systemfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestFolderNeighbours : public QObject
{
    Q_OBJECT

private slots:
    void listsGameFilesInFileManagerOrder();
    void stepsFromFile_data();
    void stepsFromFile();
    void followsChangesOfFolder_data();
    void followsChangesOfFolder();
    void findsNamesByExactBytes_data();
    void findsNamesByExactBytes();
};

namespace {

bool touch(const QDir &dir, const QString &name)
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly);
}

// A folder with game files whose names need natural, case-blind order, the
// open engines' newer files among them, and things that are not game files.
bool fillFolder(const QDir &dir)
{
    for (const char *name : {"save10.sav", "Save2.SAV", "save1.sav", "rome.map", "Rome.MAP",
                             "aachen.Map", "notes.txt", "save3.sav.png", ".hidden.sav", "rome.mapx",
                             "save3.SVX", "save4.svxx", "rome.mapxx", "svx"})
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
    const QStringList expected = {"aachen.Map", "Rome.MAP",  "rome.map",  "rome.mapx",
                                  "save1.sav",  "Save2.SAV", "save3.SVX", "save10.sav"};
    FolderNeighbours neighbours;
    QCOMPARE(neighbours.names(dir.filePath(QStringLiteral("rome.map"))), expected);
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
    QTest::newRow("2 before 3, a newer saved game") << "Save2.SAV"
                                                    << "save3.SVX"
                                                    << "save1.sav";
    QTest::newRow("3 before 10") << "save3.SVX"
                                 << "save10.sav"
                                 << "Save2.SAV";
    QTest::newRow("newer scenario after the scenario of its name") << "rome.mapx"
                                                                   << "save1.sav"
                                                                   << "rome.map";
    QTest::newRow("last file") << "save10.sav"
                               << ""
                               << "save3.SVX";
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
    FolderNeighbours neighbours;
    auto full = [&](const QString &name) { return name.isEmpty() ? name : dir.filePath(name); };
    QCOMPARE(neighbours.next(path), full(next));
    QCOMPARE(neighbours.previous(path), full(previous));
}

void TestFolderNeighbours::followsChangesOfFolder_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("next");     // from save1.sav, after the change
    QTest::addColumn<QString>("previous"); // from save1.sav, after the change
    QTest::newRow("nothing") << "none"
                             << "Save2.SAV"
                             << "rome.mapx";
    QTest::newRow("file added") << "add"
                                << "save1a.sav"
                                << "rome.mapx";
    QTest::newRow("file removed") << "remove"
                                  << "save3.SVX"
                                  << "rome.mapx";
    QTest::newRow("file renamed") << "rename"
                                  << "save3.SVX"
                                  << "rome.map";
    QTest::newRow("folder removed and made again") << "again"
                                                   << "save9.sav"
                                                   << "";
}

// The sorted list is kept between steps; a change of the folder, even one that
// the event loop has not seen yet, is in the next step.
void TestFolderNeighbours::followsChangesOfFolder()
{
    QFETCH(QString, change);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir folder(dir.filePath(QStringLiteral("saves")));
    QVERIFY(QDir().mkpath(folder.path()));
    QVERIFY(fillFolder(folder));
    const QString from = folder.filePath(QStringLiteral("save1.sav"));
    FolderNeighbours neighbours;
    QCOMPARE(neighbours.next(from), folder.filePath(QStringLiteral("Save2.SAV")));

    if (change == "add") {
        QVERIFY(touch(folder, QStringLiteral("save1a.sav")));
    } else if (change == "remove") {
        QVERIFY(folder.remove(QStringLiteral("Save2.SAV")));
    } else if (change == "rename") {
        QVERIFY(folder.rename(QStringLiteral("Save2.SAV"), QStringLiteral("notes2.txt")));
        QVERIFY(folder.rename(QStringLiteral("rome.mapx"), QStringLiteral("rome.txt")));
    } else if (change == "again") {
        QVERIFY(folder.removeRecursively());
        QVERIFY(QDir().mkpath(folder.path()));
        QVERIFY(touch(folder, QStringLiteral("save9.sav")));
    }
    auto full = [&](const QString &name) { return name.isEmpty() ? name : folder.filePath(name); };
    QCOMPARE(neighbours.next(from), full(next));
    QCOMPARE(neighbours.previous(from), full(previous));
}

void TestFolderNeighbours::findsNamesByExactBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const HostileName &name : nonUtf8Names())
        QTest::newRow(name.row) << name.bytes;
}

// A folder and a file whose names are not valid UTF-8 are listed and reached by
// their exact bytes.
void TestFolderNeighbours::findsNamesByExactBytes()
{
    QFETCH(QByteArray, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    BytePaths::RemovedAtEnd made;
    const QByteArray folder = made << QFile::encodeName(dir.path()) + '/' + name;
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    const QByteArray odd = made << folder + '/' + name + ".sav";
    const QByteArray plain = made << folder + "/plain.sav";
    QVERIFY(writeFileAt(odd, QByteArray()) && writeFileAt(plain, QByteArray()));

    FolderNeighbours neighbours;
    const QStringList names = neighbours.names(argumentText(odd));
    QCOMPARE(names.size(), 2);
    QVERIFY(names.contains(argumentText(name + ".sav")));
    // From the folder's start, stepping reaches both files, each by its bytes.
    const QString first = neighbours.next(argumentText(folder));
    const QString second = neighbours.next(first);
    QCOMPARE(neighbours.next(second), QString());
    QCOMPARE(neighbours.previous(second), first);
    const QList<QByteArray> reached = {argumentBytes(first), argumentBytes(second)};
    QVERIFY2(reached.contains(odd) && reached.contains(plain),
             qPrintable(displayPath(reached[0]) + QStringLiteral(", ") + displayPath(reached[1])));
}

QTEST_GUILESS_MAIN(TestFolderNeighbours)
#include "tst_folderneighbours.moc"
