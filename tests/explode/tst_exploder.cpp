#include "explode/exploder.h"
#include "recordingdevice.h"

#include <QBuffer>
#include <QTest>

// The decoder against small hand-made streams, and the way it pulls its input.
class TestExploder : public QObject
{
    Q_OBJECT

private slots:
    void streamExamples_data();
    void streamExamples();
    void stoppedDecoderReturnsZeros();
    void readCountsAndNullDestination();
};

namespace {

const QByteArray aiStream = QByteArray::fromHex("00048224258F807F");

QByteArray decodeInReads(Exploder &exploder, const QList<int> &reads)
{
    QByteArray out;
    for (int count : reads) {
        QByteArray part(count, '\0');
        const int got = exploder.read(reinterpret_cast<unsigned char *>(part.data()), count);
        out += part.left(got);
    }
    return out;
}

} // namespace

void TestExploder::streamExamples_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("reads");
    QTest::addColumn<QList<int>>("returned");
    QTest::addColumn<QByteArray>("expectedPrefix");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<qint64>>("deviceReads");

    const QList<qint64> header8 = {1, 1, 6};
    QTest::newRow("AIAI in one read")
        << aiStream << 8 << QList<int>{100} << QList<int>{13} << QByteArray("AIAIAIAIAIAIA") << true
        << QString() << header8;
    QTest::newRow("AIAI in 5 + 100") << aiStream << 8 << QList<int>{5, 100} << QList<int>{5, 8}
                                     << QByteArray("AIAIAIAIAIAIA") << true << QString() << header8;
    QTest::newRow("single a") << QByteArray::fromHex("0006C202FE01") << 6 << QList<int>{10}
                              << QList<int>{1} << QByteArray("a") << true << QString()
                              << QList<qint64>{1, 1, 4};
    // The stream cut after the literal: the a comes out, then the next copy
    // runs out of input. That step still completes and counts.
    QTest::newRow("cut off") << QByteArray::fromHex("0006C202FE01") << 4 << QList<int>{1, 10}
                             << QList<int>{1, 1} << QByteArray("a") << false
                             << QString("Unexpected EOF") << QList<qint64>{1, 1, 2};
    QTest::newRow("length 2") << aiStream << 2 << QList<int>{10} << QList<int>{0} << QByteArray()
                              << false << QString("File too small") << QList<qint64>{};
    QTest::newRow("length 0") << aiStream << 0 << QList<int>{10} << QList<int>{0} << QByteArray()
                              << false << QString("File too small") << QList<qint64>{};
    QTest::newRow("length -5") << aiStream << -5 << QList<int>{10} << QList<int>{0} << QByteArray()
                               << false << QString("File too small") << QList<qint64>{};
    QTest::newRow("coded literals")
        << QByteArray::fromHex("0106C202FE01") << 6 << QList<int>{10} << QList<int>{0}
        << QByteArray() << false << QString("Static dictionary not supported") << QList<qint64>{1};
    QTest::newRow("dictionary 7") << QByteArray::fromHex("0007C202FE01") << 6 << QList<int>{10}
                                  << QList<int>{0} << QByteArray() << false
                                  << QString("Unknown dictionary size") << QList<qint64>{1, 1};
    QTest::newRow("dictionary 3") << QByteArray::fromHex("0003C202FE01") << 6 << QList<int>{10}
                                  << QList<int>{0} << QByteArray() << false
                                  << QString("Unknown dictionary size") << QList<qint64>{1, 1};
}

void TestExploder::streamExamples()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, length);
    QFETCH(QList<int>, reads);
    QFETCH(QList<int>, returned);
    QFETCH(QByteArray, expectedPrefix);
    QFETCH(bool, atEnd);
    QFETCH(QString, error);
    QFETCH(QList<qint64>, deviceReads);

    RecordingDevice device(stream);
    Exploder exploder(&device, length, false);
    QList<int> got;
    QByteArray out;
    for (int count : reads) {
        QByteArray part(count, '\0');
        const int n = exploder.read(reinterpret_cast<unsigned char *>(part.data()), count);
        got.append(n);
        out += part.left(n);
    }
    QCOMPARE(got, returned);
    QVERIFY(out.startsWith(expectedPrefix));
    QCOMPARE(exploder.atEnd(), atEnd);
    QCOMPARE(exploder.hasError(), !error.isEmpty());
    QCOMPARE(exploder.errorString(), error);
    QCOMPARE(device.requests, deviceReads);
}

// After the end marker or a failure every operation yields 0 and reads nothing.
void TestExploder::stoppedDecoderReturnsZeros()
{
    for (int length : {8, 2}) {
        RecordingDevice device(aiStream);
        Exploder exploder(&device, length, false);
        exploder.skipToEnd();
        const auto requests = device.requests;
        unsigned char byte = 0xAA;
        QCOMPARE(exploder.read(&byte, 1), 0);
        QCOMPARE(byte, 0xAA);
        QCOMPARE(exploder.skip(5), 0);
        QCOMPARE(exploder.readByte(), quint8(0));
        QCOMPARE(exploder.readUInt16(), quint16(0));
        QCOMPARE(exploder.readUInt32(), quint32(0));
        exploder.skipToEnd();
        QCOMPARE(device.requests, requests);
        QCOMPARE(exploder.atEnd(), length == 8);
        QCOMPARE(exploder.hasError(), length == 2);
    }
}

void TestExploder::readCountsAndNullDestination()
{
    QBuffer buffer;
    buffer.setData(aiStream);
    buffer.open(QIODevice::ReadOnly);
    Exploder exploder(&buffer, 8, false);
    unsigned char byte = 0xAA;
    QCOMPARE(exploder.read(&byte, 0), 0);
    QCOMPARE(exploder.read(&byte, -3), 0);
    QCOMPARE(byte, 0xAA);
    QCOMPARE(exploder.readByte(), quint8('A'));
    QCOMPARE(exploder.read(nullptr, 4), 4); // IAIA only into the window
    QCOMPARE(exploder.readUInt16(), quint16('I' | 'A' << 8));
    QCOMPARE(exploder.readUInt32(), quint32('I' | 'A' << 8 | 'I' << 16 | 'A' << 24));
    QCOMPARE(decodeInReads(exploder, {10}), QByteArray("IA"));
    QVERIFY(exploder.atEnd());
    QVERIFY(!exploder.hasError());
    QCOMPARE(buffer.pos(), qint64(8));
}

QTEST_GUILESS_MAIN(TestExploder)
#include "tst_exploder.moc"
