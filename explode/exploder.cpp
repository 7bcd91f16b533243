// Decoder for the implode method of the PKWare Data Compression Library (DCL),
// as used by the compressed chunks of Caesar 3 saved games.
//
// A stream is a two-byte header (see the constructor) followed by a bit stream
// of symbols: literals, copies of earlier output, and an end marker (see
// takeSymbol; what a copy yields is in slidingwindow.h). Each rule of the
// format is stated once, in a "Format notes" comment beside the code that
// applies it.
//
// Example: the eight bytes 00 04 82 24 25 8F 80 7F hold the literal A, the
// literal I, a copy of 11 bytes starting 2 bytes back, and the end marker; they
// decode to AIAIAIAIAIAIA.
//
// The decoder pulls its input from a ByteSource in blocks of 4096 bytes and never
// asks for more than the stream's budget, so the source stands right after the
// stream once the end marker has been decoded. A block is requested only when a
// bit of it is needed.
//
// Symbols are read from one of two sources of bits that give the same result.
// Where the next eight bytes of the current block are all valid input, a whole
// symbol (at most 30 bits) is cut from one 64-bit load (LoadedBits). Near the
// end of a block it is taken bit by bit (CarefulBits), which fetches the next
// block only when its first bit is needed and finds the end of the input
// exactly there. takeSymbol reads a symbol the same way from either.
//
// A read builds its bytes in the caller's buffer, where copies find their
// source in one piece, and the window of earlier output takes them at the end
// of the read; skipped bytes go to the window alone.

#include "explode/exploder.h"

#include "explode/bytesource.h"
#include "explode/slidingwindow.h"

#include <cstring>

// The decoding steps are inlined into the loops that call them; that is where
// the decoder spends its time.
#if defined(__GNUC__) || defined(__clang__)
#define ORVINDEL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ORVINDEL_ALWAYS_INLINE inline
#endif

