/*
 * Resizes pictures without giving up the palette of an 8-bit indexed image. fittedImage compares
 * the longer side with the box: a picture that fits goes through scaledImage by a whole factor,
 * and a larger one is shrunk in RGB and then mapped back onto its own colour table by
 * withNearestColours. A null result means that there was nothing to draw or no memory for it.
 */
#include "cli/scaledimage.h"

#include <QHash>

#include <algorithm>
#include <cstring>

QImage scaledImage(const QImage &image, int factor)
{
    // Only one-byte-per-pixel images reach the loops below; one in another format comes back
    // unscaled.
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
        // With factor 3, source row 2 is built once in row 6 and then copied to rows 7 and 8.
        for (int copy = 1; copy < factor; ++copy)
            std::memcpy(result.scanLine(y * factor + copy), first, size_t(rowBytes));
    }
    return result;
}

namespace {

// The squared distance is enough for comparing; at most 3 x 255 x 255 = 195075, it fits an int.
// Alpha does not count.
int distance(QRgb a, QRgb b)
{
    const int red = qRed(a) - qRed(b), green = qGreen(a) - qGreen(b), blue = qBlue(a) - qBlue(b);
    return red * red + green * green + blue * blue;
}

// The RGB image as an indexed one over `table`, each pixel the nearest colour.
QImage withNearestColours(const QImage &rgb, const QVector<QRgb> &table)
{
    QImage result(rgb.size(), QImage::Format_Indexed8);
    if (result.isNull() || table.isEmpty())
        return QImage();
    result.setColorTable(table);
    // Remembers the index found for each distinct colour, so the table is searched once per
    // colour, not once per pixel.
    QHash<QRgb, uchar> nearest;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *source = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *target = result.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            auto found = nearest.constFind(source[x]);
            if (found == nearest.constEnd()) {
                int best = 0;
                // The strict comparison keeps the lowest index when two entries are equally near.
                for (int i = 1; i < table.size(); ++i)
                    if (distance(table[i], source[x]) < distance(table[best], source[x]))
                        best = i;
                found = nearest.insert(source[x], uchar(best));
            }
            target[x] = *found;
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
    // Whole division rounds down: a side of 160 in a box of 500 gives factor 3, so 480 pixels.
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
