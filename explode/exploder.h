#ifndef ORVINDEL_EXPLODE_EXPLODER_H
#define ORVINDEL_EXPLODE_EXPLODER_H

#include <cstdint>
#include <string>

class ByteSource;
struct SlidingWindow;

// Pull decoder for one PKWare DCL implode stream of `length` bytes read from the
// source's current position. It decodes only as far as the caller asks; failures
// are recorded (hasError, errorString), never thrown.
class Exploder
{
public:
    Exploder(ByteSource *source, int length, bool ownsSource);
    ~Exploder();
    Exploder(const Exploder &) = delete;
    Exploder &operator=(const Exploder &) = delete;

    // Decodes up to count bytes into dest (or only into the window when dest is
    // null) and returns how many were produced.
    int read(unsigned char *dest, int count);
    int skip(int count);
    std::uint8_t readByte();
    std::uint16_t readUInt16();
    std::uint32_t readUInt32();
    // Decodes and drops everything up to the end-of-stream marker or a failure.
    void skipToEnd();

    bool hasError() const;
    bool atEnd() const;
    std::string errorString() const;

    // Takes every symbol bit by bit, as near the end of an input block, instead
    // of cutting whole symbols from 64-bit loads where the block allows. The
    // result is the same either way; this lets a fuzzer or a test hold the two
    // ways of reading against each other.
    void useCarefulPathOnly();

private:
    // One symbol of the bit stream.
    struct Symbol
    {
        enum Kind
        {
            Literal,
            Copy,
            EndOfStream
        } kind;
        int value;    // the literal byte, or the copy's length
        int distance; // the copy's distance field
    };
    // The careful source of bits: one at a time from the input blocks.
    struct CarefulBits;

    void fail(const char *message);
    void fillInputBlock();
    void nextInputByte();
    unsigned takeBits(int n);
    template <typename Table> const auto &takeCode(const Table &table);
    template <typename Bits> Symbol takeSymbol(Bits &bits);
    bool produce(const Symbol &symbol, unsigned char *dest, int &produced, int room);
    void copy(int distance, int n, unsigned char *dest, int produced, int count);
    int decodeInBlock(unsigned char *dest, int produced, int count);
    int decode(unsigned char *dest, int count);

    ByteSource *source;         // source of the compressed bytes, read forward only
    int windowSize;             // 1024, 2048 or 4096, from the header
    unsigned char *inputBuffer; // the current input block of up to 4096 bytes, owned
    int inputIndex;             // index of the byte being read in the block
    int bitPosition;            // bits already taken from that byte; 8 means used up
    int dictionaryBits;         // the header's dictionary-size byte: 4, 5 or 6
    SlidingWindow *window;      // the decoded history, owned
    int copyDistance;           // distance field of the current copy
    int copyRemaining;          // bytes of the current copy still to produce
    bool copying;               // a copy is in progress (copyRemaining >= 1)
    int inputRemaining;         // bytes of the budget not yet requested from the source
    bool lastBlock;             // the block in inputBuffer is the final one
    int lastBlockSize;          // number of valid bytes in the final block
    bool ownsSource;            // the decoder deletes source when destroyed
    bool endOfStream;           // the end-of-stream marker has been decoded
    bool stopped;               // no further decoding: end marker or failure
    bool carefulOnly;           // every symbol is taken bit by bit
    std::string errorMessage;   // the failure message; empty until a failure
};

#endif
