#ifndef ORVINDEL_TESTS_BITWRITER_H
#define ORVINDEL_TESTS_BITWRITER_H

#include <QByteArray>
#include <QList>
#include <QString>

// Composes DCL implode streams symbol by symbol, for tests that need exact
// control over which codes appear and where they fall in the input. It keeps
// the output that the stream must decode to, and for every output byte how
// many bits of the stream the decoder must have taken when it delivers it.
// The codes are written out from the format's tables as strings of bits in the
// order the decoder takes them, independently of the decoder's own tree walk.
class BitWriter
{
public:
    explicit BitWriter(int lowDistanceBits = 6) : dictionaryBits(lowDistanceBits)
    {
        bytes.append('\0');
        bytes.append(static_cast<char>(lowDistanceBits));
    }

    // A field of n bits, least significant bit first.
    void field(unsigned value, int n)
    {
        for (int i = 0; i < n; ++i)
            bit((value >> i) & 1u);
    }

    // A code written as the bits in the order they are taken, e.g. "0100".
    void code(const QString &codeBits)
    {
        for (QChar c : codeBits)
            bit(c == QLatin1Char('1') ? 1u : 0u);
    }

    void literal(unsigned char value)
    {
        bit(0);
        field(value, 8);
        produce(value);
    }

    // A copy of `length` bytes (2 to 518) starting distanceField + 1 bytes back.
    void copy(int length, int distanceField)
    {
        bit(1);
        lengthCode(length);
        const int lowBits = length == 2 ? 2 : dictionaryBits;
        code(distanceCode(distanceField >> lowBits));
        field(static_cast<unsigned>(distanceField) & ((1u << lowBits) - 1), lowBits);
        for (int i = 0; i < length; ++i) {
            const qsizetype from = output.size() - 1 - distanceField;
            produce(from >= 0 ? static_cast<unsigned char>(output.at(from)) : 0);
        }
    }

    // Symbols of 8 bits (a copy of 2 from 1 back) and 9 bits (a literal) until
    // the stream holds `target` bits after the header; needs at least 63 to go.
    void padTo(qint64 target)
    {
        const qint64 gap = target - bits;
        for (qint64 i = 0; i < gap % 8; ++i)
            literal(static_cast<unsigned char>('a' + i));
        while (bits < target)
            copy(2, 0);
    }

    void endOfStream()
    {
        bit(1);
        lengthCode(519);
    }

    // The length code rows: code bits, base, number of extra bits.
    struct LengthRow
    {
        const char *bits;
        int base;
        int extra;
    };
    static QList<LengthRow> lengthRows()
    {
        return {{"11", 3, 0},      {"101", 2, 0},     {"100", 4, 0},       {"011", 5, 0},
                {"0101", 6, 0},    {"0100", 7, 0},    {"0011", 8, 0},      {"00101", 9, 0},
                {"00100", 10, 1},  {"00011", 12, 2},  {"00010", 16, 3},    {"000011", 24, 4},
                {"000010", 40, 5}, {"000001", 72, 6}, {"0000001", 136, 7}, {"0000000", 264, 8}};
    }

    // The bits of distance code 0 to 63; groups of 3 or 4 bits b are written
    // most significant bit first.
    static QString distanceCode(int value)
    {
        static const char *shortCodes[] = {"11",    "1011",  "1010", "10011",
                                           "10010", "10001", "10000"};
        auto group = [](int b, int n) {
            return QString::number(b, 2).rightJustified(n, QLatin1Char('0'));
        };
        if (value <= 6)
            return QString::fromLatin1(shortCodes[value]);
        if (value <= 21)
            return QStringLiteral("01") + group(22 - value, 4);
        if (value <= 23)
            return value == 22 ? QStringLiteral("0100001") : QStringLiteral("0100000");
        if (value <= 31)
            return QStringLiteral("0011") + group(31 - value, 3);
        if (value <= 39)
            return QStringLiteral("0010") + group(39 - value, 3);
        if (value <= 47)
            return QStringLiteral("0001") + group(47 - value, 3);
        return QStringLiteral("0000") + group(63 - value, 4);
    }

    qint64 bitCount() const { return bits; }
    // The whole stream, header included; the last byte is padded with zeros.
    QByteArray stream() const { return bytes; }

    QByteArray output;         // what the stream decodes to
    QList<qint64> bitsTakenBy; // per output byte: stream bits taken when it is delivered
    int dictionaryBits;

private:
    void bit(unsigned value)
    {
        if (bits % 8 == 0)
            bytes.append('\0');
        if (value)
            bytes[bytes.size() - 1] = static_cast<char>(bytes.back() | (1 << (bits % 8)));
        ++bits;
    }

    void lengthCode(int length)
    {
        for (const LengthRow &row : lengthRows()) {
            if (length >= row.base && length < row.base + (1 << row.extra)) {
                code(QString::fromLatin1(row.bits));
                field(static_cast<unsigned>(length - row.base), row.extra);
                return;
            }
        }
    }

    void produce(unsigned char value)
    {
        output.append(static_cast<char>(value));
        bitsTakenBy.append(bits);
    }

    QByteArray bytes;
    qint64 bits = 0; // bits written after the header
};

#endif
