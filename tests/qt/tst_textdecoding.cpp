// The texts of game files, kept by the core as their bytes, decoded for the Qt
// faces from the code page named beside them.

#include "qt/textdecoding.h"

#include <QTest>

class TestTextDecoding : public QObject
{
    Q_OBJECT

private slots:
    void decodesFromTheNamedCodePage_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("windows-1252 letters")
            << QByteArray("windows-1252") << QByteArray("Cl\xe9ment")
            << QStringLiteral("Cl\u00e9ment");
        // 0x80 to 0x9f are the code page's own, not Latin-1's control codes.
        QTest::newRow("windows-1252 high")
            << QByteArray("windows-1252") << QByteArray("\x80\x9f\x8a")
            << QStringLiteral("\u20ac\u0178\u0160");
        QTest::newRow("windows-1251")
            << QByteArray("windows-1251") << QByteArray("\xcf\xe5\xf2\xf0")
            << QStringLiteral("\u041f\u0435\u0442\u0440");
        QTest::newRow("koi8-r") << QByteArray("koi8-r") << QByteArray("\xf0\xc5\xd4\xd2")
                                << QStringLiteral("\u041f\u0435\u0442\u0440");
        QTest::newRow("nothing") << QByteArray("windows-1252") << QByteArray() << QString();
        QTest::newRow("unknown code page")
            << QByteArray("klingon") << QByteArray("Clement") << QString();
    }
    void decodesFromTheNamedCodePage()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodedText(bytes.toStdString(), encoding.toStdString()), text);
    }

    void knowsItsCodePages()
    {
        QVERIFY(isKnownTextEncoding("windows-1252"));
        QVERIFY(isKnownTextEncoding("koi8-r"));
        QVERIFY(!isKnownTextEncoding("klingon"));
        QVERIFY(!isKnownTextEncoding(""));
    }
};

QTEST_APPLESS_MAIN(TestTextDecoding)
#include "tst_textdecoding.moc"
