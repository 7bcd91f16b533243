// cmake --install puts the programs where desktops find them: the executables
// and their manual pages, a freedesktop menu entry that starts the window on a
// file, its icon, the file types, the thumbnailer entry and the software
// centre's metadata.

#include "installedfiles.h"
#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void installsProgramsAndDesktopFiles();
};

void TestInstall::installsProgramsAndDesktopFiles()
{
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QString failure = installBuild(prefix.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Exactly the set, nothing missing and nothing else; the programs executable.
    QStringList found;
    QDirIterator files(prefix.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        found << QDir(prefix.path()).relativeFilePath(files.next());
    found.sort();
    QStringList expected = installedFiles();
    expected.sort();
    QCOMPARE(found, expected);
    for (const QString &file : expected)
        QCOMPARE(bool(QFile::permissions(prefix.filePath(file)) & QFile::ExeOwner),
                 isProgram(file));

    // The menu entry, key by key, in its one group.
    QFile entry(
        prefix.filePath(QStringLiteral("share/applications/net.orvindel.Orvindel.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    QHash<QString, QString> keys;
    for (const QString &line : lines.mid(1)) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QVERIFY2(!line.startsWith('['), "one group only");
        const qsizetype equals = line.indexOf('=');
        QVERIFY2(equals > 0, qPrintable(line));
        QVERIFY2(!keys.contains(line.left(equals)), qPrintable(line));
        keys.insert(line.left(equals), line.mid(equals + 1));
    }
    QCOMPARE(keys.value("Type"), QStringLiteral("Application"));
    QCOMPARE(keys.value("Name"), QStringLiteral("Orvindel"));
    // Started by name from PATH, with the chosen file as its first argument.
    QCOMPARE(keys.value("Exec"), QStringLiteral("orvindel %f"));
    QCOMPARE(keys.value("Icon"), QStringLiteral("orvindel"));
    QCOMPARE(keys.value("Terminal"), QStringLiteral("false"));
    QVERIFY(keys.value("Categories").endsWith(';'));
    QCOMPARE(keys.value("MimeType"),
             QStringLiteral("application/x-caesar3-scenario;application/x-caesar3-savegame;"
                            "application/x-caesar3-newer-scenario;"
                            "application/x-caesar3-newer-savegame;"));

    // The icon under the name the entry gives, in the theme's folder for each
    // size: the scalable one and the PNGs made from it.
    QCOMPARE(
        readFile(prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/orvindel.svg"))),
        readFile(QStringLiteral(ORVINDEL_SOURCE_DIR "/app/desktop/icons/orvindel.svg")));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(prefix.filePath(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/orvindel.png").arg(size)));
        QCOMPARE(icon.size(), QSize(size, size));
        QCOMPARE(icon,
                 QImage(QStringLiteral(ORVINDEL_SOURCE_DIR "/app/desktop/icons/orvindel-%1.png")
                            .arg(size)));
    }
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
