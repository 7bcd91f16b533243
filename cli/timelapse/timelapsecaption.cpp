#include "cli/timelapse/timelapsecaption.h"

#include <algorithm>

namespace {

// The font's glyphs, 5 dots wide and 8 high: capitals and digits stand on row
// 6, small letters take rows 2 to 6 and their descenders row 7. Each row is a
// 5-bit number, its highest bit the leftmost dot. The characters are those of
// the month names, the digits and the eras' "BC" and "AD".
struct Glyph
{
    char character;
    unsigned char rows[8];
};

constexpr Glyph glyphs[] = {
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e, 0x00}},
    {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e, 0x00}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f, 0x00}},
    {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e, 0x00}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02, 0x00}},
    {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e, 0x00}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e, 0x00}},
    {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08, 0x00}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e, 0x00}},
    {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c, 0x00}},
    {'A', {0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11, 0x00}},
    {'B', {0x1e, 0x11, 0x11, 0x1e, 0x11, 0x11, 0x1e, 0x00}},
    {'C', {0x0e, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0e, 0x00}},
    {'D', {0x1c, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1c, 0x00}},
    {'F', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x10, 0x00}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0c, 0x00}},
    {'M', {0x11, 0x1b, 0x15, 0x15, 0x11, 0x11, 0x11, 0x00}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x00}},
    {'O', {0x0e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e, 0x00}},
    {'S', {0x0f, 0x10, 0x10, 0x0e, 0x01, 0x01, 0x1e, 0x00}},
    {'a', {0x00, 0x00, 0x0e, 0x01, 0x0f, 0x11, 0x0f, 0x00}},
    {'b', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1e, 0x00}},
    {'c', {0x00, 0x00, 0x0e, 0x10, 0x10, 0x11, 0x0e, 0x00}},
    {'e', {0x00, 0x00, 0x0e, 0x11, 0x1f, 0x10, 0x0e, 0x00}},
    {'g', {0x00, 0x00, 0x0f, 0x11, 0x11, 0x0f, 0x01, 0x0e}},
    {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11, 0x00}},
    {'i', {0x04, 0x00, 0x0c, 0x04, 0x04, 0x04, 0x0e, 0x00}},
    {'l', {0x0c, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0e, 0x00}},
    {'m', {0x00, 0x00, 0x1a, 0x15, 0x15, 0x11, 0x11, 0x00}},
    {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11, 0x00}},
    {'o', {0x00, 0x00, 0x0e, 0x11, 0x11, 0x11, 0x0e, 0x00}},
    {'p', {0x00, 0x00, 0x1e, 0x11, 0x11, 0x1e, 0x10, 0x10}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10, 0x00}},
    {'s', {0x00, 0x00, 0x0f, 0x10, 0x0e, 0x01, 0x1e, 0x00}},
    {'t', {0x08, 0x08, 0x1c, 0x08, 0x08, 0x09, 0x06, 0x00}},
    {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0d, 0x00}},
    {'v', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0a, 0x04, 0x00}},
    {'y', {0x00, 0x00, 0x11, 0x11, 0x11, 0x0f, 0x01, 0x0e}},
};

constexpr int glyphWidth = 5;
constexpr int glyphHeight = 8;
constexpr int advance = glyphWidth + 1; // a blank column between characters
constexpr int lineGap = 2;              // blank rows between the lines
constexpr int margin = 2;               // blank dots around the caption

const Glyph *glyphOf(QChar character)
{
    for (const Glyph &glyph : glyphs)
        if (QChar(QLatin1Char(glyph.character)) == character)
            return &glyph;
    return nullptr;
}

// The caption's lines: the month and the year apart, on two lines.
QStringList linesOf(const QString &text, bool twoLines)
{
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    if (!twoLines || space < 0)
        return {text};
    return {text.left(space), text.mid(space + 1)};
}

// The caption's width and height in dots.
QSize dotsOf(const QString &text, bool twoLines)
{
    const QStringList lines = linesOf(text, twoLines);
    qsizetype longest = 0;
    for (const QString &line : lines)
        longest = std::max(longest, line.size());
    const int width = longest > 0 ? int(longest) * advance - 1 : 0;
    const int height = int(lines.size()) * (glyphHeight + lineGap) - lineGap;
    return QSize(width, height);
}

} // namespace

CaptionLayout captionLayout(const QStringList &texts, int mapSize, int scale)
{
    // The frame's pixel (x, y) shows the minimap's (x / scale, y / scale), and
    // minimap row r holds tiles from column mapSize - 1 - r on: whatever has
    // x + y < scale * (mapSize - 1) lies left of the diamond. The caption keeps
    // its margin from the edges and from the diamond.
    const qint64 corner = qint64(scale) * (qint64(mapSize) - 1);
    for (const bool twoLines : {false, true})
        for (int pixel = scale; pixel >= 1; --pixel) {
            bool fits = true;
            for (const QString &text : texts) {
                const QSize dots = dotsOf(text, twoLines);
                // The caption's last pixel, right and down, with a margin beyond it.
                const qint64 far =
                    qint64(pixel) * (margin + dots.width() + margin + dots.height() + margin) - 2;
                fits = fits && far < corner;
            }
            if (fits)
                return {pixel, twoLines};
        }
    return {};
}

bool drawCaption(IndexedImage *frame, const QString &text, const CaptionLayout &layout)
{
    const std::vector<std::uint32_t> &table = frame->colorTable();
    int index = int(std::find(table.begin(), table.end(), captionColour) - table.begin());
    if (index == int(table.size()))
        index = frame->addTableEntry(captionColour);
    if (index < 0)
        return false;
    const int pixel = layout.pixel;
    const QStringList lines = linesOf(text, layout.twoLines);
    for (int l = 0; l < lines.size(); ++l)
        for (int c = 0; c < lines[l].size(); ++c) {
            const Glyph *glyph = glyphOf(lines[l][c]);
            if (!glyph)
                continue;
            const int left = (margin + c * advance) * pixel;
            const int top = (margin + l * (glyphHeight + lineGap)) * pixel;
            for (int row = 0; row < glyphHeight; ++row)
                for (int dot = 0; dot < glyphWidth; ++dot) {
                    if (!(glyph->rows[row] & (0x10 >> dot)))
                        continue;
                    for (int y = top + row * pixel; y < top + (row + 1) * pixel; ++y) {
                        if (y >= frame->height())
                            break;
                        std::uint8_t *line = frame->scanLine(y);
                        for (int x = left + dot * pixel;
                             x < left + (dot + 1) * pixel && x < frame->width(); ++x)
                            line[x] = uchar(index);
                    }
                }
        }
    return true;
}
