#include "inflate/inflater.h"
#include "testfiles.h"
#include "zlibreference.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <zlib.h>

#include <string>

// The inflate against zlib's compressor and decompressor, and against small
// hand-made streams for the damage that zlib never writes.
class TestInflater : public QObject
{
    Q_OBJECT

private slots:
    void roundTrips_data();
    void roundTrips();
    void newerSavedGamePieces();
    void madeStreams_data();
    void madeStreams();
    void damaged_data();
    void damaged();
    void everyCutEndsEarly_data();
    void everyCutEndsEarly();
    void manyFixedBlocksTakeLittleTime();
};

namespace {

struct Outcome
{
    bool inflated;
    QByteArray bytes;
    QString why;
};

Outcome inflated(const QByteArray &stream, qsizetype size)
{
    // One byte of room more than stated, which must stay untouched.
    QByteArray out(size + 1, '\x5a');
    std::string why;
    const bool ok = inflateZlib(reinterpret_cast<const unsigned char *>(stream.constData()),
                                size_t(stream.size()),
                                reinterpret_cast<unsigned char *>(out.data()), size_t(size), &why);
    if (out.at(size) != '\x5a')
        return {false, QByteArray(), QStringLiteral("wrote past the output")};
    out.chop(1);
    return {ok, ok ? out : QByteArray(), QString::fromStdString(why)};
}

QByteArray compressed(const QByteArray &data, int level, int strategy)
{
    z_stream z = {};
    if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy) != Z_OK)
        return QByteArray();
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray data(size, '\0');
    for (char &c : data)
        c = char(random.bounded(256));
    return data;
}

QByteArray text(qsizetype size)
{
    const char *words[] = {"the ", "governor ", "of ",     "Lugdunum ", "builds ",
                           "a ",   "forum, ",   "temple ", "and ",      "aqueduct.\n"};
    QRandomGenerator random(3);
    QByteArray data;
    while (data.size() < size)
        data += words[random.bounded(10)];
    return data.left(size);
}

QByteArray runs(qsizetype size)
{
    QRandomGenerator random(5);
    QByteArray data;
    while (data.size() < size)
        data += QByteArray(random.bounded(1, 300), char(random.bounded(4)));
    return data.left(size);
}

// A 162 x 162 grid of 32-bit terrain values, in patches as maps have them.
QByteArray terrainGrid()
{
    const quint32 values[] = {0, 1, 4, 0x10004, 2, 0x40, 0x100, 0x108};
    QRandomGenerator random(11);
    QByteArray data;
    for (int y = 0; y < 162; ++y) {
        for (int x = 0; x < 162; ++x) {
            const quint32 value =
                random.bounded(20) == 0 ? values[random.bounded(8)] : values[(x / 9 + y / 13) % 8];
            data.append(reinterpret_cast<const char *>(&value), 4);
        }
    }
    return data;
}

QString newerFilesDir()
{
    return QStringLiteral(ORVINDEL_REAL_DATA_DIR "/../newer-formats");
}

// Writes deflate data bit by bit: fields least significant bit first, Huffman
// codes most significant bit first, as the format sends them.
class DeflateWriter
{
public:
    void field(unsigned value, int n)
    {
        for (int i = 0; i < n; ++i)
            bit((value >> i) & 1u);
    }
    void code(unsigned value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bit((value >> i) & 1u);
    }
    void toByte()
    {
        while (used != 0)
            bit(0);
    }
    void bytes(const QByteArray &data)
    {
        toByte();
        out += data;
    }
    // A symbol of the fixed literal/length code, and one of the fixed distances.
    void fixedSymbol(unsigned symbol)
    {
        if (symbol < 144)
            code(0x30 + symbol, 8);
        else if (symbol < 256)
            code(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            code(symbol - 256, 7);
        else
            code(0xc0 + symbol - 280, 8);
    }
    void fixedDistance(unsigned symbol) { code(symbol, 5); }
    // The whole deflate data written so far, wrapped as a zlib stream of the
    // given decoded bytes.
    QByteArray zlib(const QByteArray &decoded) const
    {
        const uLong check =
            adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(decoded.constData()),
                    uInt(decoded.size()));
        QByteArray stream = QByteArray::fromHex("7801") + out;
        if (used != 0)
            stream += char(pending);
        for (int shift = 24; shift >= 0; shift -= 8)
            stream += char((check >> shift) & 0xff);
        return stream;
    }

private:
    void bit(unsigned b)
    {
        pending = quint8(pending | b << used);
        if (++used == 8) {
            out += char(pending);
            pending = 0;
            used = 0;
        }
    }
    QByteArray out;
    quint8 pending = 0;
    int used = 0;
};