namespace {

const int inputBlockSize = 4096;

// The eight bytes at `bytes` as a little-endian number, whatever the host's
// byte order.
inline std::uint64_t loadLittleEndian64(const unsigned char *bytes)
{
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap64(value);
#endif
    return value;
}

// The length that marks the end of the stream (see takeSymbol).
const int endOfStreamLength = 519;

// One code of a prefix code: its bits as a string in the order they are taken,
// and what it stands for.
struct CodeRow
{
    const char *bits;
    int value; // the base length, or the distance code
    int extra; // length codes: extra bits added to the base; distance codes: unused
};

// Format notes: the length code, with each code's base and the number of extra
// bits that follow it. These are the canonical DCL length codes with every bit
// complemented.
constexpr CodeRow lengthRows[] = {
    {"11", 3, 0},      {"101", 2, 0},     {"100", 4, 0},       {"011", 5, 0},
    {"0101", 6, 0},    {"0100", 7, 0},    {"0011", 8, 0},      {"00101", 9, 0},
    {"00100", 10, 1},  {"00011", 12, 2},  {"00010", 16, 3},    {"000011", 24, 4},
    {"000010", 40, 5}, {"000001", 72, 6}, {"0000001", 136, 7}, {"0000000", 264, 8},
};

// Format notes: the distance code, 0 to 63. The groups of 3 or 4 bits b that
// end many codes are read most significant bit first, unlike every other field,
// so they are spelt out here as whole codes:
//   11 0      1011 1    1010 2    10011 3   10010 4   10001 5   10000 6
//   01 bbbb (b not 0) 22-b       0100001 22    0100000 23
//   0011 bbb 31-b      0010 bbb 39-b     0001 bbb 47-b     0000 bbbb 63-b
constexpr CodeRow distanceRows[] = {
    {"11", 0, 0},        {"1011", 1, 0},      {"1010", 2, 0},      {"10011", 3, 0},
    {"10010", 4, 0},     {"10001", 5, 0},     {"10000", 6, 0},     {"011111", 7, 0},
    {"011110", 8, 0},    {"011101", 9, 0},    {"011100", 10, 0},   {"011011", 11, 0},
    {"011010", 12, 0},   {"011001", 13, 0},   {"011000", 14, 0},   {"010111", 15, 0},
    {"010110", 16, 0},   {"010101", 17, 0},   {"010100", 18, 0},   {"010011", 19, 0},
    {"010010", 20, 0},   {"010001", 21, 0},   {"0100001", 22, 0},  {"0100000", 23, 0},
    {"0011111", 24, 0},  {"0011110", 25, 0},  {"0011101", 26, 0},  {"0011100", 27, 0},
    {"0011011", 28, 0},  {"0011010", 29, 0},  {"0011001", 30, 0},  {"0011000", 31, 0},
    {"0010111", 32, 0},  {"0010110", 33, 0},  {"0010101", 34, 0},  {"0010100", 35, 0},
    {"0010011", 36, 0},  {"0010010", 37, 0},  {"0010001", 38, 0},  {"0010000", 39, 0},
    {"0001111", 40, 0},  {"0001110", 41, 0},  {"0001101", 42, 0},  {"0001100", 43, 0},
    {"0001011", 44, 0},  {"0001010", 45, 0},  {"0001001", 46, 0},  {"0001000", 47, 0},
    {"00001111", 48, 0}, {"00001110", 49, 0}, {"00001101", 50, 0}, {"00001100", 51, 0},
    {"00001011", 52, 0}, {"00001010", 53, 0}, {"00001001", 54, 0}, {"00001000", 55, 0},
    {"00000111", 56, 0}, {"00000110", 57, 0}, {"00000101", 58, 0}, {"00000100", 59, 0},
    {"00000011", 60, 0}, {"00000010", 61, 0}, {"00000001", 62, 0}, {"00000000", 63, 0},
};

// A decoding table for a prefix code, made at compile time from its rows: the
// entry at index i is the code whose bits, first bit taken in bit 0, match the
// low bits of i.
template <int MaxBits> struct CodeTable
{
    struct Entry
    {
        std::uint8_t bits = 0;  // length of the code
        std::uint8_t extra = 0; // extra bits after it (length codes)
        std::uint16_t value = 0;
    };
    static constexpr int entryCount = 1 << MaxBits;
    Entry entries[entryCount];
    int filled = 0; // entries written, counting any written twice

    template <size_t Rows> constexpr explicit CodeTable(const CodeRow (&rows)[Rows])
    {
        for (const CodeRow &row : rows) {
            int length = 0;
            int pattern = 0;
            for (; row.bits[length] != '\0'; ++length)
                pattern |= (row.bits[length] == '1' ? 1 : 0) << length;
            for (int i = pattern; i < (1 << MaxBits); i += 1 << length, ++filled)
                entries[i] = {std::uint8_t(length), std::uint8_t(row.extra),
                              std::uint16_t(row.value)};
        }
    }

    // Whether every index matches exactly one code: true for a complete prefix
    // code, which both codes of the format are.
    constexpr bool complete() const
    {
        if (filled != 1 << MaxBits)
            return false;
        for (const Entry &entry : entries) {
            if (entry.bits == 0)
                return false;
        }
        return true;
    }
};

constexpr CodeTable<7> lengthCodes(lengthRows);
constexpr CodeTable<8> distanceCodes(distanceRows);
static_assert(lengthCodes.complete() && distanceCodes.complete(),
              "every bit pattern must start with exactly one code");

} // namespace

