// The file types as desktops decide them: Orvindel's MIME package compiled by
// update-mime-database into a private data folder beside the system's database,
// and each file's type asked of GIO (gio info), the library that GNOME, Xfce,
// Cinnamon and MATE file managers use.

#include "realdata.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

const QString scenarioType = QStringLiteral("application/x-caesar3-scenario");
const QString savedGameType = QStringLiteral("application/x-caesar3-savegame");
const QString newerSavedGameType = QStringLiteral("application/x-caesar3-newer-savegame");
const QString newerScenarioType = QStringLiteral("application/x-caesar3-newer-scenario");

// The start of an SPSS data file: its signature, then its product name.
QByteArray spssFile()
{
    QByteArray bytes("$FL2@(#) SPSS DATA FILE MS Windows Release 19.0");
    bytes.append(176 - bytes.size(), ' ');
    bytes.append(QByteArray(1024, '\x02'));
    return bytes;
}

// The start of a saved game with the given file version, its campaign mission 0.
QByteArray savedGameHead(qint32 version)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(version, bytes.data() + 4);
    return bytes + QByteArray(200, '\0');
}

} // namespace

class TestMimeTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typesFiles_data();
    void typesFiles();

private:
    QTemporaryDir dir;
    QString gio;
    QProcessEnvironment environment;
};

void TestMimeTypes::initTestCase()
{
    QVERIFY(dir.isValid());
    const QString update = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (update.isEmpty())
        QSKIP("update-mime-database is not installed (Debian package shared-mime-info)");
    gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        QSKIP("gio is not installed (Debian package libglib2.0-bin)");

    // The data folder as cmake --install lays it out, compiled as a package's
    // trigger compiles it.
    const QString data = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data + "/mime/packages"));
    QVERIFY(QFile::copy(QStringLiteral(ORVINDEL_SOURCE_DIR "/app/desktop/orvindel.xml"),
                        data + "/mime/packages/orvindel.xml"));
    QProcess compile;
    compile.setProcessChannelMode(QProcess::MergedChannels);
    compile.start(update, {data + "/mime"});
    QVERIFY(compile.waitForFinished(60000));
    QVERIFY2(compile.exitCode() == 0, compile.readAll().constData());

    // Our folder first, then the system's database with SPSS and every other
    // type; no user database.
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), data + ":/usr/local/share:/usr/share");
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home")));

    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("files"))));
}

void TestMimeTypes::typesFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("type");

    const QByteArray demoSave = readFile(QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/demo.sav"));
    const QByteArray demoScenario =
        readFile(QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/demo.map"));
    QVERIFY(!demoSave.isEmpty() && !demoScenario.isEmpty());

    QTest::newRow("demo scenario") << "demo.map" << demoScenario << scenarioType;
    QTest::newRow("demo saved game") << "demo.sav" << demoSave << savedGameType;
    // Two types claim *.sav; SPSS's signature decides for SPSS.
    QTest::newRow("SPSS data named .sav")
        << "survey.sav" << spssFile() << QStringLiteral("application/x-spss-sav");
    // Names are matched without regard to case, as the game writes them either way.
    QTest::newRow("saved game in capitals") << "DEMO.SAV" << demoSave << savedGameType;
    // Without a known name the signature alone finds a saved game.
    QTest::newRow("saved game without a suffix") << "kknight" << demoSave << savedGameType;

    // The newer saved games' versions have no range in the database: each block
    // of its masks, at both ends, decides by the bytes alone; one version on
    // either side of the range is no newer saved game.
    for (const qint32 version :
         {0x67, 0x68, 0x6f, 0x70, 0x7f, 0x80, 0x9f, 0xa0, 0xaf, 0xb0, 0xb7, 0xb8, 0xbb, 0xbc, 0xbd})
        QTest::addRow("newer saved game, version %#x, no suffix", version)
            << QStringLiteral("city%1").arg(version) << savedGameHead(version)
            << newerSavedGameType;
    QTest::newRow("version 0x66 is the game's own")
        << "city102" << savedGameHead(0x66) << savedGameType;
    QTest::newRow("version 0xbe is no newer saved game")
        << "city190" << savedGameHead(0xbe) << QStringLiteral("application/octet-stream");
    // A newer saved game named .sav, as the engines name campaign missions,
    // against SPSS data of the same name.
    QTest::newRow("newer saved game named .sav")
        << "mission.sav" << savedGameHead(0x9b) << newerSavedGameType;
    const QByteArray newerScenario =
        QByteArray("VERSION\0", 8) + QByteArray::fromHex("0b000000") + QByteArray(200, '\0');
    QTest::newRow("newer scenario without a suffix")
        << "rhine" << newerScenario << newerScenarioType;
    QTest::newRow("newer scenario named .mapx")
        << "rhine.mapx" << newerScenario << newerScenarioType;
    // The signature holds its zero byte: a text that starts with the same word is text.
    QTest::newRow("text starting VERSION")
        << "notes" << QByteArray("VERSION 2 of the notes\n") << QStringLiteral("text/plain");

    if (haveNewerFormatFiles()) {
        for (const QString &name : newerFormatFiles(QStringLiteral("*.svx"))) {
            const QByteArray bytes = readFile(newerFormatsDir() + '/' + name);
            QTest::newRow(qPrintable(name)) << name << bytes << newerSavedGameType;
            QTest::newRow(qPrintable(name + " named .sav"))
                << QString(name).replace(QStringLiteral(".svx"), QStringLiteral(".sav")) << bytes
                << newerSavedGameType;
        }
        for (const QString &name : newerFormatFiles(QStringLiteral("*.mapx")))
            QTest::newRow(qPrintable(name))
                << name << readFile(newerFormatsDir() + '/' + name) << newerScenarioType;
    } else {
        qWarning("%s", newerFormatsMissing());
    }

    if (!haveRealData()) {
        qWarning("%s", realDataMissing());
        return;
    }
    for (const QString &name : realFiles(QStringLiteral("*.map")))
        QTest::newRow(qPrintable(name))
            << name << readFile(realDataDir() + '/' + name) << scenarioType;
    for (const QString &name : realFiles(QStringLiteral("*.sav")))
        QTest::newRow(qPrintable(name))
            << name << readFile(realDataDir() + '/' + name) << savedGameType;
}

void TestMimeTypes::typesFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, type);
    const QString path = dir.filePath("files/" + name);
    QVERIFY(writeFile(path, bytes));

    QProcess info;
    info.setProcessEnvironment(environment);
    info.start(gio, {QStringLiteral("info"), QStringLiteral("-a"),
                     QStringLiteral("standard::content-type"), path});
    QVERIFY(info.waitForFinished(30000));
    const QByteArray out = info.readAllStandardOutput();
    QVERIFY2(info.exitCode() == 0, info.readAllStandardError().constData());
    QCOMPARE(out.trimmed().split('\n').last().trimmed(),
             QByteArray("standard::content-type: " + type.toUtf8()));
}

QTEST_GUILESS_MAIN(TestMimeTypes)
#include "tst_mimetypes.moc"
