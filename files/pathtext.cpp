/*
 * Converts between raw path bytes and text in two ways, both built on validSequenceLength, which
 * decides byte by byte what counts as UTF-8. displayPath makes escaped text for reading, and
 * displayText sends a QString through it. argumentText and argumentBytes are a pair that must stay
 * in step: the first hides each stray byte in a lone surrogate, the second finds it again.
 */
#include "files/pathtext.h"

namespace {

// The length of the valid UTF-8 sequence at `at` (shortest form, no surrogate,
// at most U+10FFFF), or 0 when the byte there starts none.
int validSequenceLength(const unsigned char *at, const unsigned char *end)
{
    const unsigned char lead = *at;
    if (lead < 0x80)
        return 1;
    int length;
    char32_t code;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is refused before its missing bytes are read.
    if (end - at < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((at[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (at[i] & 0x3F);
    }
    // Indexed by length, the least code point that needs that many bytes. C0 AF decodes to 0x2F,
    // below 0x80, and is refused as overlong. Refusing surrogates also keeps the bytes ED B2 80
    // (U+DC80) from decoding to a mark that argumentBytes would take for a single stray byte.
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString displayPath(const QByteArray &path)
{
    static const char hex[] = "0123456789abcdef";
    const auto *next = reinterpret_cast<const unsigned char *>(path.constData());
    const auto *const end = next + path.size();
    QString text;
    auto escapeByte = [&](unsigned char byte) {
        text += QLatin1String("\\x");
        text += QLatin1Char(hex[byte >> 4]);
        text += QLatin1Char(hex[byte & 15]);
    };
    while (next < end) {
        const unsigned char byte = *next;
        const int length = validSequenceLength(next, end);
        if (length == 1) {
            if (byte == '\\')
                text += QLatin1String("\\\\");
            else if (byte == '\n')
                text += QLatin1String("\\n");
            else if (byte == '\t')
                text += QLatin1String("\\t");
            else if (byte < 0x20 || byte == 0x7F)
                escapeByte(byte);
            else
                text += QLatin1Char(char(byte));
        } else if (length > 1 && !(length == 2 && byte == 0xC2 && next[1] < 0xA0)) {
            // Everything but the C1 control characters U+0080 to U+009F.
            text += QString::fromUtf8(reinterpret_cast<const char *>(next), length);
        } else {
            // Only one byte is consumed, and the scan resumes at the next: C2 85 is written as
            // \xc2, then 85, which starts no sequence, as \x85.
            escapeByte(byte);
            ++next;
            continue;
        }
        next += length;
    }
    return text;
}

QString displayText(const QString &text)
{
    return displayPath(text.toUtf8());
}

QString argumentText(const QByteArray &argument)
{
    const auto *next = reinterpret_cast<const unsigned char *>(argument.constData());
    const auto *const end = next + argument.size();
    QString text;
    while (next < end) {
        const int length = validSequenceLength(next, end);
        if (length == 0) {
            // ASCII bytes have length 1, so the byte here is at least 0x80 and the result lies in
            // U+DC80 to U+DCFF, the range argumentBytes looks for: E9 becomes U+DCE9.
            text += QChar(char16_t(0xDC00 + *next));
            ++next;
        } else {
            text += QString::fromUtf8(reinterpret_cast<const char *>(next), length);
            next += length;
        }
    }
    return text;
}

QByteArray argumentBytes(const QString &text)
{
    QByteArray bytes;
    qsizetype from = 0; // start of the run of ordinary text not yet converted
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        // After a high surrogate the unit is the second half of an ordinary character: U+1F480 is
        // D83D DC80 and must not turn into the byte 80.
        const bool escapedByte =
            unit >= 0xDC80 && unit <= 0xDCFF && (i == 0 || !text.at(i - 1).isHighSurrogate());
        if (!escapedByte)
            continue;
        bytes += QStringView(text).mid(from, i - from).toUtf8();
        bytes += char(unit - 0xDC00);
        from = i + 1;
    }
    // The text after the last escaped byte, or all of it when there was none.
    bytes += QStringView(text).mid(from).toUtf8();
    return bytes;
}
