// Decoder for zlib streams: the deflate format wrapped in a two-byte header
// and a check value, as the newer saved games keep their compressed pieces.
//
// A stream is a header (see readHeader), one or more deflate blocks (see
// inflateBlocks), and the Adler-32 of the decoded bytes (see checkTrailer).
// A block holds its bytes stored as they are, or coded as literals and copies
// of earlier output with Huffman codes: a fixed pair of codes or a pair that
// the block sends first. Each rule of the format is stated once, in a "Format
// notes" comment beside the code that applies it.
//
// Example: the twelve bytes 78 01 73 F4 74 44 40 00 18 78 03 7E are the header
// 78 01 (deflate, a 32 KiB window, no dictionary), one final block with the
// fixed codes holding the literals A, I and A, a copy of 10 bytes starting 2
// bytes back and the end-of-block code, and the Adler-32 18 78 03 7E. They
// inflate to AIAIAIAIAIAIA.
//
// The whole output is one buffer of the size the caller states, so a copy
// finds its source in it: there is no separate window. Codes are decoded with
// tables (see buildCode): one look-up of the next ten (literal/length) or
// eight (distance) bits gives the code, or a second-level table for the
// longer codes. Symbols are read in one of two ways that give the same
// result: while at least eight bytes of input and a copy's worth of output
// room remain, the bit buffer is topped up with one 64-bit load per symbol
// and nothing is checked that cannot go wrong (the fast way); near either end
// every bit and every byte is checked as it is used (the careful way).

#include "inflate/inflater.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// One entry of a decoding table: what the code whose bits index it stands for.
struct Entry
{
    std::uint16_t value;  // the literal byte, the base of a length or distance, the
                          // code-length symbol, or where a second-level table starts
    std::uint8_t length;  // bits of the code; for a link, the first-level bits
    std::uint8_t meaning; // extraMask bits: the extra bits of a length or distance;
                          // else one of the flags below
};

const std::uint8_t extraMask = 0x0f;      // a length or distance: its extra bits (0 to 13)
const std::uint8_t invalidCode = 0x10;    // a code that the format does not allow here
const std::uint8_t secondLevel = 0x20;    // longer codes: a link, the table's bits in extraMask
const std::uint8_t endOfBlockCode = 0x40; // the end of the block
const std::uint8_t literalCode = 0x80;    // a literal byte, or a symbol of the code-length code

const unsigned maxCodeBits = 15;
const unsigned literalRootBits = 10;
const unsigned distanceRootBits = 8;
const unsigned codeLengthRootBits = 7;

// Format notes: the literal/length alphabet has 288 symbols: 0 to 255 are the
// literal bytes, 256 ends the block, and 257 to 285 are copy lengths, each a
// base and a number of extra bits (a field added to the base) that follow the
// code. 286 and 287 take part in the fixed code but never occur in valid data.
const std::uint16_t lengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
const std::uint8_t lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Format notes: the distance alphabet has 32 symbols: 0 to 29 are distances
// of 1 to 32768 bytes back, each a base and extra bits as for lengths; 30 and
// 31 take part in the fixed code but never occur in valid data.
const std::uint16_t distanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const std::uint8_t distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

Entry literalLengthMeaning(unsigned symbol)
{
    if (symbol < 256)
        return {std::uint16_t(symbol), 0, literalCode};
    if (symbol == 256)
        return {0, 0, endOfBlockCode};
    if (symbol <= 285)
        return {lengthBase[symbol - 257], 0, lengthExtra[symbol - 257]};
    return {0, 0, invalidCode};
}

Entry distanceMeaning(unsigned symbol)
{
    if (symbol < 30)
        return {distanceBase[symbol], 0, distanceExtra[symbol]};
    return {0, 0, invalidCode};
}

Entry codeLengthMeaning(unsigned symbol)
{
    return {std::uint16_t(symbol), 0, literalCode};
}

