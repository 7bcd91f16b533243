// orvindel-bench [--rounds N] [FILE...]
//
// Decodes every compressed chunk of the given saved games with the Exploder
// (from memory), with StormLib's SCompExplode and with libdynamite's
// dynamite_explode, alternating the decoders round by round, checks that all
// three agree, and prints the median throughput of decoded output of each.
// For each saved game it also times the whole minimap job next to the Exploder
// alone on the four chunks that the job decodes, and the job that also reads the
// file's facts in the same pass (what --info costs). The last line is the
// Exploder/StormLib throughput ratio.
//
// Without FILE it uses the demo saved game, or, when that is missing, chunks
// made by compressing synthetic map-like data with SCompImplode.

#include "explode/bytesource.h"
#include "explode/exploder.h"
#include "gamefile/gamefilereader.h"
#include "gamefile/savedgamelayout.h"
#include "gamefilebuilder.h"
#include "job/minimapjob.h"
#include "render/indexedimage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <StormLib.h>
// libdynamite's header has no C++ guard of its own.
extern "C" {
#include <libdynamite.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Chunk
{
    QString game;        // file name, or "synthetic"
    int item = 0;        // item number in the saved game
    QByteArray stream;   // the compressed bytes
    QByteArray expected; // what they decode to (from StormLib, checked against the others)
};

// The largest decoded chunk of a saved game is the 128000-byte figure list;
// leave room for streams that decode to more.
const int outputCapacity = 1 << 20;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each decoder decodes one chunk into out and returns the number of bytes, or -1.

int decodeWithExploder(const Chunk &chunk, MemoryByteSource &source, unsigned char *out)
{
    source.seek(0);
    Exploder exploder(&source, int(chunk.stream.size()), false);
    const int n = exploder.read(out, outputCapacity);
    exploder.skipToEnd();
    return exploder.hasError() ? -1 : n;
}

int decodeWithStormLib(QByteArray &stream, unsigned char *out)
{
    int outLength = outputCapacity;
    if (SCompExplode(out, &outLength, stream.data(), int(stream.size())) != 1)
        return -1;
    return outLength;
}

struct DynamiteCookie
{
    const QByteArray *in;
    qsizetype inPos;
    unsigned char *out;
    size_t outPos;
};

size_t dynamiteRead(void *buffer, size_t size, void *cookie)
{
    auto *c = static_cast<DynamiteCookie *>(cookie);
    const size_t n = std::min(size, size_t(c->in->size() - c->inPos));
    std::memcpy(buffer, c->in->constData() + c->inPos, n);
    c->inPos += qsizetype(n);
    return n;
}

size_t dynamiteWrite(void *buffer, size_t size, void *cookie)
{
    auto *c = static_cast<DynamiteCookie *>(cookie);
    const size_t n = std::min(size, size_t(outputCapacity) - c->outPos);
    std::memcpy(c->out + c->outPos, buffer, n);
    c->outPos += n;
    return n;
}

int decodeWithDynamite(const QByteArray &stream, unsigned char *out)
{
    DynamiteCookie cookie = {&stream, 0, out, 0};
    if (dynamite_explode(dynamiteRead, dynamiteWrite, &cookie) != DYNAMITE_SUCCESS)
        return -1;
    return int(cookie.outPos);
}

// Map-like stand-ins for the chunks of a saved game: 16-bit and 8-bit grids of
// slowly varying values with some noise, and sparse 128-byte records.
QList<QByteArray> syntheticChunkData()
{
    QRandomGenerator random(1);
    QList<QByteArray> chunks;
    auto shortGrid = [&](int base) {
        QByteArray grid(52488, '\0');
        for (int cell = 0; cell < 26244; ++cell) {
            const int value =
                base + (cell % 162) / 11 + (cell / 162) / 13 + (random.bounded(8) == 0);
            grid[2 * cell] = char(value & 0xff);
            grid[2 * cell + 1] = char(value >> 8);
        }
        return grid;
    };
    auto byteGrid = [&](int modulus) {
        QByteArray grid(26244, '\0');
        for (int cell = 0; cell < 26244; ++cell)
            grid[cell] = char(random.bounded(6) == 0 ? random.bounded(modulus) : cell / 900);
        return grid;
    };
    QByteArray figures(128000, '\0');
    for (int record = 0; record < 300; ++record) {
        for (int i = 0; i < 40; ++i)
            figures[record * 128 + random.bounded(128)] = char(random.bounded(256));
    }
    chunks << shortGrid(0x2a0) << byteGrid(4) << byteGrid(16) << shortGrid(0x10) << byteGrid(3)
           << shortGrid(0x100) << figures << byteGrid(200);
    return chunks;
}

// The chunks before the scenario block, as far as the minimap walk reaches, but
// not the figure routes: the walk steps over them by their length field, and the
// demo stores them plainly.
bool decodedByBench(int item)
{
    return item < 41 && !savedGameItem(item).nonPositiveLengthIsPlain;
}

struct Game
{
    QString name;
    QByteArray contents;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 21;
    QStringList paths;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) {
            bool ok = false;
            rounds = args[++i].toInt(&ok);
            if (!ok || rounds < 1) {
                std::fprintf(stderr, "orvindel-bench: --rounds needs a positive number\n");
                return 2;
            }
        } else if (args[i].startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "usage: orvindel-bench [--rounds N] [FILE...]\n");
            return 2;
        } else {
            paths << args[i];
        }
    }
    if (paths.isEmpty()) {
        const QString demo = QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/demo.sav");
        if (QFileInfo::exists(demo))
            paths << demo;
    }

    QList<Game> games;
    QList<Chunk> chunks;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "orvindel-bench: cannot open %s\n", qPrintable(path));
            return 1;
        }
        Game game = {QFileInfo(path).fileName(), file.readAll()};
        bool complete = false;
        const std::vector<SavedGameItemSpan> items = savedGameItemSpans(
            std::vector<unsigned char>(game.contents.begin(), game.contents.end()), &complete);
        for (const SavedGameItemSpan &item : items)
            if (item.compressed && decodedByBench(item.number))
                chunks.append({game.name, item.number, game.contents.mid(item.offset, item.length),
                               QByteArray()});
        if (!complete)
            std::fprintf(stderr,
                         "orvindel-bench: %s ends inside item %d; using the chunks before\n",
                         qPrintable(game.name), int(items.size()) + 1);
        games.append(game);
    }
    if (paths.isEmpty()) {
        std::printf("no saved game given and no demo found: using synthetic chunks\n");
        int item = 0;
        for (const QByteArray &data : syntheticChunkData())
            chunks.append({QStringLiteral("synthetic"), ++item, GameFileBuilder::implode(data),
                           QByteArray()});
    }
    if (chunks.isEmpty()) {
        std::fprintf(stderr, "orvindel-bench: no compressed chunks found\n");
        return 1;
    }

    // One untimed pass: the three decoders must agree on every chunk.
    std::vector<unsigned char> out(outputCapacity);
    std::vector<std::unique_ptr<MemoryByteSource>> sources;
    qint64 decodedBytes = 0;
    qint64 compressedBytes = 0;
    for (Chunk &chunk : chunks) {
        sources.push_back(std::make_unique<MemoryByteSource>(
            reinterpret_cast<const unsigned char *>(chunk.stream.constData()),
            chunk.stream.size()));
        const int storm = decodeWithStormLib(chunk.stream, out.data());
        const QByteArray stormBytes(reinterpret_cast<const char *>(out.data()), qMax(storm, 0));
        const int dynamite = decodeWithDynamite(chunk.stream, out.data());
        const QByteArray dynamiteBytes(reinterpret_cast<const char *>(out.data()),
                                       qMax(dynamite, 0));
        const int exploder = decodeWithExploder(chunk, *sources.back(), out.data());
        const QByteArray exploderBytes(reinterpret_cast<const char *>(out.data()),
                                       qMax(exploder, 0));
        if (storm < 0 || dynamite < 0 || exploder < 0 || stormBytes != dynamiteBytes ||
            stormBytes != exploderBytes) {
            std::fprintf(stderr,
                         "orvindel-bench: decoders disagree on %s item %d "
                         "(exploder %d, stormlib %d, dynamite %d bytes)\n",
                         qPrintable(chunk.game), chunk.item, exploder, storm, dynamite);
            return 1;
        }
        chunk.expected = stormBytes;
        decodedBytes += stormBytes.size();
        compressedBytes += chunk.stream.size();
    }
    std::printf("%d chunks: %lld bytes compressed, %lld decoded; %d rounds\n", int(chunks.size()),
                compressedBytes, decodedBytes, rounds);

    // Timed rounds; the decoder order rotates each round so that none always
    // runs first on a cold cache. Every round's output is checked untimed.
    enum
    {
        exploderIndex,
        stormIndex,
        dynamiteIndex,
        decoderCount
    };
    const char *names[decoderCount] = {"exploder", "stormlib", "dynamite"};
    std::vector<double> megabytesPerSecond[decoderCount];
    std::vector<std::vector<unsigned char>> outputs(chunks.size(),
                                                    std::vector<unsigned char>(outputCapacity));
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < decoderCount; ++k) {
            const int decoder = (round + k) % decoderCount;
            std::vector<int> sizes(chunks.size());
            QElapsedTimer timer;
            timer.start();
            for (qsizetype i = 0; i < chunks.size(); ++i) {
                unsigned char *dest = outputs[i].data();
                if (decoder == exploderIndex)
                    sizes[i] = decodeWithExploder(chunks[i], *sources[size_t(i)], dest);
                else if (decoder == stormIndex)
                    sizes[i] = decodeWithStormLib(chunks[i].stream, dest);
                else
                    sizes[i] = decodeWithDynamite(chunks[i].stream, dest);
            }
            const qint64 nanoseconds = timer.nsecsElapsed();
            for (qsizetype i = 0; i < chunks.size(); ++i) {
                const QByteArray &expected = chunks[i].expected;
                if (sizes[i] != expected.size() ||
                    std::memcmp(outputs[i].data(), expected.constData(), size_t(expected.size())) !=
                        0) {
                    std::fprintf(stderr, "orvindel-bench: %s gave different bytes on %s item %d\n",
                                 names[decoder], qPrintable(chunks[i].game), chunks[i].item);
                    return 1;
                }
            }
            megabytesPerSecond[decoder].push_back(double(decodedBytes) * 1e3 /
                                                  double(qMax<qint64>(nanoseconds, 1)));
        }
    }
    double medians[decoderCount];
    for (int d = 0; d < decoderCount; ++d) {
        medians[d] = median(megabytesPerSecond[d]);
        std::printf("%-9s %8.1f MB/s (median of %d rounds)\n", names[d], medians[d], rounds);
    }

    // The whole minimap job per saved game, next to the Exploder alone on the
    // four chunks it decodes: graphic grid (item 3), footprint grid (4), terrain
    // grid (6) and figure list (17), each read to its decoded size and then to
    // its end marker, as the job does.
    for (const Game &game : games) {
        struct Needed
        {
            int item;
            int size;
        };
        const Needed needed[] = {{3, 52488}, {4, 26244}, {6, 52488}, {17, 128000}};
        QList<QByteArray> streams;
        const std::vector<SavedGameItemSpan> items = savedGameItemSpans(
            std::vector<unsigned char>(game.contents.begin(), game.contents.end()));
        for (const Needed &n : needed) {
            for (const SavedGameItemSpan &item : items) {
                if (item.number == n.item && item.compressed)
                    streams.append(game.contents.mid(item.offset, item.length));
            }
        }
        if (streams.size() != 4) {
            std::printf("%s: not a complete saved game, job not timed\n", qPrintable(game.name));
            continue;
        }
        std::vector<double> jobTimes;
        std::vector<double> factsTimes;
        std::vector<double> decodeTimes;
        QString failure;
        const auto runJob = [&game, &failure](bool readFacts) {
            QElapsedTimer timer;
            timer.start();
            MemoryByteSource source(
                reinterpret_cast<const unsigned char *>(game.contents.constData()),
                game.contents.size());
            GameFileReader reader(&source);
            JobOptions options;
            options.readFacts = readFacts;
            const MinimapResult result = createMinimap(reader, options);
            if (!result.image)
                failure = QString::fromStdString(result.failureReason);
            return double(timer.nsecsElapsed()) / 1e6;
        };
        for (int round = 0; round < rounds; ++round) {
            // The job with and without the facts, in turns, so that neither
            // always runs on a cache the other has warmed.
            if (round % 2) {
                factsTimes.push_back(runJob(true));
                jobTimes.push_back(runJob(false));
            } else {
                jobTimes.push_back(runJob(false));
                factsTimes.push_back(runJob(true));
            }
            QElapsedTimer timer;

            timer.start();
            for (int i = 0; i < 4; ++i) {
                MemoryByteSource source(
                    reinterpret_cast<const unsigned char *>(streams[i].constData()),
                    streams[i].size());
                Exploder exploder(&source, int(streams[i].size()), false);
                exploder.read(out.data(), needed[i].size);
                exploder.skipToEnd();
            }
            decodeTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        const double job = median(jobTimes);
        const double withFacts = median(factsTimes);
        const double decode = median(decodeTimes);
        std::printf(
            "%s: minimap job %.3f ms, exploder on its four chunks %.3f ms (job/decode "
            "%.2f); with facts %.3f ms (x%.2f)%s\n",
            qPrintable(game.name), job, decode, job / decode, withFacts, withFacts / job,
            failure.isEmpty() ? "" : qPrintable(QStringLiteral(" [job failed: ") + failure + "]"));
    }

    std::printf("exploder/stormlib throughput ratio: %.2f\n",
                medians[exploderIndex] / medians[stormIndex]);
    return 0;
}