// The canonical codes of a list of code lengths, written independently of the
// inflate's tables: the codes of each length follow those of the shorter ones.
QList<unsigned> canonicalCodes(const QList<int> &lengths)
{
    QList<unsigned> codes(lengths.size(), 0);
    unsigned next = 0;
    for (int bits = 1; bits <= 15; ++bits) {
        for (int symbol = 0; symbol < lengths.size(); ++symbol) {
            if (lengths[symbol] == bits)
                codes[symbol] = next++;
        }
        next <<= 1;
    }
    return codes;
}

// A symbol of the code-length code and its extra bits.
struct LengthSymbol
{
    int symbol;
    unsigned extra;
};

// The header of a last block with codes of its own: the code-length code gives
// symbols 0 to 12 four bits and 13 to 18 five (a complete code), and
// `symbols` are sent with it.
void dynamicHeader(DeflateWriter &w, int literalCount, int distanceCount,
                   const QList<LengthSymbol> &symbols)
{
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    static const int extraBits[3] = {2, 3, 7};
    QList<int> codeLengthLengths(19, 4);
    for (int s = 13; s < 19; ++s)
        codeLengthLengths[s] = 5;
    const QList<unsigned> codes = canonicalCodes(codeLengthLengths);
    w.field(1, 1);
    w.field(2, 2);
    w.field(unsigned(literalCount - 257), 5);
    w.field(unsigned(distanceCount - 1), 5);
    w.field(19 - 4, 4);
    for (int symbol : order)
        w.field(unsigned(codeLengthLengths[symbol]), 3);
    for (const LengthSymbol &s : symbols) {
        w.code(codes[s.symbol], codeLengthLengths[s.symbol]);
        if (s.symbol >= 16)
            w.field(s.extra, extraBits[s.symbol - 16]);
    }
}

// The same, with every length sent as itself.
void dynamicHeader(DeflateWriter &w, const QList<int> &literalLengths,
                   const QList<int> &distanceLengths)
{
    QList<LengthSymbol> symbols;
    for (int length : literalLengths + distanceLengths)
        symbols.append({length, 0});
    dynamicHeader(w, int(literalLengths.size()), int(distanceLengths.size()), symbols);
}

// Literal/length lengths for 257 symbols or up to the last one given: all 0
// but the given ones.
QList<int> literalLengths(std::initializer_list<std::pair<int, int>> given)
{
    QList<int> lengths(257, 0);
    for (const auto &[symbol, length] : given) {
        if (symbol >= lengths.size())
            lengths.resize(symbol + 1, 0);
        lengths[symbol] = length;
    }
    return lengths;
}

// A stored block of the given bytes, last or not.
void storedBlock(DeflateWriter &w, const QByteArray &data, bool last)
{
    w.field(last ? 1 : 0, 1);
    w.field(0, 2);
    const unsigned length = unsigned(data.size());
    QByteArray lengths;
    lengths += char(length & 0xff);
    lengths += char(length >> 8);
    lengths += char(~length & 0xff);
    lengths += char((~length >> 8) & 0xff);
    w.bytes(lengths + data);
}

// A zlib header with the given CMF and FLG's top three bits, its check bits
// made right.
QByteArray header(int cmf, int flagBits)
{
    int flg = flagBits << 5;
    flg += (31 - (cmf * 256 + flg) % 31) % 31;
    return QByteArray(1, char(cmf)) + char(flg);
}

