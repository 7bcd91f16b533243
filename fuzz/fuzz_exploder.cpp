// Fuzzes the Exploder: arbitrary bytes as one stream, with an arbitrary budget
// and an arbitrary mix of requests. Each input is decoded three times: in large
// reads, in large reads with every symbol taken bit by bit (the careful path),
// and in the mixed requests. All three must agree byte for byte, end in the
// same state and read the device the same way; the budget must never be
// exceeded and a stopped decoder must yield nothing more.
//
// Input: byte 0 chooses the budget (bits 0-1; 0: the stream's size, 1: shorter
// by the number in bytes 1-2, 2: longer by it, so the device ends first, 3:
// that number itself as a signed 16-bit value) and, in bit 2, whether the mixed
// requests take the careful path too; byte 3 seeds the requests; the rest is
// the stream.
//
// Run with -write_seeds=DIR [REALDATA] to write the seed inputs instead: the
// hand-composed streams of the tests and every compressed chunk of the saved
// games in REALDATA.

#include "bitwriter.h"
#include "explode/exploder.h"
#include "gamefile/savedgamelayout.h"
#include "recordingsource.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "exploder fuzzer: %s\n", what);
        std::abort();
    }
}

// A small deterministic generator for the request mix.
struct Mix
{
    quint32 state;
    quint32 next(quint32 bound)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

struct Outcome
{
    bool atEnd;
    bool hasError;
    std::string error;
    std::vector<std::int64_t> requests;
};

Outcome finish(Exploder &exploder, RecordingSource &device, int budget)
{
    exploder.skipToEnd();
    check(exploder.atEnd() != exploder.hasError(),
          "a finished decoder is neither ended nor failed");
    check(exploder.hasError() == !exploder.errorString().empty(), "error flag and message differ");
    // After the end every request yields nothing and reads nothing.
    const std::vector<std::int64_t> requests = device.requests;
    unsigned char byte = 0;
    check(exploder.read(&byte, 1) == 0 && exploder.skip(10) == 0 && exploder.readByte() == 0 &&
              exploder.readUInt16() == 0 && exploder.readUInt32() == 0,
          "a stopped decoder produced bytes");
    check(device.requests == requests, "a stopped decoder read the device");
    std::int64_t asked = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        asked += requests[i];
        if (i < 2)
            check(requests[i] == 1, "a header read is not of 1 byte");
        else if (i + 1 < requests.size())
            check(requests[i] == 4096, "an input block before the last is not 4096 bytes");
    }
    check(asked <= qMax(budget, 0), "the decoder asked for more than its budget");
    return {exploder.atEnd(), exploder.hasError(), exploder.errorString(), requests};
}