Exploder::Exploder(ByteSource *input, int length, bool ownsInput)
    : source(input), windowSize(0), inputBuffer(nullptr), inputIndex(0), bitPosition(0),
      dictionaryBits(0), window(nullptr), copyDistance(0), copyRemaining(0), copying(false),
      inputRemaining(length), lastBlock(false), lastBlockSize(0), ownsSource(ownsInput),
      endOfStream(false), stopped(false), carefulOnly(false)
{
    if (length <= 2) {
        fail("File too small");
        return;
    }

    // Format notes: header byte 0 is the literal coding. Only 0, literals stored
    // as plain bytes, is supported; 1 (coded literals) is refused.
    unsigned char header = 0;
    if (source == nullptr || source->read(&header, 1) != 1) {
        fail("Unexpected EOF");
        return;
    }
    if (header != 0) {
        fail("Static dictionary not supported");
        return;
    }

    // Format notes: header byte 1 is the dictionary size, 4, 5 or 6: the window
    // holds 2^(6 + size) bytes, 1024, 2048 or 4096, and copies take that many
    // low distance bits (see takeSymbol).
    if (source->read(&header, 1) != 1) {
        fail("Unexpected EOF");
        return;
    }
    dictionaryBits = header;
    if (dictionaryBits < 4 || dictionaryBits > 6) {
        fail("Unknown dictionary size");
        return;
    }
    windowSize = 64 << dictionaryBits;

    window = new SlidingWindow(windowSize);
    inputBuffer = new unsigned char[inputBlockSize];
    inputRemaining -= 2;
    fillInputBlock();
    if (lastBlock && lastBlockSize == 0) {
        // Nothing could be read: no current byte exists, so the first bit asked
        // for finds the input used up.
        inputIndex = -1;
        bitPosition = 8;
    }
}

Exploder::~Exploder()
{
    delete window;
    delete[] inputBuffer;
    if (ownsSource)
        delete source;
}

void Exploder::fail(const char *message)
{
    errorMessage = message;
    stopped = true;
}

// Requests the next block of the budget from the source. A source that delivers
// fewer bytes than asked for ends the stream there: that block becomes the final
// one, so bytes that were never read are never decoded.
void Exploder::fillInputBlock()
{
    inputIndex = 0;
    const int wanted = inputRemaining > inputBlockSize ? inputBlockSize : inputRemaining;
    inputRemaining -= wanted;
    const std::int64_t got = source->read(inputBuffer, wanted);
    const int valid = got > 0 ? static_cast<int>(got) : 0;
    if (inputRemaining == 0 || valid < wanted) {
        lastBlock = true;
        lastBlockSize = valid;
    }
}

void Exploder::nextInputByte()
{
    ++inputIndex;
    if (lastBlock && inputIndex >= lastBlockSize) {
        fail("Unexpected EOF");
        return;
    }
    if (inputIndex >= inputBlockSize) {
        fillInputBlock();
        if (lastBlock && lastBlockSize == 0) {
            fail("Unexpected EOF");
            return;
        }
    }
    bitPosition = 0;
}

// Format notes: a field of n bits is a number whose least significant bit is
// the first bit taken; bits are taken from each byte starting with its least
// significant bit, and a field may continue into the next byte. Once the input
// is used up every further bit is 0. (LoadedBits below reads the same fields out
// of a little-endian 64-bit load.)
unsigned Exploder::takeBits(int n)
{
    unsigned value = 0;
    for (int i = 0; i < n; ++i) {
        if (bitPosition == 8) {
            if (stopped)
                return value;
            nextInputByte();
            if (stopped)
                return value;
        }
        value |= ((inputBuffer[inputIndex] >> bitPosition) & 1u) << i;
        ++bitPosition;
    }
    return value;
}

// Takes one code of a prefix code bit by bit: after each bit, the table entry
// for the bits so far is the code once its length equals their number.
template <typename Table> const auto &Exploder::takeCode(const Table &table)
{
    int pattern = 0;
    int taken = 0;
    for (;;) {
        pattern |= static_cast<int>(takeBits(1)) << taken++;
        const auto &entry = table.entries[pattern];
        if (entry.bits <= taken)
            return entry;
    }
}

// The careful source of bits: fields and codes taken bit by bit from the input
// blocks, fetching a block only when a bit of it is needed.
struct Exploder::CarefulBits
{
    Exploder &decoder;
    unsigned field(int n) { return decoder.takeBits(n); }
    template <typename Table> const auto &code(const Table &table)
    {
        return decoder.takeCode(table);
    }
};