const QByteArray aiStream = QByteArray::fromHex("7801 73F4744440 00 1878037E");

} // namespace

void TestInflater::roundTrips_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("strategy");

    QList<std::pair<QByteArray, QByteArray>> kinds = {
        {"random", randomBytes(200000, 7)},
        {"text", text(200000)},
        {"runs", runs(200000)},
        {"made terrain grid", terrainGrid()},
    };
    // Real grids of 8, 16 and 32 bits, the first of each in a newer saved
    // game as its own pieces decode to, when the files are there.
    const QStringList newer = QDir(newerFilesDir()).entryList({"*.svx"}, QDir::Files);
    if (!newer.isEmpty()) {
        const QByteArray file = readFile(newerFilesDir() + '/' + newer.first());
        const std::vector<ZlibPiece> pieces = findZlibPieces({file.begin(), file.end()});
        for (size_t cellBytes : {1, 2, 4}) {
            for (const ZlibPiece &piece : pieces) {
                if (piece.decoded.size() != 162 * 162 * cellBytes)
                    continue;
                kinds.append({"real grid of " + QByteArray::number(int(cellBytes) * 8) + " bits",
                              QByteArray(reinterpret_cast<const char *>(piece.decoded.data()),
                                         qsizetype(piece.decoded.size()))});
                break;
            }
        }
    }
    const QList<std::tuple<const char *, int, int>> settings = {
        {"level 0", 0, Z_DEFAULT_STRATEGY},  {"level 1", 1, Z_DEFAULT_STRATEGY},
        {"level 6", 6, Z_DEFAULT_STRATEGY},  {"level 9", 9, Z_DEFAULT_STRATEGY},
        {"Huffman only", 6, Z_HUFFMAN_ONLY}, {"runs only (RLE)", 6, Z_RLE},
        {"fixed codes only", 6, Z_FIXED},
    };
    for (const auto &[kind, data] : kinds) {
        for (const auto &[setting, level, strategy] : settings)
            QTest::addRow("%s, %s", kind.constData(), setting) << data << level << strategy;
    }
    QTest::newRow("nothing, level 6") << QByteArray() << 6 << int(Z_DEFAULT_STRATEGY);
    QTest::newRow("nothing, level 0") << QByteArray() << 0 << int(Z_DEFAULT_STRATEGY);
    QTest::newRow("one byte, fixed codes") << QByteArray("x") << 6 << int(Z_FIXED);
}

void TestInflater::roundTrips()
{
    QFETCH(QByteArray, data);
    QFETCH(int, level);
    QFETCH(int, strategy);

    const QByteArray stream = compressed(data, level, strategy);
    QVERIFY(!stream.isEmpty());
    const Outcome outcome = inflated(stream, data.size());
    QCOMPARE(outcome.why, QString());
    QVERIFY(outcome.inflated);
    QVERIFY(outcome.bytes == data);
}

// Every zlib piece of the newer saved games inflates to what zlib makes of it,
// and fails when stated one byte shorter or longer.
void TestInflater::newerSavedGamePieces()
{
    const QStringList files = QDir(newerFilesDir()).entryList({"*.svx"}, QDir::Files);
    if (files.isEmpty())
        QSKIP("the newer saved games are not at ../shared/data/newer-formats; skipping");
    int pieces = 0;
    for (const QString &name : files) {
        const QByteArray file = readFile(newerFilesDir() + '/' + name);
        const std::vector<unsigned char> bytes(file.begin(), file.end());
        for (const ZlibPiece &piece : findZlibPieces(bytes)) {
            const QByteArray stream(reinterpret_cast<const char *>(piece.stream.data()),
                                    qsizetype(piece.stream.size()));
            const QByteArray expected(reinterpret_cast<const char *>(piece.decoded.data()),
                                      qsizetype(piece.decoded.size()));
            const Outcome outcome = inflated(stream, expected.size());
            QVERIFY2(outcome.inflated && outcome.bytes == expected,
                     qPrintable(name + ": piece at " + QString::number(piece.offset) + ": " +
                                outcome.why));
            QVERIFY(!inflated(stream, expected.size() - 1).inflated);
            QVERIFY(!inflated(stream, expected.size() + 1).inflated);
            ++pieces;
        }
    }
    // Each of the newer saved games keeps some twenty of its pieces in zlib.
    QVERIFY2(pieces >= 20 * files.size(), qPrintable(QString::number(pieces)));
}

