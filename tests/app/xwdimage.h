#ifndef ORVINDEL_TESTS_APP_XWDIMAGE_H
#define ORVINDEL_TESTS_APP_XWDIMAGE_H

// Reads the X window dumps that xwd writes, for screenshots of a test display.

#include <QByteArray>
#include <QImage>
#include <QString>

struct XwdDump
{
    QImage image;       // the dumped pixels as 32-bit colours; null when unreadable
    QString windowName; // the name that xwd recorded for the window
};

// An XWD file (version 7): a header of 25 big-endian 32-bit fields, the window
// name, the colour map (12 bytes an entry), then the pixels row by row. Read
// are the dumps of 24-bit displays: true colour with four bytes a pixel, and
// the direct colour with three bytes a pixel that xwd -root writes when the
// windows use several visuals, whose channels go through the colour map.
inline XwdDump readXwd(const QByteArray &data)
{
    XwdDump dump;
    auto be32 = [&](qint64 at) {
        return quint32(uchar(data[at])) << 24 | quint32(uchar(data[at + 1])) << 16 |
               quint32(uchar(data[at + 2])) << 8 | quint32(uchar(data[at + 3]));
    };
    auto be16 = [&](qint64 at) { return quint32(uchar(data[at])) << 8 | uchar(data[at + 1]); };
    if (data.size() < 100)
        return dump;
    auto field = [&](int index) { return be32(index * 4); };
    const quint32 headerSize = field(0), version = field(1), format = field(2);
    const quint32 width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), visualClass = field(13);
    const quint32 bytesPerPixel = bitsPerPixel / 8;
    const quint32 redMask = field(14), greenMask = field(15), blueMask = field(16);
    const quint32 colours = field(19);
    const quint32 ZPixmap = 2, TrueColor = 4, DirectColor = 5;
    if (version != 7 || format != ZPixmap ||
        (visualClass != TrueColor && visualClass != DirectColor) || headerSize < 100 ||
        (bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 || width > 16384 ||
        height > 16384 || bytesPerLine < width * bytesPerPixel || redMask != 0xFF0000 ||
        greenMask != 0xFF00 || blueMask != 0xFF || colours > 65536)
        return dump;
    const qint64 mapAt = headerSize;
    const qint64 pixelsAt = mapAt + qint64(colours) * 12;
    if (data.size() < pixelsAt + qint64(bytesPerLine) * height)
        return dump;
    if (visualClass == DirectColor && colours < 256)
        return dump;
    const QByteArray name = data.mid(100, int(headerSize - 100));
    dump.windowName =
        QString::fromLatin1(name.left(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0')));

    // Each channel's value through the colour map (direct colour), or as it is.
    quint8 channel[3][256];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            channel[c][i] = visualClass == DirectColor
                                ? quint8(be16(mapAt + qint64(i) * 12 + 4 + 2 * c) >> 8)
                                : quint8(i);

    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const uchar *row =
            reinterpret_cast<const uchar *>(data.constData()) + pixelsAt + qint64(y) * bytesPerLine;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            const uchar *p = row + bytesPerPixel * x;
            const int last = int(bytesPerPixel) - 1;
            const quint32 pixel =
                byteOrder == 0 // least significant byte first
                    ? quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16
                    : quint32(p[last]) | quint32(p[last - 1]) << 8 | quint32(p[last - 2]) << 16;
            out[x] = qRgb(channel[0][pixel >> 16 & 0xFF], channel[1][pixel >> 8 & 0xFF],
                          channel[2][pixel & 0xFF]);
        }
    }
    dump.image = image;
    return dump;
}

// Every place where `part` appears in `whole` pixel for pixel; both in
// Format_RGB32.
inline QList<QPoint> findImage(const QImage &whole, const QImage &part)
{
    QList<QPoint> found;
    const int w = part.width(), h = part.height();
    for (int y = 0; y + h <= whole.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
        const auto *first = reinterpret_cast<const QRgb *>(part.constScanLine(0));
        for (int x = 0; x + w <= whole.width(); ++x) {
            if (line[x] != first[0] || memcmp(line + x, first, size_t(w) * 4) != 0)
                continue;
            bool all = true;
            for (int row = 1; row < h && all; ++row)
                all = memcmp(reinterpret_cast<const QRgb *>(whole.constScanLine(y + row)) + x,
                             part.constScanLine(row), size_t(w) * 4) == 0;
            if (all)
                found.append(QPoint(x, y));
        }
    }
    return found;
}

#endif