// Room for a table: the first level, and a second-level table of at most
// 2^(15 - rootBits) entries for each code longer than rootBits (each such
// code lies in exactly one of them).
constexpr unsigned tableSize(unsigned rootBits, unsigned symbols)
{
    return (1u << rootBits) + symbols * (1u << (maxCodeBits - rootBits));
}

// What a list of code lengths makes.
enum class Shape
{
    Complete,       // every bit pattern starts with exactly one code
    Empty,          // no codes at all
    Single,         // one code, one bit long: half the patterns start with no code
    OverSubscribed, // more codes of some lengths than bit patterns to give them
    Incomplete      // some patterns start with no code, other than the above
};

// Format notes: a Huffman code is given by the bit length of each symbol's
// code alone (0: the symbol has no code). Codes are handed out in order of
// length, and within a length in order of symbol, each the next number after
// the one before; moving to a longer length appends zeros. The bits of a code
// are sent starting with its most significant bit, while every other field
// starts with its least significant, so the table is indexed by the code with
// its bits reversed.
//
// Builds the table for `symbols` lengths when the code is complete, empty or
// a single one-bit code (the patterns without a code then hold invalid
// entries), and returns what the lengths make. A code longer than rootBits
// takes a link in the first level to a second-level table for the codes that
// share its first rootBits bits, indexed by their remaining bits.
Shape buildCode(const std::uint8_t *lengths, unsigned symbols, Entry (*meaning)(unsigned),
                unsigned rootBits, Entry *table)
{
    unsigned count[maxCodeBits + 1] = {};
    for (unsigned symbol = 0; symbol < symbols; ++symbol)
        ++count[lengths[symbol]];
    count[0] = 0;

    int left = 1; // bit patterns of the current length that no shorter code starts
    unsigned codes = 0;
    for (unsigned bits = 1; bits <= maxCodeBits; ++bits) {
        left = left * 2 - int(count[bits]);
        if (left < 0)
            return Shape::OverSubscribed;
        codes += count[bits];
    }
    Shape shape = Shape::Complete;
    if (left > 0) {
        if (codes == 0)
            shape = Shape::Empty;
        else if (codes == 1 && count[1] == 1)
            shape = Shape::Single;
        else
            return Shape::Incomplete;
        for (unsigned i = 0; i < 1u << rootBits; ++i)
            table[i] = {0, 1, invalidCode};
    }

    // The symbols in the order their codes are handed out.
    unsigned start[maxCodeBits + 2] = {};
    for (unsigned bits = 1; bits <= maxCodeBits; ++bits)
        start[bits + 1] = start[bits] + count[bits];
    std::uint16_t sorted[288];
    for (unsigned symbol = 0; symbol < symbols; ++symbol) {
        if (lengths[symbol] != 0)
            sorted[start[lengths[symbol]]++] = std::uint16_t(symbol);
    }

    // Each code, reversed to the order its bits arrive in.
    std::uint16_t reversed[288];
    unsigned code = 0;
    unsigned codeBits = 0;
    for (unsigned i = 0; i < codes; ++i) {
        const unsigned bits = lengths[sorted[i]];
        code <<= bits - codeBits;
        codeBits = bits;
        unsigned r = 0;
        for (unsigned b = 0; b < bits; ++b)
            r |= ((code >> b) & 1u) << (bits - 1 - b);
        reversed[i] = std::uint16_t(r);
        ++code;
    }

    const unsigned rootMask = (1u << rootBits) - 1;
    unsigned nextTable = 1u << rootBits; // where the next second-level table goes
    unsigned prefix = ~0u;               // first rootBits bits of the current second level
    unsigned subStart = 0;
    for (unsigned i = 0; i < codes; ++i) {
        const unsigned bits = lengths[sorted[i]];
        Entry entry = meaning(sorted[i]);
        entry.length = std::uint8_t(bits);
        if (bits <= rootBits) {
            for (unsigned at = reversed[i]; at < 1u << rootBits; at += 1u << bits)
                table[at] = entry;
            continue;
        }
        // Codes sharing their first rootBits bits follow each other in this
        // order, the longest last: that one sets the second level's size.
        if ((reversed[i] & rootMask) != prefix) {
            prefix = reversed[i] & rootMask;
            unsigned last = i;
            while (last + 1 < codes && (reversed[last + 1] & rootMask) == prefix)
                ++last;
            const unsigned subBits = lengths[sorted[last]] - rootBits;
            subStart = nextTable;
            nextTable += 1u << subBits;
            table[prefix] = {std::uint16_t(subStart), std::uint8_t(rootBits),
                             std::uint8_t(secondLevel | subBits)};
        }
        const unsigned subBits = table[prefix].meaning & extraMask;
        for (unsigned at = reversed[i] >> rootBits; at < 1u << subBits;
             at += 1u << (bits - rootBits))
            table[subStart + at] = entry;
    }
    return shape;
}

