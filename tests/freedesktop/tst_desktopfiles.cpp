// The desktop files as installed, checked by the validators that desktops and
// software centres use, and the two file types named alike in all of them.

#include "installedfiles.h"
#include "testfiles.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

const QString entryFile = QStringLiteral("share/applications/net.orvindel.Orvindel.desktop");
const QString thumbnailerFile = QStringLiteral("share/thumbnailers/orvindel.thumbnailer");
const QString metainfoFile = QStringLiteral("share/metainfo/net.orvindel.Orvindel.metainfo.xml");
const QString mimeFile = QStringLiteral("share/mime/packages/orvindel.xml");

// The value of a key in a desktop-entry style file, types sorted when a list.
QStringList listValue(const QString &path, const QString &key)
{
    for (const QByteArray &line : readFile(path).split('\n'))
        if (line.startsWith(key.toUtf8() + '=')) {
            QStringList values =
                QString::fromUtf8(line.mid(key.size() + 1)).split(';', Qt::SkipEmptyParts);
            values.sort();
            return values;
        }
    return {};
}

// Each element's text, in document order, for the elements of that name.
QStringList elementTexts(const QString &path, const QString &element)
{
    QStringList texts;
    QXmlStreamReader xml(readFile(path));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == element)
            texts << xml.readElementText();
    }
    return xml.hasError() ? QStringList() : texts;
}

// The types that the MIME package defines, with their comments.
QMap<QString, QString> definedTypes(const QString &path)
{
    QMap<QString, QString> types;
    QXmlStreamReader xml(readFile(path));
    QString current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("mime-type"))
            current = xml.attributes().value(QLatin1String("type")).toString();
        else if (xml.name() == QLatin1String("comment") && xml.attributes().isEmpty())
            types.insert(current, xml.readElementText());
    }
    return xml.hasError() ? QMap<QString, QString>() : types;
}

} // namespace

class TestDesktopFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void validatorsAccept_data();
    void validatorsAccept();
    void namesTheTypesEverywhere();

private:
    QTemporaryDir prefix;
};

void TestDesktopFiles::initTestCase()
{
    QVERIFY(prefix.isValid());
    const QString failure = installBuild(prefix.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestDesktopFiles::validatorsAccept_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("desktop entry")
        << "desktop-file-validate"
        << "desktop-file-utils" << QStringList{prefix.filePath(entryFile)};
    QTest::newRow("AppStream metadata")
        << "appstreamcli"
        << "appstream"
        << QStringList{"validate", "--no-net", "--strict", prefix.filePath(metainfoFile)};
    // The whole tree: the metadata again, and that its id names the desktop entry.
    QTest::newRow("installed tree")
        << "appstreamcli"
        << "appstream" << QStringList{"validate-tree", "--no-net", "--strict", prefix.path()};
}

void TestDesktopFiles::validatorsAccept()
{
    QFETCH(QString, tool);
    QFETCH(QString, package);
    QFETCH(QStringList, arguments);
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        QSKIP(qPrintable(
            QStringLiteral("%1 is not installed (Debian package %2)").arg(tool, package)));
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(program, arguments);
    QVERIFY(validator.waitForFinished(60000));
    const QByteArray said = validator.readAll();
    QVERIFY2(validator.exitStatus() == QProcess::NormalExit && validator.exitCode() == 0,
             said.constData());
    if (tool == QLatin1String("desktop-file-validate"))
        QVERIFY2(said.isEmpty(), said.constData()); // no warning or hint either
}

// The MIME package defines exactly the four types, the game's two and the open
// engines' newer two; the menu entry opens, the thumbnailer draws and the
// metadata announces exactly those.
void TestDesktopFiles::namesTheTypesEverywhere()
{
    const QMap<QString, QString> expected = {
        {QStringLiteral("application/x-caesar3-scenario"), QStringLiteral("Caesar 3 scenario")},
        {QStringLiteral("application/x-caesar3-savegame"), QStringLiteral("Caesar 3 saved game")},
        {QStringLiteral("application/x-caesar3-newer-scenario"),
         QStringLiteral("Caesar 3 scenario (newer format)")},
        {QStringLiteral("application/x-caesar3-newer-savegame"),
         QStringLiteral("Caesar 3 saved game (newer format)")},
    };
    QCOMPARE(definedTypes(prefix.filePath(mimeFile)), expected);
    const QStringList types = expected.keys();
    QCOMPARE(listValue(prefix.filePath(entryFile), "MimeType"), types);
    QCOMPARE(listValue(prefix.filePath(thumbnailerFile), "MimeType"), types);
    QStringList announced = elementTexts(prefix.filePath(metainfoFile), "mediatype");
    announced.sort();
    QCOMPARE(announced, types);
}

QTEST_GUILESS_MAIN(TestDesktopFiles)
#include "tst_desktopfiles.moc"
