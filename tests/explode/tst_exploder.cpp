#include "bitwriter.h"
#include "explode/exploder.h"
#include "qt/devicebytesource.h"
#include "recordingdevice.h"

#include <QBuffer>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>

#include <StormLib.h>

#include <functional>

// The decoder against small hand-made streams, and the way it pulls its input.
class TestExploder : public QObject
{
    Q_OBJECT

private slots:
    void streamExamples_data();
    void streamExamples();
    void stoppedDecoderReturnsZeros();
    void readCountsAndNullDestination();
    void ownsDevice_data();
    void ownsDevice();
    void composedStreams_data();
    void composedStreams();
    void devicePullsBlocksOnlyWhenNeeded();
    void shortDevice_data();
    void shortDevice();
    void cutAtBlockEnd();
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

// The reads the decoder must have made once it has taken `bitsTaken` bits of a
// stream with budget `length`: the two header bytes, then a block of up to
// 4096 bytes for every block it has reached.
QList<qint64> expectedRequests(int length, qint64 bitsTaken)
{
    QList<qint64> requests = {1, 1};
    const qint64 blocks = bitsTaken <= 0 ? 1 : (bitsTaken - 1) / 8 / 4096 + 1;
    qint64 remaining = length - 2;
    for (qint64 i = 0; i < blocks && remaining > 0; ++i) {
        requests.append(qMin<qint64>(4096, remaining));
        remaining -= requests.back();
    }
    return requests;
}

// Decodes with a random mix of every kind of request and checks each result
// against `expected` (a failed comparison ends the helper and fails the test).
void decodeMixed(Exploder &exploder, const QByteArray &expected, quint32 seed)
{
    QRandomGenerator random(seed);
    qsizetype pos = 0;
    auto want = [&](qsizetype at) {
        return at < expected.size() ? static_cast<unsigned char>(expected.at(at)) : 0u;
    };
    while (!exploder.atEnd() && !exploder.hasError()) {
        switch (random.bounded(6)) {
        case 0: {
            const int count = random.bounded(1, 3000);
            QByteArray part(count, '\0');
            const int n = exploder.read(reinterpret_cast<unsigned char *>(part.data()), count);
            QCOMPARE(part.left(n), expected.mid(pos, n));
            pos += n;
            break;
        }
        case 1:
            pos += exploder.skip(random.bounded(1, 700));
            break;
        case 2:
            pos += exploder.read(nullptr, random.bounded(1, 50));
            break;
        case 3:
            if (pos < expected.size())
                QCOMPARE(exploder.readByte(), quint8(want(pos)));
            else
                QCOMPARE(exploder.readByte(), quint8(0));
            ++pos;
            break;
        case 4:
            QCOMPARE(exploder.readUInt16(), quint16(want(pos) | want(pos + 1) << 8));
            pos += 2;
            break;
        default:
            QCOMPARE(exploder.readUInt32(), quint32(want(pos) | want(pos + 1) << 8 |
                                                    want(pos + 2) << 16 | want(pos + 3) << 24));
            pos += 4;
            break;
        }
    }
    QVERIFY(pos >= expected.size());
    QVERIFY(pos <= expected.size() + 4);
    QVERIFY(exploder.atEnd());
    QVERIFY(!exploder.hasError());
}

// Starts a symbol `offset` bits before the end of the first 4096-byte input
// block, so that its codes and fields are split across the boundary. The end
// marker that every composed stream ends with follows it.
std::function<void(BitWriter &)> acrossFirstBlock(int offset,
                                                  std::function<void(BitWriter &)> symbol)
{
    return [offset, symbol](BitWriter &w) {
        w.literal('x');
        w.padTo(4096 * 8 - offset);
        symbol(w);
    };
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

    DeviceByteSource source(&device, false);
    Exploder exploder(&source, length, false);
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
    QCOMPARE(QString::fromStdString(exploder.errorString()), error);
    QCOMPARE(device.requests, deviceReads);
}

// After the end marker or a failure every operation yields 0 and reads nothing.
void TestExploder::stoppedDecoderReturnsZeros()
{
    for (int length : {8, 2}) {
        RecordingDevice device(aiStream);
        DeviceByteSource source(&device, false);
        Exploder exploder(&source, length, false);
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
    DeviceByteSource source(&buffer, false);
    Exploder exploder(&source, 8, false);
    unsigned char byte = 0xAA;
    QCOMPARE(exploder.read(&byte, 0), 0);
    QCOMPARE(exploder.read(&byte, -3), 0);
    QCOMPARE(byte, 0xAA);
    QCOMPARE(exploder.readByte(), quint8('A'));
    QCOMPARE(exploder.read(nullptr, 4), 4); // IAIA only into the window
    QCOMPARE(exploder.readUInt16(), quint16('I' | 'A' << 8));
    QCOMPARE(exploder.readUInt32(), quint32('I' | 'A' << 8 | 'I' << 16 | 'A' << 24));
    QCOMPARE(decodeInReads(exploder, {1}), QByteArray("I"));
    QCOMPARE(exploder.readByte(), quint8('A'));
    QVERIFY(!exploder.atEnd());
    QCOMPARE(exploder.readByte(), quint8(0)); // the step that meets the end marker
    QVERIFY(exploder.atEnd());
    QVERIFY(!exploder.hasError());
    QCOMPARE(buffer.pos(), qint64(8));
}

void TestExploder::ownsDevice_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("owns");
    QTest::newRow("decoded, owned") << 8 << true;
    QTest::newRow("decoded, not owned") << 8 << false;
    QTest::newRow("failed at once, owned") << 2 << true;
}

// The decoder deletes its source only when it owns it, in any state; a source
// that owns its device deletes the device with it.
void TestExploder::ownsDevice()
{
    QFETCH(int, length);
    QFETCH(bool, owns);
    auto *buffer = new QBuffer;
    buffer->setData(aiStream);
    buffer->open(QIODevice::ReadOnly);
    QPointer<QBuffer> watch(buffer);
    auto *source = new DeviceByteSource(buffer, true);
    {
        Exploder exploder(source, length, owns);
        exploder.skipToEnd();
    }
    QCOMPARE(watch.isNull(), owns);
    if (!owns) {
        QCOMPARE(buffer->pos(), qint64(8));
        delete source;
        QVERIFY(watch.isNull());
    }
}

void TestExploder::composedStreams_data()
{
    QTest::addColumn<int>("dictionaryBits");
    QTest::addColumn<std::function<void(BitWriter &)>>("compose");
    QTest::addColumn<bool>("checkWithStormLib");

    for (int bits : {4, 5, 6}) {
        const QByteArray suffix = " dict " + QByteArray::number(bits);
        // Every length from 2 to 518, each from a different distance.
        QTest::newRow("every length" + suffix)
            << bits << std::function<void(BitWriter &)>([](BitWriter &w) {
                   for (int i = 0; i < 300; ++i)
                       w.literal(static_cast<unsigned char>(i * 7));
                   for (int length = 2; length <= 518; ++length)
                       w.copy(length, (length * 37) % (length == 2 ? 256 : 1024));
               })
            << true;
        // Every distance code, with low bits all clear, all set and mixed.
        QTest::newRow("every distance" + suffix)
            << bits << std::function<void(BitWriter &)>([bits](BitWriter &w) {
                   for (int i = 0; i < 4096; ++i)
                       w.literal(static_cast<unsigned char>(i * 13 + i / 256));
                   const int lowMask = (1 << bits) - 1;
                   for (int code = 0; code < 64; ++code) {
                       for (int low : {0, lowMask, 5 & lowMask})
                           w.copy(3 + code % 5, code << bits | low);
                       w.copy(2, code << 2 | (code & 3));
                   }
               })
            << true;
    }
    // Copies that reach back nearly the whole window read bytes just ahead of
    // where they write in the ring, before they are overwritten.
    for (int bits : {4, 6}) {
        QTest::newRow("copies from the far end of the window, dict " + QByteArray::number(bits))
            << bits << std::function<void(BitWriter &)>([bits](BitWriter &w) {
                   const int windowSize = 64 << bits;
                   for (int i = 0; i < windowSize + 100; ++i)
                       w.literal(static_cast<unsigned char>(i * 11 + i / 251));
                   for (int length = 3; length <= 40; ++length) {
                       for (int ahead = 0; ahead <= length; ++ahead)
                           w.copy(length, windowSize - 1 - ahead);
                   }
               })
            << true;
    }
    // Every short distance, where a copy repeats a pattern of its own output,
    // and the first distances whose copies no longer do so within 8 or 16
    // bytes, each with lengths around those piece sizes.
    QTest::newRow("short distances") << 5 << std::function<void(BitWriter &)>([](BitWriter &w) {
        for (int i = 0; i < 40; ++i)
            w.literal(static_cast<unsigned char>(i * 29 + 1));
        for (int distance = 0; distance <= 20; ++distance) {
            for (int length : {2, 3, 4, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 100, 129, 518}) {
                w.copy(length, distance);
                w.literal(static_cast<unsigned char>(distance + length));
            }
        }
    }) << true;
    QTest::newRow("copy of 518") << 6 << std::function<void(BitWriter &)>([](BitWriter &w) {
        w.literal('p');
        w.literal('q');
        w.literal('r');
        w.copy(518, 2);
        w.copy(518, 4095);
    }) << true;
    QTest::newRow("distance 0 repeats the last byte")
        << 4 << std::function<void(BitWriter &)>([](BitWriter &w) {
               w.literal('z');
               w.copy(10, 0);
           })
        << true;
    // A copy that reaches back before the first output byte reads the window
    // as cleared to zero. (Other decoders differ here, so StormLib is not asked.)
    QTest::newRow("copy before the start yields zeros")
        << 6 << std::function<void(BitWriter &)>([](BitWriter &w) {
               w.copy(20, 4095);
               w.literal('k');
               w.copy(7, 3000);
               w.copy(5, 5);
           })
        << false;
    // The end marker's last bit is the last bit of the budget.
    QTest::newRow("end on the last bit") << 5 << std::function<void(BitWriter &)>([](BitWriter &w) {
        w.literal('e');
        w.padTo(800); // 800 + 16 bits of end marker fill the bytes exactly
    }) << true;
    // Every split of a literal, a long copy, a short copy and the end marker
    // across the first block boundary.
    struct Split
    {
        const char *name;
        int bits;
        std::function<void(BitWriter &)> symbol;
    };
    const QList<Split> splits = {
        {"literal", 9, [](BitWriter &w) { w.literal(0xA5); }},
        {"copy 518 far", 30, [](BitWriter &w) { w.copy(518, 4000); }},
        {"copy 2", 14, [](BitWriter &w) { w.copy(2, 255); }},
        {"copy 45 code 22", 1 + 6 + 5 + 7 + 6, [](BitWriter &w) { w.copy(45, 22 << 6 | 9); }},
        {"end marker", 16, [](BitWriter &) {}},
    };
    for (const Split &split : splits) {
        for (int offset = 1; offset < split.bits; ++offset) {
            QTest::newRow(QByteArray("split ") + split.name + " at " + QByteArray::number(offset))
                << 6 << acrossFirstBlock(offset, split.symbol) << true;
        }
    }
    // A stream of several blocks with long runs of literals and copies.
    QTest::newRow("four blocks") << 6 << std::function<void(BitWriter &)>([](BitWriter &w) {
        QRandomGenerator random(7);
        while (w.bitCount() < 4 * 4096 * 8) {
            if (random.bounded(3) == 0 || w.output.size() < 10)
                w.literal(static_cast<unsigned char>(random.bounded(256)));
            else
                w.copy(random.bounded(2, 519),
                       random.bounded(qMin<int>(int(w.output.size()), 256)));
        }
    }) << true;
}

// Streams composed symbol by symbol decode to exactly what was composed on
// either path, read their device as the budget says, and agree with StormLib.
void TestExploder::composedStreams()
{
    QFETCH(int, dictionaryBits);
    QFETCH(std::function<void(BitWriter &)>, compose);
    QFETCH(bool, checkWithStormLib);

    BitWriter writer(dictionaryBits);
    compose(writer);
    writer.endOfStream();
    const QByteArray stream = writer.stream();
    const int length = int(stream.size());

    // Both ways of taking symbols: cut from 64-bit loads where the block
    // allows, and bit by bit throughout.
    for (const bool carefulOnly : {false, true}) {
        RecordingDevice device(stream);
        DeviceByteSource source(&device, false);
        Exploder exploder(&source, length, false);
        if (carefulOnly)
            exploder.useCarefulPathOnly();
        decodeMixed(exploder, writer.output, quint32(length));
        QCOMPARE(device.requests, expectedRequests(length, writer.bitCount()));
        QCOMPARE(device.delivered, qint64(length));
        if (QTest::currentTestFailed()) {
            qWarning("failed with %s", carefulOnly ? "every symbol taken bit by bit"
                                                   : "symbols cut from 64-bit loads");
            return;
        }
    }
    {
        QBuffer buffer;
        buffer.setData(stream);
        buffer.open(QIODevice::ReadOnly);
        DeviceByteSource source(&buffer, false);
        Exploder exploder(&source, length, false);
        // Room for more than the stream holds: what lies beyond its bytes stays
        // as it was.
        QByteArray out(writer.output.size() + 20, '\x5a');
        QCOMPARE(exploder.read(reinterpret_cast<unsigned char *>(out.data()), int(out.size())),
                 int(writer.output.size()));
        QCOMPARE(out.left(writer.output.size()), writer.output);
        QCOMPARE(out.mid(writer.output.size()), QByteArray(20, '\x5a'));
        QVERIFY(exploder.atEnd());
        QCOMPARE(buffer.pos(), qint64(length));
    }
    if (checkWithStormLib) {
        QByteArray reference(int(writer.output.size()) + 16, '\0');
        int referenceLength = int(reference.size());
        QByteArray input = stream;
        QCOMPARE(SCompExplode(reference.data(), &referenceLength, input.data(), length), 1);
        QCOMPARE(reference.left(referenceLength), writer.output);
    }
}

// Decoding byte by byte, the decoder has asked the device for exactly the
// blocks that the bits taken so far lie in: no block is fetched early.
void TestExploder::devicePullsBlocksOnlyWhenNeeded()
{
    BitWriter writer(5);
    QRandomGenerator random(11);
    while (writer.bitCount() < (10000 - 2) * 8 - 16 - 100) {
        if (random.bounded(2) == 0 || writer.output.isEmpty())
            writer.literal(static_cast<unsigned char>(random.bounded(256)));
        else
            writer.copy(random.bounded(2, 40),
                        random.bounded(int(qMin<qsizetype>(256, writer.output.size()))));
    }
    writer.padTo((10000 - 2) * 8 - 16);
    writer.endOfStream();
    const QByteArray stream = writer.stream();
    QCOMPARE(stream.size(), 10000);

    RecordingDevice device(stream);

    DeviceByteSource source(&device, false);
    Exploder exploder(&source, 10000, false);
    QCOMPARE(device.requests, (QList<qint64>{1, 1, 4096}));
    for (qsizetype i = 0; i < writer.output.size(); ++i) {
        QCOMPARE(exploder.readByte(), quint8(writer.output.at(i)));
        QCOMPARE(device.requests, expectedRequests(10000, writer.bitsTakenBy.at(i)));
    }
    exploder.skipToEnd();
    QVERIFY(exploder.atEnd());
    QCOMPARE(device.requests, (QList<qint64>{1, 1, 4096, 4096, 1806}));
    QCOMPARE(device.delivered, qint64(10000));
}

void TestExploder::shortDevice_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<QList<qint64>>("requests");