// The entry for the code that the next bits start with: the first level by
// the low RootBits bits, and for a longer code the second level by the bits
// after them. Bits past the end of the input read as zeros; the entry's
// length then says whether the code lies within the input.
template <unsigned RootBits> const Entry &lookUp(const Entry *table, std::uint64_t bits)
{
    const Entry &first = table[bits & ((1u << RootBits) - 1)];
    if ((first.meaning & secondLevel) == 0)
        return first;
    return table[first.value + ((bits >> RootBits) & ((1u << (first.meaning & extraMask)) - 1))];
}

// Format notes: the fixed codes give literal/length symbols 0 to 143 eight
// bits, 144 to 255 nine, 256 to 279 seven and 280 to 287 eight, and each of
// the 32 distance symbols five bits.
struct FixedCodes
{
    Entry literals[1u << literalRootBits]; // no fixed code needs a second level
    Entry distances[1u << distanceRootBits];

    FixedCodes()
    {
        std::uint8_t lengths[288];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        buildCode(lengths, 288, literalLengthMeaning, literalRootBits, literals);
        std::memset(lengths, 5, 32);
        buildCode(lengths, 32, distanceMeaning, distanceRootBits, distances);
    }
};

// Built once, at the first fixed block (safely, should threads meet there): a
// stream of many small fixed blocks costs no table building per block.
const FixedCodes &fixedCodes()
{
    static const FixedCodes codes;
    return codes;
}

// Format notes: the Adler-32 of some bytes is two sums modulo 65521, the
// largest prime below 2^16: a, one plus every byte, and b, the sum of the
// values a took after each byte. It is b * 65536 + a.
std::uint32_t adler32(const unsigned char *data, size_t size)
{
    const std::uint32_t modulus = 65521;
    // The most bytes after which neither sum can pass 2^32 - 1, when both
    // start below the modulus: 255 n (n + 1) / 2 + (n + 1) (65521 - 1) < 2^32.
    const size_t run = 5552;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    while (size > 0) {
        size_t n = size < run ? size : run;
        size -= n;
        for (; n >= 8; n -= 8, data += 8) {
            a += data[0];
            b += a;
            a += data[1];
            b += a;
            a += data[2];
            b += a;
            a += data[3];
            b += a;
            a += data[4];
            b += a;
            a += data[5];
            b += a;
            a += data[6];
            b += a;
            a += data[7];
            b += a;
        }
        for (; n > 0; --n, ++data) {
            a += *data;
            b += a;
        }
        a %= modulus;
        b %= modulus;
    }
    return b << 16 | a;
}

std::uint64_t loadLittleEndian64(const unsigned char *p)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

// The state of one inflate: the input and the bits taken from it, the output,
// the tables of the current block, and the failure.
class Inflater
{
public:
    Inflater(const unsigned char *input, size_t inputSize, unsigned char *output, size_t outputSize)
        : next(input), end(input + inputSize), outStart(output), out(output),
          outEnd(output + outputSize)
    {
    }

    bool run();
    const std::string &reason() const { return why; }

private:
    // How decoding symbols stopped.
    enum class Stop
    {
        EndOfBlock,
        NearTheEnd, // the fast way: too little input or output room left
        Failed
    };

