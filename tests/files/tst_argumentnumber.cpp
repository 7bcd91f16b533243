/*
 * Checks which texts parseNumber accepts within inclusive bounds and what it leaves in its output.
 * Qt Test runs parse() once for each row of parse_data(), matching columns by name.
 */
#include "files/argumentnumber.h"

#include <QTest>

#include <climits>

// Whole numbers given on a command line (--scale, --size, -j, --delay and the
// thumbnailer's SIZE), each within its bounds.
class TestArgumentNumber : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("value");
        QTest::newRow("inside") << "12" << 1 << 16 << true << 12;
        QTest::newRow("lowest") << "1" << 1 << 16 << true << 1;
        // Together with the row for 4097, this passes only while largestFittedSide is exactly
        // 4096.
        QTest::newRow("highest") << "4096" << 1 << largestFittedSide << true << 4096;
        QTest::newRow("below") << "0" << 1 << 16 << false << -1;
        QTest::newRow("above") << "4097" << 1 << largestFittedSide << false << -1;
        QTest::newRow("negative") << "-3" << 1 << 16 << false << -1;
        QTest::newRow("empty") << "" << 1 << 16 << false << -1;
        QTest::newRow("word") << "two" << 1 << 16 << false << -1;
        QTest::newRow("fraction") << "2.5" << 1 << 16 << false << -1;
        // The bound is 4096 so that 1000 would fit, and only the notation can cause the refusal.
        QTest::newRow("exponent") << "1e3" << 1 << 4096 << false << -1;
        QTest::newRow("trailing letters") << "12px" << 1 << 16 << false << -1;
        // Cut to 32 bits this would be 1215752191, inside the bounds, so wrapping would show.
        QTest::newRow("past int") << "99999999999" << 1 << INT_MAX << false << -1;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(bool, accepted);
        QFETCH(int, value);
        // Refused rows expect this -1 back, so storing a rejected number, such as 4097, fails the
        // second comparison.
        int parsed = -1;
        QCOMPARE(parseNumber(text, low, high, &parsed), accepted);
        QCOMPARE(parsed, value);
    }
};

QTEST_GUILESS_MAIN(TestArgumentNumber)
#include "tst_argumentnumber.moc"