// Streams that zlib's compressor does not write but the format allows.
void TestInflater::madeStreams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("A I A and a copy (fixed codes)") << aiStream << QByteArray("AIAIAIAIAIAIA");

    DeflateWriter emptyStored;
    storedBlock(emptyStored, QByteArray(), true);
    QTest::newRow("stored block of 0 bytes") << emptyStored.zlib(QByteArray()) << QByteArray();

    const QByteArray full = randomBytes(65535, 13);
    DeflateWriter fullStored;
    storedBlock(fullStored, full, true);
    QTest::newRow("stored block of 65535 bytes") << fullStored.zlib(full) << full;

    // Empty blocks of every kind before the data.
    DeflateWriter empties;
    storedBlock(empties, QByteArray(), false);
    empties.field(0, 1);
    empties.field(1, 2);
    empties.fixedSymbol(256);
    storedBlock(empties, "end", true);
    QTest::newRow("empty stored and fixed blocks first")
        << empties.zlib("end") << QByteArray("end");

    // zlib's compressor never reaches back the whole 32 KiB window.
    const QByteArray window = randomBytes(32768, 17);
    DeflateWriter farBack;
    storedBlock(farBack, window, false);
    farBack.field(1, 1);
    farBack.field(1, 2);
    farBack.fixedSymbol(285); // length 258
    farBack.fixedDistance(29);
    farBack.field(8191, 13); // 24577 + 8191 = 32768
    farBack.fixedSymbol(256);
    QTest::newRow("a copy from 32768 bytes back")
        << farBack.zlib(window + window.left(258)) << window + window.left(258);

    // One code of one bit may stand alone: here the end-of-block symbol, with
    // no distance codes at all.
    DeflateWriter onlyEnd;
    dynamicHeader(onlyEnd, literalLengths({{256, 1}}), {0});
    onlyEnd.code(0, 1);
    QTest::newRow("a single one-bit code, no distance codes") << onlyEnd.zlib({}) << QByteArray();

    // a (10), the length 3 (0) and the end (11); the one distance 1 is 0.
    DeflateWriter oneDistance;
    dynamicHeader(oneDistance, literalLengths({{'a', 2}, {256, 2}, {257, 1}}), {1});
    oneDistance.code(2, 2);
    oneDistance.code(0, 1);
    oneDistance.code(0, 1);
    oneDistance.code(3, 2);
    QTest::newRow("a single one-bit distance code")
        << oneDistance.zlib("aaaa") << QByteArray("aaaa");

    // Lengths sent with the three repeat symbols, a run of zeros going on from
    // the literal/length lengths into the distance lengths: 10 has one bit
    // (0), 256 and 257 three (100, 101), a to d four (1100 to 1111), and the
    // distances 2 and 3 one bit each (0, 1).
    DeflateWriter repeats;
    dynamicHeader(repeats, 260, 3,
                  {{17, 7},
                   {1, 0},
                   {18, 75},
                   {4, 0},
                   {16, 0},
                   {18, 127},
                   {18, 6},
                   {3, 0},
                   {3, 0},
                   {17, 0},
                   {1, 0},
                   {1, 0}});
    repeats.code(0xc, 4); // a
    repeats.code(0xd, 4); // b
    repeats.code(5, 3);   // length 3
    repeats.code(0, 1);   // distance 2
    repeats.code(0, 1);   // newline
    repeats.code(4, 3);   // end of block
    QTest::newRow("repeated code lengths") << repeats.zlib("ababa\n") << QByteArray("ababa\n");
}

