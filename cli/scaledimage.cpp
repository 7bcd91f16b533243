#include "cli/scaledimage.h"

#include <algorithm>
#include <cstring>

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

QImage fittedImage(const QImage &image, int box)
{
    const int side = std::max(image.width(), image.height());
    if (image.isNull() || side <= 0 || box <= 0)
        return QImage();
    if (side <= box)
        return scaledImage(image, box / side);
    // Shrunk smoothly, then each pixel given the nearest colour of the image's own
    // table, so that the picture stays a palette image of the map's colours.
    const QImage shrunk = image.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (shrunk.isNull() || image.format() != QImage::Format_Indexed8)
        return shrunk;
    return shrunk.convertToFormat(QImage::Format_Indexed8, image.colorTable(),
                                  Qt::ThresholdDither | Qt::AvoidDither);
}
