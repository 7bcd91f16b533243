// The Debian package as make package builds it: CPack on the existing build,
// dependencies from dpkg-shlibdeps. It is unpacked with dpkg-deb into a
// temporary folder (never installed into the system), its programs run from
// there, and lintian, Debian's package checker, finds no error in it.

#include "installedfiles.h"
#include "processrun.h"

#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void isNamedAndDependsOnWhatTheProgramsLink();
    void holdsTheInstalledSet();
    void unpackedProgramsRun_data();
    void unpackedProgramsRun();
    void lintianFindsNoError();
    void manualPagesShowFromThePackage_data();
    void manualPagesShowFromThePackage();

private:
    QString control(const QString &field);

    QTemporaryDir dir;
    QString package; // the .deb
    QString root;    // where it is unpacked
};

void TestPackage::initTestCase()
{
    QVERIFY(dir.isValid());
    const struct
    {
        const char *tool;
        const char *debianPackage;
    } tools[] = {{"dpkg-deb", "dpkg"}, {"dpkg-shlibdeps", "dpkg-dev"}, {"file", "file"}};
    for (const auto &needed : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(needed.tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (Debian package %2); it is "
                                            "needed to build the package")
                                 .arg(needed.tool, needed.debianPackage)));

    // From the build as it is: CPack installs it into its own staging folder.
    const QString out = dir.filePath(QStringLiteral("out"));
    const Outcome cpack =
        runToEnd(QStringLiteral(ORVINDEL_CPACK_COMMAND),
                 {"--config", ORVINDEL_BINARY_DIR "/CPackConfig.cmake", "-B", out});
    QVERIFY2(cpack.exitCode == 0, (cpack.out + cpack.err).constData());

    const Outcome arch = runToEnd(QStringLiteral("dpkg"), {"--print-architecture"});
    QCOMPARE(arch.exitCode, 0);
    package = out + QStringLiteral("/orvindel_%1_%2.deb")
                        .arg(QStringLiteral(ORVINDEL_TEST_VERSION),
                             QString::fromLatin1(arch.out.trimmed()));
    QVERIFY2(QFileInfo::exists(package), qPrintable(package + " was not made"));

    root = dir.filePath(QStringLiteral("root"));
    const Outcome unpack = runToEnd(QStringLiteral("dpkg-deb"), {"-x", package, root});
    QVERIFY2(unpack.exitCode == 0, unpack.err.constData());
}

QString TestPackage::control(const QString &field)
{
    const Outcome fields = runToEnd(QStringLiteral("dpkg-deb"), {"-f", package, field});
    return fields.exitCode == 0 ? QString::fromUtf8(fields.out.trimmed()) : QString();
}

// The dependencies are what dpkg-shlibdeps found in the programs: among them the
// C run-time and the Qt libraries that the programs link, each with the least
// version that their symbols need.
void TestPackage::isNamedAndDependsOnWhatTheProgramsLink()
{
    QCOMPARE(control("Package"), QStringLiteral("orvindel"));
    QCOMPARE(control("Version"), QStringLiteral(ORVINDEL_TEST_VERSION));
    const QStringList depends = control("Depends").split(QStringLiteral(", "));
    QStringList names;
    for (const QString &depend : depends) {
        QVERIFY2(depend.contains(" (>= "), qPrintable(depend));
        names << depend.section(' ', 0, 0);
    }
    for (const char *library : {"libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6"})
        QVERIFY2(names.contains(QLatin1String(library)), qPrintable(depends.join(", ")));
}

void TestPackage::holdsTheInstalledSet()
{
    const QString usr = root + "/usr";
    QStringList found;
    QDirIterator files(usr, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        found << QDir(usr).relativeFilePath(files.next());
    found.sort();
    QStringList expected = installedFiles();
    expected.sort();
    QCOMPARE(found, expected);
    // Nothing outside /usr.
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"usr"});
}

void TestPackage::unpackedProgramsRun_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("output");

    const QByteArray version = ORVINDEL_TEST_VERSION "\n";
    QTest::newRow("orvindel-render")
        << "orvindel-render" << QStringList{"--version"} << "orvindel-render " + version;
    QTest::newRow("orvindel-thumbnailer")
        << "orvindel-thumbnailer" << QStringList{"--version"} << "orvindel-thumbnailer " + version;
}

void TestPackage::unpackedProgramsRun()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, output);
    const Outcome outcome = runToEnd(root + "/usr/bin/" + program, arguments);
    QVERIFY2(outcome.exitCode == 0, outcome.err.constData());
    QCOMPARE(outcome.out, output);
}

// Lintian refuses nothing for running as root but says it is not recommended;
// its findings are the lines with a severity letter, and errors are "E:" ones.
// Every program has its manual page, and the pages raise no finding either.
void TestPackage::lintianFindsNoError()
{
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty())
        QSKIP("lintian is not installed (Debian package lintian)");
    const Outcome outcome =
        runToEnd(lintian, {package}, QString(), QProcessEnvironment::systemEnvironment(),
                 QByteArray(), 300000);
    QStringList errors;
    QStringList pageFindings;
    for (const QByteArray &line : outcome.out.split('\n')) {
        if (line.startsWith("E: "))
            errors << QString::fromUtf8(line);
        if (line.contains("manual-page") || line.contains("manpage"))
            pageFindings << QString::fromUtf8(line);
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QVERIFY2(pageFindings.isEmpty(), qPrintable(pageFindings.join('\n')));
    QVERIFY2(outcome.exitCode == 0, (outcome.out + outcome.err).constData());
}

void TestPackage::manualPagesShowFromThePackage_data()
{
    addProgramRows();
}

// man finds each program's page by name where the package puts it, as
// "man orvindel-render" does once the package is installed.
void TestPackage::manualPagesShowFromThePackage()
{
    QFETCH(QString, program);
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty())
        QSKIP("man is not installed (Debian package man-db)");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    const Outcome shown =
        runToEnd(man, {"-M", root + "/usr/share/man", program}, QString(), environment);
    QVERIFY2(shown.exitCode == 0, shown.err.constData());
    QVERIFY2(shown.out.startsWith(program.toUpper().toUtf8() + "(1)"), shown.out.left(200));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
