// The bytes of a whole file in memory as the decoder and the reader take them:
// seeks inside the bytes move the position, others change nothing, and reads
// stop at the end.

#include "explode/bytesource.h"

#include <QTest>

#include <vector>

class TestByteSource : public QObject
{
    Q_OBJECT

private slots:
    void seeksWithinTheBytes_data();
    void seeksWithinTheBytes();
    void borrowedBytesAreNotCopied();
};

void TestByteSource::seeksWithinTheBytes_data()
{
    QTest::addColumn<qint64>("target");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<QByteArray>("readThere"); // four bytes asked for at the position after
    QTest::newRow("the start") << qint64(0) << true << QByteArray("abcd");
    QTest::newRow("the middle") << qint64(3) << true << QByteArray("defg");
    QTest::newRow("near the end: fewer bytes") << qint64(8) << true << QByteArray("ij");
    QTest::newRow("the end: nothing") << qint64(10) << true << QByteArray();
    QTest::newRow("past the end") << qint64(11) << false << QByteArray("cdef");
    QTest::newRow("before the start") << qint64(-1) << false << QByteArray("cdef");
}

void TestByteSource::seeksWithinTheBytes()
{
    QFETCH(qint64, target);
    QFETCH(bool, moves);
    QFETCH(QByteArray, readThere);
    const QByteArray text("abcdefghij");
    MemoryByteSource source(std::vector<unsigned char>(text.begin(), text.end()));
    QCOMPARE(source.size(), qint64(10));
    QVERIFY(source.seek(2));
    QCOMPARE(source.seek(target), moves);
    QCOMPARE(source.position(), moves ? target : qint64(2));
    unsigned char bytes[4] = {};
    const qint64 got = source.read(bytes, 4);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes), int(got)), readThere);
    QCOMPARE(source.position(), (moves ? target : qint64(2)) + got);
}

void TestByteSource::borrowedBytesAreNotCopied()
{
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    MemoryByteSource source(bytes, 5);
    QVERIFY(source.seek(3));
    QCOMPARE(source.current(), bytes + 3);
    // A negative size is an empty source, not a read before the bytes.
    MemoryByteSource none(bytes, -5);
    QCOMPARE(none.size(), qint64(0));
    QVERIFY(!none.seek(1));
    QCOMPARE(none.read(nullptr, 4), qint64(0));
}

QTEST_APPLESS_MAIN(TestByteSource)
#include "tst_bytesource.moc"
