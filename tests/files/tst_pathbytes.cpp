/*
 * Checks the splitting of a path at its last slash and the joining of a folder with a name. Each
 * table function fills rows that Qt Test feeds one by one to the slot of the same name without
 * "_data". The functions under test work on the path's text alone, so no file or folder has to
 * exist.
 */
#include "files/pathbytes.h"

#include <QTest>

// Paths taken apart by their exact bytes, as the file writes and the output
// names need them.
class TestPathBytes : public QObject
{
    Q_OBJECT

private slots:
    // In each row folderPart followed by lastName gives the path back, byte for byte; parent
    // instead drops the last slash, except directly under the root.
    void parts_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("parent");
        QTest::addColumn<QByteArray>("lastName");
        QTest::addColumn<QByteArray>("folderPart");
        QTest::newRow("absolute") << QByteArray("/a/b.sav") << QByteArray("/a")
                                  << QByteArray("b.sav") << QByteArray("/a/");
        QTest::newRow("under the root")
            << QByteArray("/b.sav") << QByteArray("/") << QByteArray("b.sav") << QByteArray("/");
        QTest::newRow("the root") << QByteArray("/") << QByteArray("/") << QByteArray()
                                  << QByteArray("/");
        // With no slash the parent is "." so that it still names a folder, while the folder part
        // stays empty.
        QTest::newRow("bare name")
            << QByteArray("b.sav") << QByteArray(".") << QByteArray("b.sav") << QByteArray();
        QTest::newRow("relative") << QByteArray("x/y/b.map") << QByteArray("x/y")
                                  << QByteArray("b.map") << QByteArray("x/y/");
        // Only the last slash is cut off: "x//b" leaves "x/", not "x".
        QTest::newRow("doubled slash kept")
            << QByteArray("x//b") << QByteArray("x/") << QByteArray("b") << QByteArray("x//");
        QTest::newRow("trailing slash")
            << QByteArray("x/y/") << QByteArray("x/y") << QByteArray() << QByteArray("x/y/");
        QTest::newRow("not UTF-8") << QByteArray("/d\xff/n\xfe") << QByteArray("/d\xff")
                                   << QByteArray("n\xfe") << QByteArray("/d\xff/");
    }

    void parts()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, parent);
        QFETCH(QByteArray, lastName);
        QFETCH(QByteArray, folderPart);
        QCOMPARE(parentOf(path), parent);
        QCOMPARE(lastNameOf(path), lastName);
        QCOMPARE(folderPartOf(path), folderPart);
        // Latin-1 turns each byte into one character, so even the row with \xff and \xfe can test
        // the QString overload.
        QCOMPARE(lastNameOf(QString::fromLatin1(path)), QString::fromLatin1(lastName));
    }

    void joined_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("plain") << QByteArray("/a") << QByteArray("b") << QByteArray("/a/b");
        QTest::newRow("root") << QByteArray("/") << QByteArray("b") << QByteArray("/b");
        // A folder that already ends in a slash gets no second one.
        QTest::newRow("with its slash") << QByteArray("a/") << QByteArray("b") << QByteArray("a/b");
    }

    void joined()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, path);
        QCOMPARE(joinedPath(folder, name), path);
    }
};

QTEST_GUILESS_MAIN(TestPathBytes)
#include "tst_pathbytes.moc"
