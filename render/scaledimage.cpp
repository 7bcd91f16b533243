#include "render/scaledimage.h"

#include <algorithm>
#include <cstring>
#include <vector>

QImage scaledImage(const QImage &image, int factor)
{
    if (factor <= 1 || image.isNull() || image.format() != QImage::Format_Indexed8)
        return image;
    QImage result(image.width() * factor, image.height() * factor, QImage::Format_Indexed8);
    if (result.isNull())
        return result;
    result.setColorTable(image.colorTable());
    const int rowBytes = result.width(); // one byte per pixel
    for (int y = 0; y < image.height(); ++y) {
        const uchar *source = image.constScanLine(y);
        uchar *first = result.scanLine(y * factor);
        for (int x = 0; x < image.width(); ++x)
            std::memset(first + x * factor, source[x], size_t(factor));
        for (int copy = 1; copy < factor; ++copy)
            std::memcpy(result.scanLine(y * factor + copy), first, size_t(rowBytes));
    }
    return result;
}

namespace {

int distance(QRgb a, QRgb b)
{
    const int red = qRed(a) - qRed(b), green = qGreen(a) - qGreen(b), blue = qBlue(a) - qBlue(b);
    return red * red + green * green + blue * blue;
}

// The RGB image as an indexed one over `table`, each pixel the nearest colour.
// Colours are looked up by their top five bits per channel, so each of the few
// thousand blends that a shrink makes is matched against the table once.
QImage withNearestColours(const QImage &rgb, const QVector<QRgb> &table)
{
    QImage result(rgb.size(), QImage::Format_Indexed8);
    if (result.isNull() || table.isEmpty())
        return QImage();
    result.setColorTable(table);
    std::vector<qint16> nearest(size_t(1) << 15, -1);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *source = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *target = result.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb colour = source[x];
            const size_t key =
                size_t((qRed(colour) >> 3) << 10 | (qGreen(colour) >> 3) << 5 | qBlue(colour) >> 3);
            if (nearest[key] < 0) {
                int best = 0;
                int bestDistance = distance(table[0], colour);
                for (int i = 1; i < table.size(); ++i) {
                    const int d = distance(table[i], colour);
                    if (d < bestDistance) {
                        best = i;
                        bestDistance = d;
                    }
                }
                nearest[key] = qint16(best);
            }
            target[x] = uchar(nearest[key]);
        }
    }
    return result;
}

} // namespace

QImage fittedImage(const QImage &image, int box)
{
    const int side = std::max(image.width(), image.height());
    if (image.isNull() || side <= 0 || box <= 0)
        return QImage();
    if (side <= box)
        return scaledImage(image, box / side);
    // Shrunk smoothly, then each pixel given the nearest colour of the image's own
    // table, so that the picture stays a palette image of the map's colours.
    const QImage shrunk = image.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    if (shrunk.isNull() || image.format() != QImage::Format_Indexed8)
        return shrunk;
    return withNearestColours(shrunk, image.colorTable());
}

QImage withClearCorners(const QImage &picture, int minimapSide)
{
    const int n = minimapSide / 2;
    if (picture.isNull() || picture.format() != QImage::Format_Indexed8 || n < 1 ||
        picture.colorCount() >= 256)
        return picture;
    QImage result = picture;
    QVector<QRgb> table = result.colorTable();
    const auto clear = uchar(table.size());
    table.append(qRgba(0, 0, 0, 0));
    result.setColorTable(table);
    // The minimap's row or column under the centre of the picture's pixel i.
    const auto under = [minimapSide](int i, int pictureSide) {
        return int(qint64(2 * i + 1) * minimapSide / (qint64(2) * pictureSide));
    };
    for (int y = 0; y < result.height(); ++y) {
        const int row = under(y, result.height());
        int first = 2 * n; // an empty span for the last row
        int last = -1;
        if (row <= 2 * n - 2) {
            const int half = row <= n - 1 ? row : 2 * n - 2 - row;
            first = n - 1 - half;
            last = n + half;
        }
        uchar *pixels = result.scanLine(y);
        for (int x = 0; x < result.width(); ++x) {
            const int column = under(x, result.width());
            if (column < first || column > last)
                pixels[x] = clear;
        }
    }
    return result;
}
