// The manual pages as cmake --install puts them in place: compressed as Debian
// wants them, rendered by man without a warning, and naming every option that
// the program's own --help lists, so that a new option cannot be left out.

#include "installedfiles.h"
#include "processrun.h"
#include "testfiles.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The options in a QCommandLineParser help text: the "-o, --output <PATH>"
// part of each line that starts with an option.
QStringList helpOptions(const QByteArray &help)
{
    QStringList options;
    const QRegularExpression optionLine(
        QStringLiteral("^  (-[^ ,]+(?: <[^>]+>)?(?:, -[^ ,]+(?: <[^>]+>)?)*)"));
    for (const QByteArray &line : help.split('\n')) {
        const QRegularExpressionMatch match = optionLine.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        for (const QString &part : match.captured(1).split(QStringLiteral(", ")))
            options << part.section(' ', 0, 0);
    }
    return options;
}

// The page's text with the escapes that options carry taken out: "\-" is a
// hyphen, and font changes ("\fB", "\fR") sit between words.
QString pageText(const QByteArray &source)
{
    QString text = QString::fromUtf8(source);
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    return text;
}

// The page of the sources for the program, escapes taken out.
QString sourcePage(const QString &program)
{
    return pageText(readFile(QStringLiteral(ORVINDEL_SOURCE_DIR "/man/%1.1").arg(program)));
}

// The program's --help, run as the user would, without a display, so that the
// window cannot open.
Outcome helpWithoutDisplay(const QString &program)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(variable));
    return runToEnd(QStringLiteral(ORVINDEL_BINARY_DIR "/") + program, {"--help"}, QString(),
                    environment, QByteArray(), 30000);
}

} // namespace

class TestManPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_data();
    void installedCompressedAsDebianWants_data() { pages_data(); }
    void installedCompressedAsDebianWants();
    void rendersWithoutWarnings_data() { pages_data(); }
    void rendersWithoutWarnings();
    void namesEveryOptionOfHelp_data() { pages_data(); }
    void namesEveryOptionOfHelp();
    void optionsAreFoundAsWholeWords();
    void namesTheFilesItReads_data() { pages_data(); }
    void namesTheFilesItReads();

private:
    QTemporaryDir prefix;
};

void TestManPages::initTestCase()
{
    QVERIFY(prefix.isValid());
    const QString failure = installBuild(prefix.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestManPages::pages_data()
{
    addProgramRows();
}

// gzip -9n: the best compression, no file name and no time stamp in the
// header, so that lintian accepts it and the same page gives the same bytes;
// unpacked, it is the page of the sources.
void TestManPages::installedCompressedAsDebianWants()
{
    QFETCH(QString, program);
    const QString installed =
        prefix.filePath(QStringLiteral("share/man/man1/%1.1.gz").arg(program));
    const QByteArray gz = readFile(installed);
    QVERIFY2(gz.size() > 10, qPrintable(installed));
    QCOMPARE(gz.left(3), QByteArray("\x1f\x8b\x08"));
    QCOMPARE(int(gz.at(3)), 0);                  // no name, comment or extra field
    QCOMPARE(gz.mid(4, 4), QByteArray(4, '\0')); // no time stamp
    QCOMPARE(int(gz.at(8)), 2);                  // the best compression
    const Outcome unpacked = runToEnd(QStringLiteral("gzip"), {"-dc", installed});
    QCOMPARE(unpacked.exitCode, 0);
    QCOMPARE(unpacked.out, readFile(QStringLiteral(ORVINDEL_SOURCE_DIR "/man/%1.1").arg(program)));
}

void TestManPages::rendersWithoutWarnings()
{
    QFETCH(QString, program);
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty())
        QSKIP("man is not installed (Debian package man-db)");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const Outcome shown =
        runToEnd(man,
                 {"--warnings", "-l",
                  prefix.filePath(QStringLiteral("share/man/man1/%1.1.gz").arg(program))},
                 QString(), environment);
    QVERIFY2(shown.exitCode == 0, shown.err.constData());
    QVERIFY2(shown.err.isEmpty(), shown.err.constData());
    const QString text = QString::fromUtf8(shown.out);
    for (const char *section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES"})
        QVERIFY2(text.contains(QStringLiteral("\n%1\n").arg(QLatin1String(section))), section);
    // The NAME line, as whatis and apropos read it.
    const QRegularExpression nameLine(QStringLiteral("\\n {7}%1 +- ").arg(program));
    QVERIFY2(text.contains(nameLine), qPrintable(text.left(400)));
}

void TestManPages::namesEveryOptionOfHelp()
{
    QFETCH(QString, program);
    const Outcome help = helpWithoutDisplay(program);
    const QStringList options = helpOptions(help.out);
    if (program == QLatin1String("orvindel") && (help.exitCode != 0 || options.isEmpty()))
        QSKIP("orvindel --help does not answer on standard output without a display");
    QCOMPARE(help.exitCode, 0);
    QVERIFY2(options.contains(QStringLiteral("--help")), help.out.constData());

    const QString page = sourcePage(program);
    QStringList missing;
    for (const QString &option : options) {
        const QRegularExpression word(
            QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(option)));
        if (!page.contains(word))
            missing << option;
    }
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("man/%1.1 does not describe %2 of %1 --help")
                            .arg(program, missing.join(QStringLiteral(", ")))));
}

// The check above tells a short option from the long one that holds it.
void TestManPages::optionsAreFoundAsWholeWords()
{
    QCOMPARE(helpOptions("Options:\n  -o, --output <PATH>  For one FILE.\n"
                         "                       -q is not here\n  --scale <K>  Draw.\n"),
             (QStringList{"-o", "--output", "--scale"}));
    const QString page = pageText(".BI \\-\\-output \" PATH\"\n");
    const QRegularExpression shortOption(QStringLiteral("(?<![\\w-])-o(?![\\w-])"));
    QVERIFY(!page.contains(shortOption));
    QVERIFY(pageText(".BR \\-o \", \" \\-\\-output\n").contains(shortOption));
}

// Each program's --help and page name the four kinds of file it reads: the
// game's scenarios and saved games and the open engines' newer ones.
void TestManPages::namesTheFilesItReads()
{
    QFETCH(QString, program);
    const Outcome help = helpWithoutDisplay(program);
    QCOMPARE(help.exitCode, 0);
    const QString page = sourcePage(program);
    for (const char *suffix : {".map", ".sav", ".mapx", ".svx"}) {
        const QRegularExpression word(QStringLiteral("(?<![\\w.])%1(?![\\w])")
                                          .arg(QRegularExpression::escape(QLatin1String(suffix))));
        QVERIFY2(QString::fromUtf8(help.out).contains(word),
                 qPrintable(program + QStringLiteral(" --help does not name ") + suffix));
        QVERIFY2(page.contains(word),
                 qPrintable(QStringLiteral("man/%1.1 does not name ").arg(program) + suffix));
    }
}

QTEST_GUILESS_MAIN(TestManPages)
#include "tst_manpages.moc"
