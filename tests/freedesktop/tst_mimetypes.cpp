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

namespace {

const QString scenarioType = QStringLiteral("application/x-caesar3-scenario");
const QString savedGameType = QStringLiteral("application/x-caesar3-savegame");

// The start of an SPSS data file: its signature, then its product name.
QByteArray spssFile()
{
    QByteArray bytes("$FL2@(#) SPSS DATA FILE MS Windows Release 19.0");
    bytes.append(176 - bytes.size(), ' ');
    bytes.append(QByteArray(1024, '\x02'));
    return bytes;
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
