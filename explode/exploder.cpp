// Decoder for the implode method of the PKWare Data Compression Library (DCL),
// as used by the compressed chunks of Caesar 3 saved games.
//
// Format notes: a stream is a two-byte header followed by a bit stream. Header
// byte 0 says how literals are coded; only 0 (plain 8-bit literals) is
// supported. Header byte 1 is the dictionary size: 4, 5 or 6 selects a window of
// 1024, 2048 or 4096 bytes and is also the number of low distance bits. The bit
// stream is a sequence of symbols, each opened by a flag bit: 0 is a literal (8
// bits follow), 1 a copy of earlier output (a length code, then a distance code
// and its low bits). The length 519 marks the end of the stream.
//
// Example: the eight bytes 00 04 82 24 25 8F 80 7F hold the literal A, the
// literal I, a copy of 11 bytes starting 2 bytes back, and the end marker; they
// decode to AIAIAIAIAIAIA.
//
// The decoder pulls its input from a QIODevice in blocks of 4096 bytes and never
// asks for more than the stream's budget, so the device stands right after the
// stream once the end marker has been decoded.

#include "explode/exploder.h"

#include "explode/slidingwindow.h"

#include <QIODevice>

namespace {

const int inputBlockSize = 4096;

// Format notes: a length of 519 is the end-of-stream marker, so no copy is
// longer than 518 bytes.
const int endOfStreamLength = 519;

} // namespace

Exploder::Exploder(QIODevice *source, int length, bool ownsSource)
    : device(source), windowSize(0), inputBuffer(nullptr), inputIndex(0), bitPosition(0),
      dictionaryBits(0), window(nullptr), copyDistance(0), copyRemaining(0), copying(false),
      inputRemaining(length), lastBlock(false), lastBlockSize(0), ownsDevice(ownsSource),
      endOfStream(false), stopped(false)
{
    if (length <= 2) {
        fail("File too small");
        return;
    }

    // Format notes: header byte 0 is the literal coding. Only 0, literals stored
    // as plain bytes, is supported; 1 (coded literals) is refused.
    char header = 0;
    if (device == nullptr || device->read(&header, 1) != 1) {
        fail("Unexpected EOF");
        return;
    }
    if (header != 0) {
        fail("Static dictionary not supported");
        return;
    }

    // Format notes: header byte 1 is the dictionary size, the number of low
    // distance bits; the window holds 2^(6 + bits) bytes.
    if (device->read(&header, 1) != 1) {
        fail("Unexpected EOF");
        return;
    }
    dictionaryBits = static_cast<unsigned char>(header);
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
    if (ownsDevice && device != nullptr)
        delete device;
}

void Exploder::fail(const char *message)
{
    errorMessage = QString::fromLatin1(message);
    stopped = true;
}

