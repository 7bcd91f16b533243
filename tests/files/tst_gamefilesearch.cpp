// The folder search of the batch commands, on small trees made with the system's
// own calls, so that names that are not UTF-8 can be made too.

#include "files/gamefilesearch.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// A tree spelled as lines: "name/" a folder, "name -> target" a symbolic link,
// "name|" a named pipe, anything else an empty file. Names are raw bytes.
bool makeTree(const QByteArray &root, const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        const QByteArray path = root + '/' + line;
        const qsizetype arrow = line.indexOf(" -> ");
        bool made;
        if (arrow >= 0)
            made = symlink(line.mid(arrow + 4).constData(),
                           (root + '/' + line.left(arrow)).constData()) == 0;
        else if (line.endsWith('/'))
            made = mkdir(path.constData(), 0755) == 0;
        else if (line.endsWith('|'))
            made = mkfifo(path.chopped(1).constData(), 0644) == 0;
        else {
            const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            made = fd >= 0 && close(fd) == 0;
        }
        if (!made)
            return false;
    }
    return true;
}

// What the search found, each path relative to the root, a problem shown as
// "path: !".
QList<QByteArray> relativeResults(const QVector<FoundGameFile> &found, const QByteArray &root)
{
    QList<QByteArray> paths;
    for (const FoundGameFile &f : found) {
        QByteArray path = f.path.startsWith(root + '/') ? f.path.mid(root.size() + 1) : f.path;
        paths.append(f.problem.isEmpty() ? path : path + ": !");
    }
    return paths;
}

} // namespace

class TestGameFileSearch : public QObject
{
    Q_OBJECT

private slots:
    // Each tree is searched from its root; the results come in byte order of the
    // names, depth first, each game file once.
    void search_data()
    {
        QTest::addColumn<QList<QByteArray>>("tree");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("nested folders, game files only")
            << QList<QByteArray>{"b.sav", "notes.txt", "x.savx",      "sav",
                                 "sub/",  "sub/c.sav", "sub/deeper/", "sub/deeper/d.map",
                                 "aa/",   "aa/e.map",  "empty/"}
            << QList<QByteArray>{"aa/e.map", "b.sav", "sub/c.sav", "sub/deeper/d.map"};
        QTest::newRow("any letter case, upper case first in byte order")
            << QList<QByteArray>{"a.SAV", "B.Map", "c.sAv", "d.MAP"}
            << QList<QByteArray>{"B.Map", "a.SAV", "c.sAv", "d.MAP"};
        QTest::newRow("the open engines' newer saved games and scenarios")
            << QList<QByteArray>{"a.svx",   "B.SVX", "c.mapx", "d.MapX",   "e.svxx",
                                 "f.mapxx", "gsvx",  "sub/",   "sub/h.svx"}
            << QList<QByteArray>{"B.SVX", "a.svx", "c.mapx", "d.MapX", "sub/h.svx"};
        QTest::newRow("a link back to the root ends")
            << QList<QByteArray>{"a.sav", "sub/", "sub/b.sav", "sub/up -> .."}
            << QList<QByteArray>{"a.sav", "sub/b.sav"};
        QTest::newRow("a folder reached twice is searched at its first name")
            << QList<QByteArray>{"a-link -> sub", "sub/", "sub/b.sav"}
            << QList<QByteArray>{"a-link/b.sav"};
        QTest::newRow("links to files are followed")
            << QList<QByteArray>{"in/", "real.bin", "in/linked.sav -> ../real.bin"}
            << QList<QByteArray>{"in/linked.sav"};
        QTest::newRow("a name that is not UTF-8")
            << QList<QByteArray>{"caf\xe9.sav", "\xff\xfe/", "\xff\xfe/x.map"}
            << QList<QByteArray>{"caf\xe9.sav", "\xff\xfe/x.map"};
        QTest::newRow("what cannot be read is listed with its problem")
            << QList<QByteArray>{"dangling.sav -> nowhere", "dangling-other -> nowhere",
                                 "pipe.sav|", "pipe|"}
            << QList<QByteArray>{"dangling.sav: !", "pipe.sav: !"};
    }
    void search()
    {
        QFETCH(QList<QByteArray>, tree);
        QFETCH(QList<QByteArray>, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = QFile::encodeName(dir.path());
        QVERIFY(makeTree(root, tree));
        QCOMPARE(relativeResults(findGameFiles({root}), root), expected);
    }

    // Inputs keep their order; a file named on its own is taken whatever its
    // name or kind (a pipe too), and a missing one is reported in its place.
    void inputsInTheirOrder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray root = QFile::encodeName(dir.path());
        QVERIFY(makeTree(root, {"z/", "z/b.sav", "city.backup", "a.map", "pipe|"}));
        const QVector<FoundGameFile> found = findGameFiles(
            {root + "/z", root + "/city.backup", root + "/missing.sav", root + "/pipe", root});
        QCOMPARE(relativeResults(found, root),
                 (QList<QByteArray>{"z/b.sav", "city.backup", "missing.sav: !", "pipe", "a.map"}));
        QVERIFY2(found[2].problem.contains("No such file"), qPrintable(found[2].problem));
    }
};

QTEST_GUILESS_MAIN(TestGameFileSearch)
#include "tst_gamefilesearch.moc"