    // The budget is 10000 bytes, but the device ends early.
    QTest::newRow("no header") << 0 << QList<qint64>{1};
    QTest::newRow("half a header") << 1 << QList<qint64>{1, 1};
    QTest::newRow("header only") << 2 << QList<qint64>{1, 1, 4096};
    QTest::newRow("inside the first block") << 1000 << QList<qint64>{1, 1, 4096};
    QTest::newRow("at the first block's end") << 4098 << QList<qint64>{1, 1, 4096, 4096};
    QTest::newRow("inside the second block") << 6000 << QList<qint64>{1, 1, 4096, 4096};
}

// A device that delivers less than the budget ends the input where it ends:
// what was read decodes as usual, then "Unexpected EOF".
void TestExploder::shortDevice()
{
    QFETCH(int, available);
    QFETCH(QList<qint64>, requests);

    BitWriter writer(6);
    for (int i = 0; writer.bitCount() < (10000 - 2) * 8 - 16 - 100; ++i)
        writer.literal(static_cast<unsigned char>(i));
    writer.padTo((10000 - 2) * 8 - 16);
    writer.endOfStream();
    const QByteArray stream = writer.stream();

    RecordingDevice device(stream, available);

    DeviceByteSource source(&device, false);
    Exploder exploder(&source, 10000, false);
    QByteArray out(20000, '\0');
    const int n = exploder.read(reinterpret_cast<unsigned char *>(out.data()), int(out.size()));
    QVERIFY(exploder.hasError());
    QCOMPARE(exploder.errorString(), std::string("Unexpected EOF"));
    QCOMPARE(device.requests, requests);
    // Every complete literal within the bytes read comes out intact.
    const qsizetype intact = qMax(0, (available - 2) * 8 / 9);
    QVERIFY(n >= intact);
    QCOMPARE(out.left(intact), writer.output.left(intact));
}

// A budget that ends exactly at a block boundary in the middle of the stream
// reads no further and fails when the next bit is needed.
void TestExploder::cutAtBlockEnd()
{
    BitWriter writer(4);
    for (int i = 0; writer.stream().size() < 9000; ++i)
        writer.literal(static_cast<unsigned char>(i * 3));
    writer.endOfStream();
    RecordingDevice device(writer.stream());
    DeviceByteSource source(&device, false);
    Exploder exploder(&source, 4098, false);
    exploder.skipToEnd();
    QVERIFY(exploder.hasError());
    QCOMPARE(device.requests, (QList<qint64>{1, 1, 4096}));
    QCOMPARE(device.delivered, qint64(4098));
}

QTEST_GUILESS_MAIN(TestExploder)
#include "tst_exploder.moc"