// Requests the next block of the budget from the device. A device that delivers
// fewer bytes than asked for ends the stream there: that block becomes the final
// one, so bytes that were never read are never decoded.
void Exploder::fillInputBlock()
{
    inputIndex = 0;
    const int wanted = inputRemaining > inputBlockSize ? inputBlockSize : inputRemaining;
    inputRemaining -= wanted;
    const qint64 got = device->read(reinterpret_cast<char *>(inputBuffer), wanted);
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

// Format notes: bits are taken from each byte starting with its least
// significant bit. Once the input is used up every further bit is 0.
unsigned Exploder::takeBit()
{
    return takeBits(1);
}

// Format notes: a field of n bits is a number whose least significant bit is
// the first bit taken; a field may continue into the next byte.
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

// Format notes: the length code, bits written in the order taken, with its
// extra bits added to the base. These are the canonical DCL length codes with
// every bit complemented.
//   11 3      101 2      100 4      011 5      0101 6     0100 7     0011 8
//   00101 9   00100 10+1 bit      00011 12+2 bits     00010 16+3 bits
//   000011 24+4 bits    000010 40+5 bits    000001 72+6 bits
//   0000001 136+7 bits  0000000 264+8 bits (519 = end of stream)
int Exploder::decodeLength()
{
    if (takeBit()) {
        return takeBit() ? 3 : (takeBit() ? 2 : 4);
    }
    if (takeBit()) {
        if (takeBit())
            return 5;
        return takeBit() ? 6 : 7;
    }
    if (takeBit()) {
        if (takeBit())
            return 8;
        if (takeBit())
            return 9;
        return 10 + static_cast<int>(takeBits(1));
    }
    if (takeBit())
        return takeBit() ? 12 + static_cast<int>(takeBits(2)) : 16 + static_cast<int>(takeBits(3));
    if (takeBit())
        return takeBit() ? 24 + static_cast<int>(takeBits(4)) : 40 + static_cast<int>(takeBits(5));
    if (takeBit())
        return 72 + static_cast<int>(takeBits(6));
    return takeBit() ? 136 + static_cast<int>(takeBits(7)) : 264 + static_cast<int>(takeBits(8));
}

// Format notes: the distance code (0 to 63), then its low bits: 2 for a copy
// of length 2, otherwise dictionaryBits. The groups of 3 or 4 bits b inside the
// code are read most significant bit first, unlike every other field.
//   11 0      1011 1    1010 2    10011 3   10010 4   10001 5   10000 6
//   01 bbbb (b not 0) 22-b       0100001 22    0100000 23
//   0011 bbb 31-b      0010 bbb 39-b     0001 bbb 47-b     0000 bbbb 63-b
int Exploder::decodeDistance(int length)
{
    auto group = [this](int n) {
        int b = 0;
        for (int i = 0; i < n; ++i)
            b = (b << 1) | static_cast<int>(takeBit());
        return b;
    };
    int code;
    if (takeBit()) {
        if (takeBit()) {
            code = 0;
        } else if (takeBit()) {
            code = takeBit() ? 1 : 2;
        } else {
            code = 6 - group(2);
        }
    } else if (takeBit()) {
        const int b = group(4);
        code = b != 0 ? 22 - b : (takeBit() ? 22 : 23);
    } else {
        switch (group(2)) {
        case 3:
            code = 31 - group(3);
            break;
        case 2:
            code = 39 - group(3);
            break;
        case 1:
            code = 47 - group(3);
            break;
        default:
            code = 63 - group(4);
            break;
        }
    }
    const int lowBits = length == 2 ? 2 : dictionaryBits;
    return (code << lowBits) | static_cast<int>(takeBits(lowBits));
}

// One decoding step: produces at most one output byte into *byte and returns
// whether it did. The step that meets the end marker produces nothing.
//
// Format notes: a copy starts copyDistance + 1 bytes back and is a plain
// forward copy, one byte at a time, so a copy that overlaps its own output
// repeats a pattern (distance field 0 repeats the last byte).
bool Exploder::step(unsigned char *byte)
{
    if (copying) {
        if (--copyRemaining == 0)
            copying = false;
        *byte = window->copy(copyDistance);
        return true;
    }
    if (takeBit() == 0) {
        *byte = static_cast<unsigned char>(takeBits(8));
        window->put(*byte);
        return true;
    }
    copyRemaining = decodeLength();
    if (copyRemaining >= endOfStreamLength) {
        endOfStream = true;
        stopped = true;
        return false;
    }
    copyDistance = decodeDistance(copyRemaining);
    --copyRemaining;
    copying = copyRemaining > 0;
    *byte = window->copy(copyDistance);
    return true;
}

int Exploder::read(unsigned char *dest, int count)
{
    if (dest == nullptr)
        return skip(count);
    int produced = 0;
    while (produced < count && !stopped) {
        if (step(dest + produced))
            ++produced;
    }
    return produced;
}

int Exploder::skip(int count)
{
    int produced = 0;
    unsigned char byte;
    while (produced < count && !stopped) {
        if (step(&byte))
            ++produced;
    }
    return produced;
}

quint8 Exploder::readByte()
{
    unsigned char byte = 0;
    if (stopped || !step(&byte))
        return 0;
    return byte;
}

quint16 Exploder::readUInt16()
{
    unsigned char bytes[2] = {0, 0};
    read(bytes, 2);
    return static_cast<quint16>(bytes[0] | bytes[1] << 8);
}

quint32 Exploder::readUInt32()
{
    unsigned char bytes[4] = {0, 0, 0, 0};
    read(bytes, 4);
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 |
           quint32(bytes[3]) << 24;
}

void Exploder::skipToEnd()
{
    unsigned char byte;
    while (!stopped)
        step(&byte);
}

bool Exploder::hasError() const
{
    return stopped && !endOfStream;
}

bool Exploder::atEnd() const
{
    return endOfStream;
}

QString Exploder::errorString() const
{
    return errorMessage;
}