    bool fail(std::string reason);
    bool endsEarly();
    bool passesSize();
    void refillWord();
    void refillBytes();
    bool need(unsigned n);
    unsigned take(unsigned n);
    void skipToByte();
    bool readHeader();
    bool inflateBlocks();
    bool storedBlock();
    bool fixedBlock();
    bool dynamicBlock();
    bool readCodeLengths(std::uint8_t *lengths, unsigned total);
    bool codedBlock();
    template <bool Fast> Stop decodeSymbols();
    bool checkTrailer();

    const unsigned char *next;        // the next input byte not yet in the bit buffer
    const unsigned char *end;         // just past the input
    std::uint64_t bitBuffer = 0;      // input bits not yet used, the next one in bit 0
    unsigned bitCount = 0;            // how many bits of bitBuffer are input not yet used
    unsigned char *outStart;          // the output, which copies take their bytes from
    unsigned char *out;               // where the next byte goes
    unsigned char *outEnd;            // just past the output
    bool failed = false;              // sticky: nothing more is decoded
    std::string why;                  // the failure's reason, empty until a failure
    const Entry *literals = nullptr;  // the current block's literal/length code
    const Entry *distances = nullptr; // the current block's distance code
    Entry blockLiterals[tableSize(literalRootBits, 288)];  // a block's own literal/length code
    Entry blockDistances[tableSize(distanceRootBits, 32)]; // a block's own distance code
    Entry codeLengths[1u << codeLengthRootBits];           // the code of the code lengths
};

bool Inflater::fail(std::string reason)
{
    if (!failed) {
        failed = true;
        why = std::move(reason);
    }
    return false;
}

bool Inflater::endsEarly()
{
    return fail("Unexpected end of the zlib stream");
}

bool Inflater::passesSize()
{
    return fail("zlib data inflates to more than the " + std::to_string(size_t(outEnd - outStart)) +
                " bytes expected");
}

// Format notes: deflate's fields are numbers whose least significant bit is
// the first bit taken, and bits are taken from each byte starting with its
// least significant bit; a field may continue into the next byte. (Huffman
// codes are the exception: see buildCode.)
//
// The fast way tops the buffer up to 56 bits or more with one little-endian
// load of the next eight bytes, of which it counts only the whole bytes that
// fit; the bits above bitCount then hold the next input bits, which the next
// load puts in again. It needs at least eight bytes of input left.
void Inflater::refillWord()
{
    bitBuffer |= loadLittleEndian64(next) << bitCount;
    next += (63 - bitCount) >> 3;
    bitCount |= 56;
}

// The careful way: byte by byte up to 57 bits or more, or up to the end of the
// input. Once the input is used up the bits above bitCount are zero.
void Inflater::refillBytes()
{
    while (bitCount <= 56 && next < end) {
        bitBuffer |= std::uint64_t(*next++) << bitCount;
        bitCount += 8;
    }
}

bool Inflater::need(unsigned n)
{
    if (bitCount < n)
        refillBytes();
    return bitCount >= n || endsEarly();
}

unsigned Inflater::take(unsigned n)
{
    const unsigned value = unsigned(bitBuffer & ((std::uint64_t(1) << n) - 1));
    bitBuffer >>= n;
    bitCount -= n;
    return value;
}

// Drops the bits up to the next byte boundary and gives the whole bytes still
// in the buffer back to the input, which they came from just before next, so
// that byte-aligned data is read from the input itself.
void Inflater::skipToByte()
{
    take(bitCount & 7);
    next -= bitCount >> 3;
    bitBuffer = 0;
    bitCount = 0;
}

bool Inflater::run()
{
    return readHeader() && inflateBlocks() && checkTrailer();
}