namespace {

// The fast source of bits: the next 64 bits of the block, of which `used` have
// been taken. A field is the low bits of what remains, and a code is looked up
// whole in its table by as many bits as the longest code has, so the source
// takes no bit one at a time. The caller makes sure all 64 bits are valid input.
struct LoadedBits
{
    std::uint64_t bits;
    int used;
    unsigned field(int n)
    {
        const unsigned value = static_cast<unsigned>(bits >> used) & ((1u << n) - 1);
        used += n;
        return value;
    }
    template <typename Table> const auto &code(const Table &table)
    {
        const auto &entry = table.entries[(bits >> used) & (Table::entryCount - 1)];
        used += entry.bits;
        return entry;
    }
};

} // namespace

// The next symbol, read from either source of bits.
template <typename Bits> ORVINDEL_ALWAYS_INLINE Exploder::Symbol Exploder::takeSymbol(Bits &in)
{
    // Format notes: every symbol opens with a flag bit. 0 is a literal: the byte
    // itself follows as an 8-bit field.
    if (in.field(1) == 0)
        return {Symbol::Literal, static_cast<int>(in.field(8)), 0};

    // Format notes: 1 is a copy of earlier output. Its length is a length code
    // followed by that code's extra bits, a field added to the code's base. The
    // length 519 is not a copy but the end-of-stream marker, and nothing follows
    // it; so no copy is longer than 518 bytes.
    const auto &lengthCode = in.code(lengthCodes);
    const int length = lengthCode.value + static_cast<int>(in.field(lengthCode.extra));
    if (length == endOfStreamLength)
        return {Symbol::EndOfStream, 0, 0};

    // Format notes: the distance follows: a distance code (0 to 63) and then
    // its low bits, a field. The distance field is the code shifted left by the
    // number of low bits, with the low bits in the vacated places. That number
    // is the header's dictionary-size byte (4, 5 or 6), so a copy reaches back
    // at most the whole window; but a copy of length 2 takes only 2 low bits,
    // and so reaches back at most 256 bytes.
    const int code = in.code(distanceCodes).value;
    const int lowBits = length == 2 ? 2 : dictionaryBits;
    return {Symbol::Copy, length, code << lowBits | static_cast<int>(in.field(lowBits))};
}

// Puts out what one symbol stands for: its byte, or as much of its copy as
// fits in room, leaving the rest pending; the end marker ends decoding. Adds
// the bytes put out to produced, and returns whether the next symbol may
// follow at once (not after the end marker or with a copy pending).
ORVINDEL_ALWAYS_INLINE bool Exploder::produce(const Symbol &symbol, unsigned char *dest,
                                              int &produced, int room)
{
    switch (symbol.kind) {
    case Symbol::Literal:
        if (dest != nullptr)
            dest[produced] = static_cast<unsigned char>(symbol.value);
        else
            window->put(static_cast<unsigned char>(symbol.value));
        ++produced;
        return true;
    case Symbol::EndOfStream:
        // With the input used up only zero bits follow, which never make the
        // end marker; still, a failure stays a failure.
        endOfStream = !stopped;
        stopped = true;
        return false;
    case Symbol::Copy:
        break;
    }
    const int n = symbol.value < room ? symbol.value : room;
    copy(symbol.distance, n, dest, produced, produced + room);
    produced += n;
    copyDistance = symbol.distance;
    copyRemaining = symbol.value - n;
    copying = copyRemaining > 0;
    return n == symbol.value;
}