void TestInflater::madeStreams()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, expected);

    // zlib agrees that each stream is sound.
    QByteArray reference(expected.size(), '\0');
    QVERIFY(zlibInflatesExactly(
        reinterpret_cast<const unsigned char *>(stream.constData()), size_t(stream.size()),
        reinterpret_cast<unsigned char *>(reference.data()), size_t(reference.size())));
    QVERIFY(reference == expected);

    const Outcome outcome = inflated(stream, expected.size());
    QCOMPARE(outcome.why, QString());
    QVERIFY(outcome.inflated);
    QVERIFY(outcome.bytes == expected);
}

void TestInflater::damaged_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("reason");

    const QString endsEarly = QStringLiteral("Unexpected end of the zlib stream");
    const QByteArray data = text(5000);
    const QByteArray good = compressed(data, 9, Z_DEFAULT_STRATEGY);
    const QByteArray body = good.mid(2);
    const int size = int(data.size());

    QTest::newRow("no bytes") << QByteArray() << 0 << endsEarly;
    QTest::newRow("one byte") << QByteArray("\x78") << 0 << endsEarly;
    QTest::newRow("check bits wrong (FCHECK)")
        << QByteArray::fromHex("7802") + body << size
        << QStringLiteral("Damaged zlib header (its check bits are wrong)");
    QTest::newRow("method 7 (CM)")
        << header(0x77, 0) + body << size << QStringLiteral("Unknown zlib compression method 7");
    QTest::newRow("method 15 (CM)")
        << header(0x7f, 0) + body << size << QStringLiteral("Unknown zlib compression method 15");
    QTest::newRow("window 64 KiB (CINFO 8)")
        << header(0x88, 0) + body << size
        << QStringLiteral("zlib window of 2^16 bytes is larger than 32 KiB");
    QTest::newRow("preset dictionary (FDICT)")
        << header(0x78, 1) + QByteArray::fromHex("00000001") + body << size
        << QStringLiteral("zlib stream asks for a preset dictionary");

    QByteArray badCheck = good;
    badCheck[badCheck.size() - 1] = char(badCheck.back() ^ 1);
    QTest::newRow("Adler-32 wrong")
        << badCheck << size
        << QStringLiteral("Damaged zlib data (its Adler-32 check value does not match)");
    QTest::newRow("a byte after the stream")
        << good + '\0' << size
        << QStringLiteral("Unexpected bytes after the end of the zlib stream");
    QTest::newRow("one byte more than stated")
        << good << size - 1
        << QStringLiteral("zlib data inflates to more than the 4999 bytes expected");
    QTest::newRow("one byte less than stated")
        << good << size + 1 << QStringLiteral("zlib data ends after 5000 of 5001 bytes");
    QTest::newRow("stated as nothing")
        << good << 0 << QStringLiteral("zlib data inflates to more than the 0 bytes expected");
    DeflateWriter emptyStored;
    storedBlock(emptyStored, QByteArray(), true);
    QTest::newRow("nothing stated as a byte")
        << emptyStored.zlib({}) << 1 << QStringLiteral("zlib data ends after 0 of 1 bytes");

    DeflateWriter stored;
    storedBlock(stored, "stored", true);
    QTest::newRow("stored block one byte more than stated")
        << stored.zlib("stored") << 5
        << QStringLiteral("zlib data inflates to more than the 5 bytes expected");
    QByteArray mismatch = stored.zlib("stored");
    mismatch[5] = char(mismatch[5] ^ 0x10); // NLEN
    QTest::newRow("stored block LEN and NLEN differ")
        << mismatch << 6
        << QStringLiteral(
               "Damaged deflate data (a stored block's length does not match its check)");

    DeflateWriter type3;
    type3.field(1, 1);
    type3.field(3, 2);
    QTest::newRow("block type 3") << type3.zlib({}) << 0
                                  << QStringLiteral("Damaged deflate data (block type 3)");

    DeflateWriter tooFar;
    tooFar.field(1, 1);
    tooFar.field(1, 2);
    tooFar.fixedSymbol('a');
    tooFar.fixedSymbol(257);
    tooFar.fixedDistance(1); // distance 2, with one byte decoded
    tooFar.fixedSymbol(256);
    QTest::newRow("copy from before the start")
        << tooFar.zlib("aaaa") << 4
        << QStringLiteral("Damaged deflate data (a copy reaches back 2 bytes, past the start)");
    DeflateWriter tooFarStored;
    storedBlock(tooFarStored, "0123456789", false);
    tooFarStored.field(1, 1);
    tooFarStored.field(1, 2);
    tooFarStored.fixedSymbol(257);
    tooFarStored.fixedDistance(6); // 9 + 2 = 11
    tooFarStored.field(2, 2);
    tooFarStored.fixedSymbol(256);
    QTest::newRow("copy from before the start, after a stored block")
        << tooFarStored.zlib("0123456789012") << 13
        << QStringLiteral("Damaged deflate data (a copy reaches back 11 bytes, past the start)");

    DeflateWriter length286;
    length286.field(1, 1);
    length286.field(1, 2);
    length286.fixedSymbol(286);
    QTest::newRow("fixed literal/length symbol 286")
        << length286.zlib({}) << 0
        << QStringLiteral("Damaged deflate data (invalid literal/length code)");
    DeflateWriter distance30;
    distance30.field(1, 1);
    distance30.field(1, 2);
    distance30.fixedSymbol('a');
    distance30.fixedSymbol(257);
    distance30.fixedDistance(30);
    QTest::newRow("fixed distance symbol 30")
        << distance30.zlib({}) << 4
        << QStringLiteral("Damaged deflate data (invalid distance code)");

    DeflateWriter tooMany;
    dynamicHeader(tooMany, 287, 1, {});
    QTest::newRow("287 literal/length codes (HLIT)")
        << tooMany.zlib({}) << 0
        << QStringLiteral("Damaged deflate data (too many length or distance codes)");
    DeflateWriter tooManyDistances;
    dynamicHeader(tooManyDistances, 257, 31, {});
    QTest::newRow("31 distance codes (HDIST)")
        << tooManyDistances.zlib({}) << 0
        << QStringLiteral("Damaged deflate data (too many length or distance codes)");

    // The code-length code: three symbols of one bit, and one alone.
    for (const auto &[name, lengths] : QList<std::pair<const char *, QList<unsigned>>>{
             {"over-subscribed", {1, 1, 1, 0}}, {"incomplete", {1, 0, 0, 0}}}) {
        DeflateWriter w;
        w.field(1, 1);
        w.field(2, 2);
        w.field(0, 5);
        w.field(0, 5);
        w.field(0, 4);
        for (unsigned length : lengths)
            w.field(length, 3);
        QTest::addRow("code-length code %s", name)
            << w.zlib({}) << 0 << QStringLiteral("Damaged deflate data (invalid code-length code)");
    }

    const QString badLiterals =
        QStringLiteral("Damaged deflate data (invalid literal/length code)");
    const QString badDistances = QStringLiteral("Damaged deflate data (invalid distance code)");
    const QList<std::tuple<const char *, QList<int>, QList<int>, QString>> codes = {
        {"literal/length code over-subscribed", QList<int>(257, 8), {1}, badLiterals},
        {"literal/length code incomplete", literalLengths({{'a', 2}, {256, 2}}), {1}, badLiterals},
        {"literal/length code of one two-bit code", literalLengths({{256, 2}}), {1}, badLiterals},
        {"no end-of-block code",
         literalLengths({{'a', 1}, {'b', 1}}),
         {1},
         QStringLiteral("Damaged deflate data (no end-of-block code)")},
        {"distance code over-subscribed",
         literalLengths({{'a', 1}, {256, 1}}),
         {1, 1, 1},
         badDistances},
        {"distance code incomplete", literalLengths({{'a', 1}, {256, 1}}), {2, 2}, badDistances},
    };
    for (const auto &[name, literal, distance, reason] : codes) {
        DeflateWriter w;
        dynamicHeader(w, literal, distance);
        QTest::newRow(name) << w.zlib({}) << 0 << reason;
    }

    DeflateWriter repeatFirst;
    dynamicHeader(repeatFirst, 257, 1, {{16, 0}});
    QTest::newRow("repeat with no length before it")
        << repeatFirst.zlib({}) << 0
        << QStringLiteral("Damaged deflate data (a code length repeats with none before it)");
    DeflateWriter repeatPast;
    dynamicHeader(repeatPast, 257, 1, {{18, 127}, {18, 116}, {17, 0}});
    QTest::newRow("zeros past the last code length")
        << repeatPast.zlib({}) << 0
        << QStringLiteral("Damaged deflate data (code lengths repeat past the last code)");

    // A distance used in a block without distance codes.
    DeflateWriter noDistances;
    dynamicHeader(noDistances, literalLengths({{'a', 2}, {256, 2}, {257, 1}}), {0});
    noDistances.code(2, 2);
    noDistances.code(0, 1);
    noDistances.code(0, 1);
    QTest::newRow("a copy in a block with no distance codes")
        << noDistances.zlib({}) << 4 << badDistances;
    // The bit pattern that the single one-bit code leaves free.
    DeflateWriter freePattern;
    dynamicHeader(freePattern, literalLengths({{256, 1}}), {0});
    freePattern.code(1, 1);
    QTest::newRow("the pattern a single code leaves free")
        << freePattern.zlib({}) << 0 << badLiterals;
}

