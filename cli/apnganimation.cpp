// An APNG is a PNG file with three more kinds of chunk: acTL (how many frames,
// how often to play them) after the header, then for every frame an fcTL (its
// place, size, delay and how it is put on the canvas) before its pixel data.
// The first frame's data is the ordinary IDAT, so a viewer that knows no
// animation shows it; the others' data is in fdAT chunks, which are IDAT's data
// after a sequence number. fcTL and fdAT share one sequence count from 0.

#include "cli/apnganimation.h"

#include <QHash>

#include <vector>

namespace {

// Far beyond any minimap (162 tiles at scale 16 are 5184 pixels), and small
// enough that a frame's rows stay well within the 2^31 - 1 bytes of a chunk.
constexpr int largestSide = 16384;

void putBigEndian32(QByteArray &out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8));
    out.append(char(value));
}

void putBigEndian16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8)).append(char(value));
}

// Every colour of every frame in the order of first use, or empty when there
// are more than a palette holds.
QVector<QRgb> sharedPalette(const QVector<AnimationFrame> &frames)
{
    QVector<QRgb> palette;
    QHash<QRgb, int> seen;
    for (const AnimationFrame &frame : frames)
        for (const QRgb colour : frame.image.colorTable())
            if (!seen.contains(colour & 0xffffff)) {
                if (palette.size() == 256)
                    return {};
                seen.insert(colour & 0xffffff, int(palette.size()));
                palette.append(colour & 0xffffff);
            }
    return palette;
}

// The frame's PNG scanlines at the scale, each row after a filter byte of 0:
// shared palette indices when there is a palette, RGB triples otherwise.
std::vector<uchar> frameRows(const QImage &image, int scale, const QVector<QRgb> &palette)
{
    QVector<QRgb> colours = image.colorTable();
    std::vector<uchar> bytes(size_t(colours.size()) * 3); // per frame index: the bytes stored
    const int bytesPerPixel = palette.isEmpty() ? 3 : 1;
    for (int i = 0; i < colours.size(); ++i) {
        const QRgb colour = colours[i] & 0xffffff;
        if (palette.isEmpty()) {
            bytes[size_t(i) * 3] = uchar(qRed(colour));
            bytes[size_t(i) * 3 + 1] = uchar(qGreen(colour));
            bytes[size_t(i) * 3 + 2] = uchar(qBlue(colour));
        } else {
            bytes[size_t(i)] = uchar(palette.indexOf(colour));
        }
    }
    const size_t width = size_t(image.width()) * size_t(scale);
    const size_t rowSize = 1 + width * size_t(bytesPerPixel);
    std::vector<uchar> rows(rowSize * size_t(image.height()) * size_t(scale));
    uchar *row = rows.data();
    for (int y = 0; y < image.height(); ++y) {
        const uchar *indices = image.constScanLine(y);
        uchar *out = row;
        *out++ = 0;
        for (size_t x = 0; x < width; ++x) {
            const size_t index = indices[x / size_t(scale)];
            for (int k = 0; k < bytesPerPixel; ++k)
                *out++ = bytes[index * size_t(bytesPerPixel) + size_t(k)];
        }
        for (int k = 1; k < scale; ++k)
            std::copy(row, row + rowSize, row + rowSize * size_t(k));
        row += rowSize * size_t(scale);
    }
    return rows;
}

// A text chunk that says what frame `number` shows.
void appendFrameText(QByteArray *png, int number, const QString &text)
{
    const QByteArray keyword = "Frame " + QByteArray::number(number);
    bool latin1 = true;
    for (const QChar c : text)
        latin1 = latin1 && c.unicode() <= 0xff;
    if (latin1) {
        PngContainer::appendChunk(png, "tEXt", keyword + '\0' + text.toLatin1());
    } else {
        // Not compressed, no language tag, no translated keyword.
        PngContainer::appendChunk(png, "iTXt",
                                  keyword + QByteArray("\0\0\0\0\0", 5) + text.toUtf8());
    }
}

} // namespace

QByteArray apngAnimation(const QVector<AnimationFrame> &frames, int scale,
                         PngCompression compression, QString *why)
{
    const QString unfit = unfitAnimationFrames(frames, scale, largestSide);
    if (!unfit.isEmpty()) {
        *why = unfit;
        return QByteArray();
    }
    const QVector<QRgb> palette = sharedPalette(frames);
    const QSize size = frames.first().image.size() * scale;

    QByteArray png = PngContainer::signature();
    QByteArray header;
    putBigEndian32(header, quint32(size.width()));
    putBigEndian32(header, quint32(size.height()));
    header.append(char(8));                         // bits per sample
    header.append(char(palette.isEmpty() ? 2 : 3)); // colour type: RGB or palette
    header.append(3, '\0');                         // deflate, adaptive filtering, not interlaced
    PngContainer::appendChunk(&png, "IHDR", header);

    QByteArray control;
    putBigEndian32(control, quint32(frames.size()));
    putBigEndian32(control, 0); // plays: 0 is for ever
    PngContainer::appendChunk(&png, "acTL", control);

    if (!palette.isEmpty()) {
        QByteArray entries;
        for (const QRgb colour : palette)
            entries.append(char(qRed(colour)))
                .append(char(qGreen(colour)))
                .append(char(qBlue(colour)));
        PngContainer::appendChunk(&png, "PLTE", entries);
    }

    quint32 sequence = 0;
    for (int i = 0; i < frames.size(); ++i) {
        if (!frames[i].text.isEmpty())
            appendFrameText(&png, i + 1, frames[i].text);

        QByteArray frameControl;
        putBigEndian32(frameControl, sequence++);
        putBigEndian32(frameControl, quint32(size.width()));
        putBigEndian32(frameControl, quint32(size.height()));
        putBigEndian32(frameControl, 0); // x offset
        putBigEndian32(frameControl, 0); // y offset
        putBigEndian16(frameControl, quint16(frames[i].delayMs));
        putBigEndian16(frameControl, 1000); // the delay counts milliseconds
        frameControl.append(char(0));       // dispose: leave the frame as it is
        frameControl.append(char(0));       // blend: replace what was there
        PngContainer::appendChunk(&png, "fcTL", frameControl);

        const std::vector<uchar> rows = frameRows(frames[i].image, scale, palette);
        const QByteArray stream = PngContainer::zlibStream(rows.data(), rows.size(), compression);
        if (stream.isEmpty() || stream.size() > 0x7ffffffb) {
            *why = QStringLiteral("frame %1 could not be compressed").arg(i + 1);
            return QByteArray();
        }
        if (i == 0) {
            PngContainer::appendChunk(&png, "IDAT", stream);
        } else {
            QByteArray data;
            putBigEndian32(data, sequence++);
            PngContainer::appendChunk(&png, "fdAT", data + stream);
        }
    }
    PngContainer::appendChunk(&png, "IEND", QByteArray());
    return png;
}