// Appends n bytes of a copy from distance + 1 bytes back: to the window, or,
// while a read stores into dest (of count bytes), to dest after the produced
// bytes. The window takes a read's bytes only at its end (see decode), so a
// copy reaching back before the read's first byte finds the rest of its source
// there.
ORVINDEL_ALWAYS_INLINE void Exploder::copy(int distance, int n, unsigned char *dest, int produced,
                                           int count)
{
    if (dest == nullptr) {
        window->copy(distance, n);
    } else if (distance < produced) {
        explode::copyWithin(dest + produced, distance, n, count - produced);
    } else {
        // The first bytes come from the window, the rest from dest.
        const int back = distance + 1 - produced;
        const int fromWindow = n < back ? n : back;
        window->read(back, fromWindow, dest + produced);
        if (n > fromWindow)
            explode::copyWithin(dest + produced + fromWindow, distance, n - fromWindow,
                                count - produced - fromWindow);
    }
}

// Decodes whole symbols while the next eight bytes of the block are all valid
// input, so that each symbol (at most 30 bits) can be cut from one 64-bit load
// without fetching a block or running out. The bit position is held in `at`,
// counted from the start of the block. Returns the new number of bytes
// produced; a copy cut short by count is left pending.
int Exploder::decodeInBlock(unsigned char *dest, int produced, int count)
{
    const int validBytes = lastBlock ? lastBlockSize : inputBlockSize;
    int at = inputIndex * 8 + bitPosition;
    const int start = at;
    while (produced < count && (at >> 3) + 8 <= validBytes) {
        LoadedBits in = {loadLittleEndian64(inputBuffer + (at >> 3)) >> (at & 7), 0};
        const Symbol symbol = takeSymbol(in);
        at += in.used;
        if (!produce(symbol, dest, produced, count - produced))
            break;
    }
    if (at != start) {
        // Leave the position as taking the bits one by one would: on the byte
        // of the last bit taken, with bitPosition 8 when that byte is used up.
        inputIndex = (at - 1) >> 3;
        bitPosition = at - inputIndex * 8;
    }
    return produced;
}

// Decodes until count bytes are produced or the decoder stops; the bytes go to
// dest, or, when it is null, only to the window. A copy cut short by count
// stays pending in copyDistance and copyRemaining.
//
// Bytes for dest are made in dest itself, where copies find them in one piece,
// and the window takes them once at the end.
int Exploder::decode(unsigned char *dest, int count)
{
    int produced = 0;
    while (produced < count && !stopped) {
        if (copying) {
            const int n = copyRemaining < count - produced ? copyRemaining : count - produced;
            copy(copyDistance, n, dest, produced, count);
            copyRemaining -= n;
            copying = copyRemaining > 0;
            produced += n;
            continue;
        }
        const int nextByte = (inputIndex * 8 + bitPosition) >> 3;
        if (!carefulOnly && nextByte + 8 <= (lastBlock ? lastBlockSize : inputBlockSize)) {
            produced = decodeInBlock(dest, produced, count);
            continue;
        }
        // Near the end of the block (or when asked to): one symbol, bit by bit.
        CarefulBits in = {*this};
        const Symbol symbol = takeSymbol(in);
        // When the input ran out inside the symbol, the step still yields one
        // byte, as every step does, and decoding ends.
        produce(symbol, dest, produced, stopped ? 1 : count - produced);
    }
    if (dest != nullptr && produced > 0)
        window->append(dest, produced);
    return produced;
}

int Exploder::read(unsigned char *dest, int count)
{
    return decode(dest, count);
}

int Exploder::skip(int count)
{
    return decode(nullptr, count);
}

// One step: a literal, the next byte of a copy, or nothing at the end marker.
std::uint8_t Exploder::readByte()
{
    unsigned char byte = 0;
    decode(&byte, 1);
    return byte;
}

std::uint16_t Exploder::readUInt16()
{
    unsigned char bytes[2] = {0, 0};
    decode(bytes, 2);
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t Exploder::readUInt32()
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    decode(bytes, 4);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void Exploder::skipToEnd()
{
    while (!stopped)
        decode(nullptr, 1 << 30);
}

bool Exploder::hasError() const
{
    return stopped && !endOfStream;
}

bool Exploder::atEnd() const
{
    return endOfStream;
}

void Exploder::useCarefulPathOnly()
{
    carefulOnly = true;
}

std::string Exploder::errorString() const
{
    return errorMessage;
}
