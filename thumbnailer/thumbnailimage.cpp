#include "thumbnailer/thumbnailimage.h"

#include <QtGlobal>

namespace {

// The minimap in 32-bit colour with the pixels outside the diamond cleared to
// transparent. Image row r of a 2N x 2N minimap holds the tiles of the map
// diagonal r: for r up to N - 1 columns N - 1 - r to N + r, below that columns
// r - N + 1 to 3N - 2 - r. The last row, 2N - 1, holds no tile at all.
QImage diamondOnly(const QImage &minimap)
{
    const int n = minimap.width() / 2;
    QImage image = minimap.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    for (int row = 0; row < 2 * n; ++row) {
        auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(row));
        int first = 2 * n; // an empty span for the last row
        int last = -1;
        if (row <= 2 * n - 2) {
            const int half = row <= n - 1 ? row : 2 * n - 2 - row;
            first = n - 1 - half;
            last = n + half;
        }
        for (int x = 0; x < 2 * n; ++x)
            if (x < first || x > last)
                pixels[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}

// Every pixel as factor x factor pixels, exactly (no filtering).
QImage enlarged(const QImage &image, int factor)
{
    QImage result(image.width() * factor, image.height() * factor, image.format());
    if (result.isNull())
        return result;
    for (int y = 0; y < result.height(); ++y) {
        const auto *source = reinterpret_cast<const QRgb *>(image.constScanLine(y / factor));
        auto *target = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            target[x] = source[x / factor];
    }
    return result;
}

} // namespace

QImage thumbnailImage(const QImage &minimap, int size)
{
    const int side = minimap.width();
    if (size < 1 || minimap.isNull() || side != minimap.height() || side % 2 != 0)
        return QImage();
    const QImage diamond = diamondOnly(minimap);
    if (diamond.isNull())
        return diamond;

    if (side > size) {
        // Filtering mixes neighbouring pixels, so it runs on premultiplied
        // colours: a transparent corner then adds nothing of its (black) colour
        // to the diamond's edge.
        return diamond.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    }
    const int factor = size / side;
    return factor > 1 ? enlarged(diamond, factor) : diamond;
}
