#include "bytes.h"
#include "explode/bytesource.h"
#include "explode/exploder.h"
#include "gamefile/savedgamelayout.h"
#include "gamefilebuilder.h"
#include "realdata.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <StormLib.h>

// The decoder against StormLib, an independent DCL implementation: data that
// StormLib compresses decodes back to itself, and every chunk of the real saved
// games decodes to what StormLib makes of it.
class TestExplodeRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void stormLibImplode_data();
    void stormLibImplode();
    void realChunks();
};

namespace {

// Decodes from memory in reads of random sizes, then skipToEnd.
QByteArray explodeInRandomReads(const QByteArray &stream, quint32 seed, bool *clean)
{
    MemoryByteSource source(reinterpret_cast<const unsigned char *>(stream.constData()),
                            stream.size());
    QRandomGenerator random(seed);
    QByteArray out;
    {
        Exploder exploder(&source, int(stream.size()), false);
        for (;;) {
            // Mostly small reads, some large ones.
            const int count =
                random.bounded(8) == 0 ? random.bounded(1, 70000) : random.bounded(1, 40);
            QByteArray part(count, '\0');
            const int n = exploder.read(reinterpret_cast<unsigned char *>(part.data()), count);
            out += part.left(n);
            if (n < count)
                break;
        }
        exploder.skipToEnd();
        *clean = exploder.atEnd() && !exploder.hasError() && source.position() == stream.size();
    }
    return out;
}

QByteArray makeData(const QByteArray &kind, int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray data(size, '\0');
    if (kind == "random") {
        for (char &c : data)
            c = static_cast<char>(random.bounded(256));
    } else if (kind == "runs") {
        for (int i = 0; i < size;) {
            const char value = static_cast<char>(random.bounded(4) * 60);
            for (int run = random.bounded(1, 900); run > 0 && i < size; --run)
                data[i++] = value;
        }
    } else if (kind == "text") {
        static const char *words[] = {"the ",   "forum ",      "of ",  "Caesar ", "granary ",
                                      "road, ", "prefecture ", "and ", "a ",      "plaza.\n"};
        QByteArray text;
        while (text.size() < size)
            text += words[random.bounded(10)];
        data = text.left(size);
    } else if (kind == "grid") {
        // 16-bit cells in rows of 162 with slowly varying values, like a map.
        for (int i = 0; i + 1 < size; i += 2) {
            const int cell = i / 2;
            const int value =
                0x2a0 + (cell % 162) / 9 + (cell / 162) / 7 + (random.bounded(10) == 0);
            data[i] = static_cast<char>(value & 0xff);
            data[i + 1] = static_cast<char>(value >> 8);
        }
    } else if (kind == "zeros") {
        // already zero
    }
    return data;
}

} // namespace

void TestExplodeRoundTrip::stormLibImplode_data()
{
    QTest::addColumn<QByteArray>("data");

    // Sizes around StormLib's window choices (1536, 3072) and the input block.
    const QList<int> sizes = {1,    2,    3,    17,   255,   1000,  1535,   1536,  3071,
                              3072, 4095, 4096, 4097, 10000, 52488, 128000, 300000};
    for (const QByteArray kind : {"random", "runs", "text", "grid", "zeros"}) {
        for (int size : sizes)
            QTest::newRow(kind + " " + QByteArray::number(size))
                << makeData(kind, size, quint32(size));
    }
    // Real decoded grids and figure lists, compressed again by StormLib.
    const QStringList games = realFiles(QStringLiteral("*.sav"));
    if (!games.isEmpty()) {
        QFile file(realDataDir() + QLatin1Char('/') + games.first());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray game = file.readAll();
            for (const SavedGameItemSpan &chunk : savedGameItemSpans(bytesOf(game))) {
                if (!chunk.compressed)
                    continue;
                QByteArray stream = game.mid(chunk.offset, chunk.length);
                QByteArray decoded(1 << 20, '\0');
                int decodedLength = int(decoded.size());
                if (SCompExplode(decoded.data(), &decodedLength, stream.data(),
                                 int(stream.size())) == 1)
                    QTest::newRow(
                        qPrintable(games.first() + " item " + QString::number(chunk.number)))
                        << decoded.left(decodedLength);
            }
        }
    }
}

void TestExplodeRoundTrip::stormLibImplode()
{
    QFETCH(QByteArray, data);
    const QByteArray stream = GameFileBuilder::implode(data);
    QVERIFY(!stream.isEmpty());
    // StormLib picks the window by input size, so the rows cover all three.
    QCOMPARE(int(stream.at(1)), data.size() < 1536 ? 4 : data.size() < 3072 ? 5 : 6);
    bool clean = false;
    QCOMPARE(explodeInRandomReads(stream, quint32(data.size()), &clean), data);
    QVERIFY(clean);
}

void TestExplodeRoundTrip::realChunks()
{
    const QStringList games = realFiles(QStringLiteral("*.sav"));
    if (!haveRealData() || games.isEmpty())
        QSKIP(realDataMissing());
    int checked = 0;
    for (const QString &game : games) {
        QFile file(realDataDir() + QLatin1Char('/') + game);
        QVERIFY(file.open(QIODevice::ReadOnly));
        bool complete = false;
        const QByteArray contents = file.readAll();
        const std::vector<SavedGameItemSpan> items =
            savedGameItemSpans(bytesOf(contents), &complete);
        QVERIFY2(complete, qPrintable(game));
        for (const SavedGameItemSpan &chunk : items) {
            if (!chunk.compressed)
                continue;
            QByteArray stream = contents.mid(chunk.offset, chunk.length);
            QByteArray reference(1 << 20, '\0');
            int referenceLength = int(reference.size());
            QCOMPARE(
                SCompExplode(reference.data(), &referenceLength, stream.data(), int(stream.size())),
                1);
            bool clean = false;
            const QByteArray decoded = explodeInRandomReads(stream, quint32(chunk.offset), &clean);
            QVERIFY2(decoded == reference.left(referenceLength),
                     qPrintable(game + " item " + QString::number(chunk.number)));
            QVERIFY2(clean, qPrintable(game + " item " + QString::number(chunk.number)));
            ++checked;
        }
    }
    qInfo("%d chunks of %d saved games checked", checked, int(games.size()));
}

QTEST_GUILESS_MAIN(TestExplodeRoundTrip)
#include "tst_explode_roundtrip.moc"
