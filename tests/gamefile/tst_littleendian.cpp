// The little-endian numbers of game files: signed values keep their sign, every
// byte lands in its place, and grids of cells turn into the same numbers.

#include "gamefile/littleendian.h"

#include <QTest>

#include <cstdint>
#include <cstring>

// Checks the little-endian readers in two ways: a table of byte strings, each decoded as one
// signed or unsigned number of 2 or 4 bytes, and a small array of 16-bit cells converted where it
// lies. Expected values are held as qint64, wide enough for both the lowest signed and the highest
// unsigned 32-bit number.
class TestLittleEndian : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("i16 -1") << QByteArray("\xff\xff", 2) << 2 << true << qint64(-1);
        // The length is given because the bytes start with a zero, where a plain C string would
        // end.
        QTest::newRow("i16 lowest") << QByteArray("\x00\x80", 2) << 2 << true << qint64(-32768);
        // 0xff9c is 65436 unsigned; less 65536 it is -100.
        QTest::newRow("i16 BC year") << QByteArray("\x9c\xff", 2) << 2 << true << qint64(-100);
        QTest::newRow("u16 order") << QByteArray("\x34\x12", 2) << 2 << false << qint64(0x1234);
        QTest::newRow("u16 high") << QByteArray("\xfe\xff", 2) << 2 << false << qint64(0xfffe);
        QTest::newRow("i32 order")
            << QByteArray("\x78\x56\x34\x12", 4) << 4 << true << qint64(0x12345678);
        QTest::newRow("i32 plain chunk")
            << QByteArray("\x00\x00\x00\x80", 4) << 4 << true << qint64(INT32_MIN);
        QTest::newRow("u32 high") << QByteArray("\xff\xff\xff\xff", 4) << 4 << false
                                  << qint64(0xffffffff);
    }
    void numbers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(bool, isSigned);
        QFETCH(qint64, expected);
        const char *at = bytes.constData();
        qint64 got = 0;
        // The template needs its type at compile time, so the row's width and sign pick one of
        // four calls. Widening to qint64 keeps the sign: ff ff gives -1 as signed, 65535 as
        // unsigned.
        if (width == 2)
            got = isSigned ? qint64(fromLittleEndian<std::int16_t>(at))
                           : qint64(fromLittleEndian<std::uint16_t>(at));
        else
            got = isSigned ? qint64(fromLittleEndian<std::int32_t>(at))
                           : qint64(fromLittleEndian<std::uint32_t>(at));
        QCOMPARE(got, expected);
    }

    void cellsInPlace()
    {
        const unsigned char file[] = {0x01, 0x02, 0xff, 0x7f, 0x00, 0x80};
        std::uint16_t cells[3];
        // Copies the bytes in file order, so the cells hold host-order numbers only after the
        // conversion.
        std::memcpy(cells, file, sizeof(cells));
        fromLittleEndianInPlace(cells, 3);
        QCOMPARE(cells[0], std::uint16_t(0x0201));
        QCOMPARE(cells[1], std::uint16_t(0x7fff));
        QCOMPARE(cells[2], std::uint16_t(0x8000));
    }
};

QTEST_GUILESS_MAIN(TestLittleEndian)
#include "tst_littleendian.moc"
