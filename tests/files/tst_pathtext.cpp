// Paths as text: shown on one line with every odd byte escaped, and passed
// through the command-line parser without losing a byte.

#include "files/pathtext.h"
#include "hostilenames.h"

#include <QCommandLineParser>
#include <QTest>

class TestPathText : public QObject
{
    Q_OBJECT

private slots:
    // A path shown in a message is one line, and every byte of it can be told
    // from the text.
    void displayPathEscapes_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QByteArray("maps/rome.sav") << "maps/rome.sav";
        QTest::newRow("UTF-8 kept") << QByteArray("r\xc3\xb6m \xf0\x9f\x8f\x9b.sav")
                                    << QString::fromUtf8("r\xc3\xb6m \xf0\x9f\x8f\x9b.sav");
        QTest::newRow("Latin-1 byte") << QByteArray("lat\xe9.sav") << "lat\\xe9.sav";
        QTest::newRow("newline and tab") << QByteArray("a\nb\tc") << "a\\nb\\tc";
        QTest::newRow("terminal escape") << QByteArray("\x1b[31mred\x7f") << "\\x1b[31mred\\x7f";
        QTest::newRow("backslash") << QByteArray("a\\xe9") << "a\\\\xe9";
        QTest::newRow("cut sequence") << QByteArray("a\xe2\x82") << "a\\xe2\\x82";
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << "\\xc0\\xaf";
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << "\\xed\\xa0\\x80";
        QTest::newRow("C1 control") << QByteArray("\xc2\x9b") << "\\xc2\\x9b";
    }
    void displayPathEscapes()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, shown);
        QCOMPARE(displayPath(path), shown);
    }

    // A game file's own text is shown as a name with the same characters would
    // be: no control character of it reaches a terminal, and every one can be
    // told from the text.
    void displayTextEscapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "The new governor"
                               << "The new governor";
        QTest::newRow("accents kept")
            << QString::fromUtf8("Cl\xc3\xa9ment") << QString::fromUtf8("Cl\xc3\xa9ment");
        QTest::newRow("title and clear")
            << QString::fromLatin1(terminalTexts().at(0).bytes) << "\\x1b]0;PWNED\\x07\\x1b[2J";
        QTest::newRow("carriage return and newline") << "ok\rgone\nnext"
                                                     << "ok\\x0dgone\\nnext";
        QTest::newRow("C1 control") << QString(QChar(0x9b)) + "2J"
                                    << "\\xc2\\x9b2J";
        QTest::newRow("delete") << "a\x7f"
                                << "a\\x7f";
        QTest::newRow("backslash") << "a\\b"
                                   << "a\\\\b";
        QTest::newRow("percent kept") << "Rex %4 %5"
                                      << "Rex %4 %5";
    }
    void displayTextEscapes()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(displayText(text), shown);
    }

    // Any bytes survive the trip through text and the parser; valid UTF-8
    // reads as itself, so options and messages work as usual.
    void argumentsKeepEveryByte_data()
    {
        QTest::addColumn<QByteArray>("argument");
        QTest::newRow("ASCII") << QByteArray("rome.sav");
        QTest::newRow("UTF-8") << QByteArray("r\xc3\xb6m\xf0\x9f\x8f\x9b.sav");
        QTest::newRow("Latin-1 bytes") << QByteArray("lat\xe9\xe8.sav");
        QTest::newRow("every high byte alone") << [] {
            QByteArray bytes;
            for (int b = 0x80; b <= 0xFF; ++b)
                bytes += char(b);
            return bytes;
        }();
        QTest::newRow("bytes that look like an escaped surrogate")
            << QByteArray("\xed\xb3\xa9"); // U+DCE9 encoded as if it were valid
    }
    void argumentsKeepEveryByte()
    {
        QFETCH(QByteArray, argument);
        const QString text = argumentText(argument);
        QCOMPARE(argumentBytes(text), argument);
        if (QString::fromUtf8(argument).toUtf8() == argument)
            QCOMPARE(text, QString::fromUtf8(argument));

        QCommandLineParser parser;
        parser.addOption({QStringLiteral("o"), QStringLiteral("out"), QStringLiteral("PATH")});
        QVERIFY(parser.parse({QStringLiteral("prog"), QStringLiteral("-o"), text, text}));
        QCOMPARE(argumentBytes(parser.value(QStringLiteral("o"))), argument);
        QCOMPARE(argumentBytes(parser.positionalArguments().value(0)), argument);
    }
};

QTEST_GUILESS_MAIN(TestPathText)
#include "tst_pathtext.moc"