int writeSeeds(const QString &folder, const QString &realData)
{
    QDir().mkpath(folder);
    int written = 0;
    auto save = [&](const QByteArray &stream, const QString &name) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray(4, '\0') + stream);
            ++written;
        }
    };
    // Hand-composed streams: every length and distance code, a long copy, and
    // symbols across the first block boundary.
    for (int bits = 4; bits <= 6; ++bits) {
        BitWriter codes(bits);
        for (int i = 0; i < 300; ++i)
            codes.literal(static_cast<unsigned char>(i * 7));
        for (int length = 2; length <= 518; ++length)
            codes.copy(length, (length * 37) % 256);
        for (int code = 0; code < 64; ++code)
            codes.copy(3 + code % 5, code << bits | (code & ((1 << bits) - 1)));
        codes.endOfStream();
        save(codes.stream(), QStringLiteral("codes-dict%1").arg(bits));
    }
    for (int offset = 1; offset < 30; offset += 3) {
        BitWriter split(6);
        split.literal('x');
        split.padTo(4096 * 8 - offset);
        split.copy(518, 4000);
        split.endOfStream();
        save(split.stream(), QStringLiteral("split-%1").arg(offset));
    }
    save(QByteArray::fromHex("00048224258F807F"), QStringLiteral("aiai"));
    save(QByteArray::fromHex("0006C202FE01"), QStringLiteral("single-a"));
    // The real chunks.
    const QDir real(realData);
    for (const QString &name : real.entryList({QStringLiteral("*.sav")}, QDir::Files)) {
        QFile file(real.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray game = file.readAll();
        for (const SavedGameItemSpan &item :
             savedGameItemSpans(std::vector<unsigned char>(game.begin(), game.end())))
            if (item.compressed)
                save(game.mid(item.offset, item.length),
                     QStringLiteral("%1-item%2").arg(name).arg(item.number));
    }
    std::printf("wrote %d exploder seeds\n", written);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-write_seeds=", 13) == 0) {
            const QString realData =
                i + 1 < *argc ? QString::fromLocal8Bit((*argv)[i + 1]) : QString();
            std::exit(writeSeeds(QString::fromLocal8Bit((*argv)[i] + 13), realData));
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const int number = data[1] | data[2] << 8;
    const unsigned char *stream = data + 4;
    const int streamSize = int(size - 4);
    int budget = streamSize;
    switch (data[0] & 3) {
    case 1:
        budget = streamSize - number % (streamSize + 1);
        break;
    case 2:
        budget = streamSize + number;
        break;
    case 3:
        budget = static_cast<qint16>(number);
        break;
    }

    // Large reads on either path; the fast path's output is the reference.
    auto decodeInLargeReads = [&](bool carefulOnly, std::vector<unsigned char> &out) {
        RecordingSource device(stream, streamSize);
        Exploder exploder(&device, budget, false);
        if (carefulOnly)
            exploder.useCarefulPathOnly();
        std::vector<unsigned char> block(65536);
        for (;;) {
            const int n = exploder.read(block.data(), int(block.size()));
            check(n >= 0 && n <= int(block.size()), "read returned more than asked");
            out.insert(out.end(), block.begin(), block.begin() + n);
            if (n < int(block.size()))
                break;
        }
        return finish(exploder, device, budget);
    };
    std::vector<unsigned char> reference;
    const Outcome first = decodeInLargeReads(false, reference);
    std::vector<unsigned char> careful;
    const Outcome carefulOutcome = decodeInLargeReads(true, careful);
    check(careful == reference, "the careful path decoded other bytes");
    check(carefulOutcome.atEnd == first.atEnd && carefulOutcome.error == first.error,
          "the careful path ended differently");
    check(carefulOutcome.requests == first.requests,
          "the careful path read the device differently");

    // A mix of every kind of request.
    RecordingSource device(stream, streamSize);
    Exploder exploder(&device, budget, false);
    if (data[0] & 4)
        exploder.useCarefulPathOnly();
    Mix mix = {data[3] * 2654435761u + 1};
    size_t pos = 0;
    auto expect = [&](size_t at) { return at < reference.size() ? reference[at] : 0; };
    unsigned char part[3000];
    for (int request = 0; request < 200000 && !exploder.atEnd() && !exploder.hasError();
         ++request) {
        switch (mix.next(7)) {
        case 0: {
            const int count = int(mix.next(sizeof part + 3)) - 2; // includes 0 and negative
            const int n = exploder.read(part, count);
            check(n >= 0 && n <= qMax(count, 0), "read returned more than asked");
            for (int i = 0; i < n; ++i)
                check(part[i] == expect(pos + size_t(i)), "mixed reads decoded other bytes");
            pos += size_t(n);
            break;
        }
        case 1: {
            const int count = int(mix.next(2000));
            const int n = exploder.skip(count);
            check(n >= 0 && n <= count, "skip returned more than asked");
            pos += size_t(n);
            break;
        }
        case 2: {
            const int count = int(mix.next(50));
            const int n = exploder.read(nullptr, count);
            check(n >= 0 && n <= count, "read into null returned more than asked");
            pos += size_t(n);
            break;
        }
        case 3:
            if (exploder.readByte() != expect(pos))
                check(pos >= reference.size(), "readByte decoded another byte");
            ++pos;
            break;
        case 4: {
            const quint16 value = exploder.readUInt16();
            if (pos + 2 <= reference.size())
                check(value == (expect(pos) | expect(pos + 1) << 8),
                      "readUInt16 decoded other bytes");
            pos += 2;
            break;
        }
        default: {
            const quint32 value = exploder.readUInt32();
            if (pos + 4 <= reference.size())
                check(value == (quint32(expect(pos)) | quint32(expect(pos + 1)) << 8 |
                                quint32(expect(pos + 2)) << 16 | quint32(expect(pos + 3)) << 24),
                      "readUInt32 decoded other bytes");
            pos += 4;
            break;
        }
        }
    }
    const Outcome second = finish(exploder, device, budget);
    check(first.atEnd == second.atEnd && first.error == second.error,
          "the mixed requests ended differently");
    check(first.requests == second.requests, "the mixed requests read the device differently");
    return 0;
}