void TestInflater::damaged()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, size);
    QFETCH(QString, reason);

    // zlib refuses each stream too.
    QByteArray reference(size, '\0');
    QVERIFY(!zlibInflatesExactly(
        reinterpret_cast<const unsigned char *>(stream.constData()), size_t(stream.size()),
        reinterpret_cast<unsigned char *>(reference.data()), size_t(reference.size())));

    const Outcome outcome = inflated(stream, size);
    QVERIFY(!outcome.inflated);
    QCOMPARE(outcome.why, reason);
}

void TestInflater::everyCutEndsEarly_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("blockType");

    const QByteArray data = text(3000) + runs(1000);
    QTest::newRow("stored block") << compressed(data, 0, Z_DEFAULT_STRATEGY) << data << 0;
    QTest::newRow("fixed codes") << compressed(data, 6, Z_FIXED) << data << 1;
    QTest::newRow("codes of its own") << compressed(data, 9, Z_DEFAULT_STRATEGY) << data << 2;
}

// A stream cut anywhere before its last byte ends early, whatever the part it
// is cut in: header, block header, codes, stored bytes or check value.
void TestInflater::everyCutEndsEarly()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, data);
    QFETCH(int, blockType);

    QCOMPARE((stream.at(2) >> 1) & 3, blockType);
    QVERIFY(inflated(stream, data.size()).inflated);
    for (qsizetype cut = 0; cut < stream.size(); ++cut) {
        const Outcome outcome = inflated(stream.left(cut), data.size());
        QVERIFY2(!outcome.inflated, qPrintable(QString::number(cut)));
        QCOMPARE(outcome.why, QStringLiteral("Unexpected end of the zlib stream"));
    }
}

// A stream of a million empty fixed blocks, 1.25 MB, inflates in a moment:
// the fixed codes' tables are not built again for each block. (Building them
// for each block took some 5 s here, against some 20 ms without; the bound
// leaves room for a slow or busy machine and the sanitizers.)
void TestInflater::manyFixedBlocksTakeLittleTime()
{
    DeflateWriter w;
    for (int i = 0; i < 1000000; ++i) {
        w.field(0, 1);
        w.field(1, 2);
        w.fixedSymbol(256);
    }
    storedBlock(w, "end", true);
    const QByteArray stream = w.zlib("end");
    QElapsedTimer timer;
    timer.start();
    const Outcome outcome = inflated(stream, 3);
    const qint64 took = timer.elapsed();
    QCOMPARE(outcome.why, QString());
    QCOMPARE(outcome.bytes, QByteArray("end"));
    QVERIFY2(took < 1000, qPrintable(QString::number(took) + " ms"));
}

QTEST_GUILESS_MAIN(TestInflater)
#include "tst_inflater.moc"