// Format notes: a zlib stream opens with two bytes, CMF and FLG. CMF's low
// four bits are the compression method, 8 for deflate, the only one defined;
// its high four bits are CINFO, the window size as its base-2 logarithm less
// 8, at most 7 (a 32 KiB window). FLG's bit 5 (FDICT) asks for a preset
// dictionary, which these streams never use; its top two bits (FLEVEL) only
// say how hard the compressor tried. The two bytes read as one big-endian
// number are a multiple of 31, which FLG's low five bits (FCHECK) make true.
//
// The window size bounds how far back the compressor copied from, but like
// zlib's own inflate this one takes any copy that stays inside the output.
bool Inflater::readHeader()
{
    if (end - next < 2)
        return endsEarly();
    const unsigned cmf = next[0];
    const unsigned flg = next[1];
    next += 2;
    if ((cmf * 256 + flg) % 31 != 0)
        return fail("Damaged zlib header (its check bits are wrong)");
    if ((cmf & 15) != 8)
        return fail("Unknown zlib compression method " + std::to_string(cmf & 15));
    if ((cmf >> 4) > 7)
        return fail("zlib window of 2^" + std::to_string((cmf >> 4) + 8) +
                    " bytes is larger than 32 KiB");
    if (flg & 0x20)
        return fail("zlib stream asks for a preset dictionary");
    return true;
}

// Format notes: each block opens with a bit that is 1 on the last block, and a
// two-bit field with its type: 0 stored, 1 fixed codes, 2 codes sent in the
// block; 3 is reserved and never valid.
bool Inflater::inflateBlocks()
{
    for (;;) {
        if (!need(3))
            return false;
        const bool last = take(1) == 1;
        bool good = false;
        switch (take(2)) {
        case 0:
            good = storedBlock();
            break;
        case 1:
            good = fixedBlock();
            break;
        case 2:
            good = dynamicBlock();
            break;
        default:
            return fail("Damaged deflate data (block type 3)");
        }
        if (!good)
            return false;
        if (last)
            return true;
    }
}

// Format notes: a stored block skips to the next byte boundary, then holds
// LEN, a 16-bit little-endian count of bytes, NLEN, its ones' complement, and
// LEN bytes to copy to the output as they are (0 to 65535).
bool Inflater::storedBlock()
{
    skipToByte();
    if (end - next < 4)
        return endsEarly();
    const size_t length = next[0] | size_t(next[1]) << 8;
    const size_t complement = next[2] | size_t(next[3]) << 8;
    next += 4;
    if (length != (~complement & 0xffff))
        return fail("Damaged deflate data (a stored block's length does not match its check)");
    if (length > size_t(outEnd - out))
        return passesSize();
    if (length > size_t(end - next))
        return endsEarly();
    std::memcpy(out, next, length);
    out += length;
    next += length;
    return true;
}

// The fixed codes' tables, which every fixed block shares.
bool Inflater::fixedBlock()
{
    literals = fixedCodes().literals;
    distances = fixedCodes().distances;
    return codedBlock();
}

// Format notes: a block with codes of its own opens with HLIT, five bits, the
// number of literal/length codes less 257 (at most 286 are allowed); HDIST,
// five bits, the number of distance codes less 1 (at most 30); and HCLEN, four
// bits, the number of code-length code lengths less 4. Then come HCLEN + 4
// lengths of three bits for the code-length code's symbols in the order 16,
// 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 (the others are
// 0), which must make a complete code. With it the lengths of the two codes
// follow as one sequence (see readCodeLengths).
//
// The literal/length code must give the end-of-block symbol a code. Both codes
// must be complete, except that either may be a single one-bit code, and the
// distance code may have no codes at all (for a block of literals only).
bool Inflater::dynamicBlock()
{
    static const std::uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
    if (!need(14))
        return false;
    const unsigned literalCount = take(5) + 257;
    const unsigned distanceCount = take(5) + 1;
    const unsigned codeLengthCount = take(4) + 4;
    if (literalCount > 286 || distanceCount > 30)
        return fail("Damaged deflate data (too many length or distance codes)");

    std::uint8_t lengths[286 + 30] = {};
    for (unsigned i = 0; i < codeLengthCount; ++i) {
        if (!need(3))
            return false;
        lengths[order[i]] = std::uint8_t(take(3));
    }
    if (buildCode(lengths, 19, codeLengthMeaning, codeLengthRootBits, codeLengths) !=
        Shape::Complete)
        return fail("Damaged deflate data (invalid code-length code)");

    if (!readCodeLengths(lengths, literalCount + distanceCount))
        return false;
    if (lengths[256] == 0)
        return fail("Damaged deflate data (no end-of-block code)");
    const Shape literalShape =
        buildCode(lengths, literalCount, literalLengthMeaning, literalRootBits, blockLiterals);
    if (literalShape != Shape::Complete && literalShape != Shape::Single)
        return fail("Damaged deflate data (invalid literal/length code)");
    const Shape distanceShape = buildCode(lengths + literalCount, distanceCount, distanceMeaning,
                                          distanceRootBits, blockDistances);
    if (distanceShape == Shape::OverSubscribed || distanceShape == Shape::Incomplete)
        return fail("Damaged deflate data (invalid distance code)");
    literals = blockLiterals;
    distances = blockDistances;
    return codedBlock();
}

