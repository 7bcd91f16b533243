// cmake --install puts the program where desktops find it: the executable,
// a freedesktop menu entry that starts it on a file, and its icon.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void installsProgramEntryAndIcon();
};

void TestInstall::installsProgramEntryAndIcon()
{
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(ORVINDEL_CMAKE_COMMAND),
                  {"--install", ORVINDEL_BINARY_DIR, "--prefix", prefix.path()});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());

    const QString program = prefix.filePath(QStringLiteral("bin/orvindel"));
    QVERIFY(QFile::exists(program));
    QVERIFY(QFile::permissions(program) & QFile::ExeOwner);

    // The menu entry, key by key, in its one group.
    QFile entry(prefix.filePath(QStringLiteral("share/applications/orvindel.desktop")));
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
    QVERIFY(keys.value("MimeType").endsWith(';'));

    // The icon under the name the entry gives, in the theme's 32 x 32 folder.
    const QImage icon(
        prefix.filePath(QStringLiteral("share/icons/hicolor/32x32/apps/orvindel.png")));
    QCOMPARE(icon.size(), QSize(32, 32));
    QCOMPARE(icon, QImage(QStringLiteral(ORVINDEL_SOURCE_DIR "/app/icon.png")));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