// Format notes: the code lengths are symbols of the code-length code: 0 to 15
// are a length; 16 repeats the length before it 3 to 6 times (two extra
// bits), 17 gives 3 to 10 zeros (three extra bits), 18 gives 11 to 138 zeros
// (seven extra bits). A repeat may run from the literal/length lengths into
// the distance lengths, but not past their end, and 16 needs a length before
// it.
bool Inflater::readCodeLengths(std::uint8_t *lengths, unsigned total)
{
    unsigned i = 0;
    while (i < total) {
        refillBytes();
        const Entry &entry = lookUp<codeLengthRootBits>(codeLengths, bitBuffer);
        if (entry.length > bitCount)
            return endsEarly();
        take(entry.length);
        const unsigned symbol = entry.value;
        if (symbol < 16) {
            lengths[i++] = std::uint8_t(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        unsigned times = 0;
        if (symbol == 16) {
            if (i == 0)
                return fail("Damaged deflate data (a code length repeats with none before it)");
            repeated = lengths[i - 1];
            if (!need(2))
                return false;
            times = 3 + take(2);
        } else if (symbol == 17) {
            if (!need(3))
                return false;
            times = 3 + take(3);
        } else {
            if (!need(7))
                return false;
            times = 11 + take(7);
        }
        if (times > total - i)
            return fail("Damaged deflate data (code lengths repeat past the last code)");
        std::memset(lengths + i, repeated, times);
        i += times;
    }
    return true;
}

// Decodes the symbols of a coded block the fast way while it can, then the
// careful way to the end of the block.
bool Inflater::codedBlock()
{
    Stop stop = decodeSymbols<true>();
    if (stop == Stop::NearTheEnd)
        stop = decodeSymbols<false>();
    return stop == Stop::EndOfBlock;
}

// The most output one symbol of the fast way writes: a copy of 258 bytes in
// pieces of eight, the last of which may reach 7 bytes past it.
const size_t fastOutputRoom = 258 + 7;

// Format notes: a coded block is a sequence of literal/length symbols, each
// followed by its extra bits: a literal is put out; a length is followed by a
// distance symbol with its extra bits, and the copy puts out `length` bytes
// starting `distance` bytes back in the output, which must lie within what
// has been decoded. A copy may overlap the bytes it puts out (a distance
// shorter than the length repeats them): it is a forward copy, byte after
// byte. The end-of-block symbol 256 ends the block.
//
// Fast: each symbol starts with at least 56 bits in the buffer, more than the
// most a symbol needs (15 + 5 for the length, 15 + 13 for the distance), and
// with room for the largest copy. Careful: every bit and every byte is checked
// as it is taken or put.
template <bool Fast> Inflater::Stop Inflater::decodeSymbols()
{
    for (;;) {
        if (Fast) {
            if (end - next < 8 || size_t(outEnd - out) < fastOutputRoom)
                return Stop::NearTheEnd;
            refillWord();
        } else {
            refillBytes();
        }
        const Entry *entry = &lookUp<literalRootBits>(literals, bitBuffer);
        if (!Fast && entry->length > bitCount) {
            endsEarly();
            return Stop::Failed;
        }
        take(entry->length);
        if (entry->meaning & literalCode) {
            if (!Fast && out == outEnd)
                break;
            *out++ = std::uint8_t(entry->value);
            continue;
        }
        if (entry->meaning & endOfBlockCode)
            return Stop::EndOfBlock;
        if (entry->meaning & invalidCode) {
            fail("Damaged deflate data (invalid literal/length code)");
            return Stop::Failed;
        }
        if (!Fast && (entry->meaning & extraMask) > bitCount) {
            endsEarly();
            return Stop::Failed;
        }
        const size_t length = entry->value + take(entry->meaning & extraMask);

        entry = &lookUp<distanceRootBits>(distances, bitBuffer);
        if (!Fast && entry->length > bitCount) {
            endsEarly();
            return Stop::Failed;
        }
        take(entry->length);
        if (entry->meaning & invalidCode) {
            fail("Damaged deflate data (invalid distance code)");
            return Stop::Failed;
        }
        if (!Fast && (entry->meaning & extraMask) > bitCount) {
            endsEarly();
            return Stop::Failed;
        }
        const size_t distance = entry->value + take(entry->meaning & extraMask);
        if (distance > size_t(out - outStart)) {
            fail("Damaged deflate data (a copy reaches back " + std::to_string(distance) +
                 " bytes, past the start)");
            return Stop::Failed;
        }

        unsigned char *to = out;
        const unsigned char *from = out - distance;
        if (!Fast) {
            if (length > size_t(outEnd - out))
                break;
            for (size_t i = 0; i < length; ++i)
                to[i] = from[i];
            out += length;
            continue;
        }
        out += length;
        if (distance >= 8) {
            // Each piece of eight comes from bytes already written.
            do {
                std::memcpy(to, from, 8);
                to += 8;
                from += 8;
            } while (to < out);
        } else if (distance == 1) {
            std::memset(to, *from, length);
        } else {
            // The bytes repeat every `distance` bytes, so once a whole number
            // of repeats of eight bytes or more is written, pieces of eight
            // come from that far back.
            const size_t step = distance * ((8 + distance - 1) / distance);
            const size_t first = length < step ? length : step;
            for (size_t i = 0; i < first; ++i)
                to[i] = from[i];
            for (to += first; to < out; to += 8)
                std::memcpy(to, to - step, 8);
        }
    }
    passesSize();
    return Stop::Failed;
}

// Format notes: after the last block the stream skips to the next byte
// boundary and ends with the Adler-32 of the decoded bytes, four bytes, most
// significant first. Nothing follows it.
bool Inflater::checkTrailer()
{
    if (out != outEnd)
        return fail("zlib data ends after " + std::to_string(size_t(out - outStart)) + " of " +
                    std::to_string(size_t(outEnd - outStart)) + " bytes");
    skipToByte();
    if (end - next < 4)
        return endsEarly();
    const std::uint32_t stated = std::uint32_t(next[0]) << 24 | std::uint32_t(next[1]) << 16 |
                                 std::uint32_t(next[2]) << 8 | next[3];
    next += 4;
    if (stated != adler32(outStart, size_t(out - outStart)))
        return fail("Damaged zlib data (its Adler-32 check value does not match)");
    if (next != end)
        return fail("Unexpected bytes after the end of the zlib stream");
    return true;
}

} // namespace

bool inflateZlib(const unsigned char *input, size_t inputSize, unsigned char *output,
                 size_t outputSize, std::string *why)
{
    // The tables take some 50 KiB: on the heap, not on a thread's stack.
    const std::unique_ptr<Inflater> inflater(new Inflater(input, inputSize, output, outputSize));
    const bool inflated = inflater->run();
    if (!inflated && why != nullptr)
        *why = inflater->reason();
    return inflated;
}
