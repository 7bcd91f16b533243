/*
 * Carries pictures between the core's image types and QImage, by sharing pixels or by copying
 * them. The views lay a QImage over the existing buffer; the owning form also hands it a cleanup
 * function that deletes the image. The copies duplicate colour table and rows, in either
 * direction.
 */
#include "qt/imageview.h"

#include "render/indexedimage.h"
#include "render/scaledimage.h"

#include <cstring>

namespace {

QImage viewOf(IndexedImage &image, QImageCleanupFunction cleanup, void *owner)
{
    if (image.isNull())
        return QImage();
    // The rows carry no padding, so the stride is the width, whatever it is:
    // QImage takes any stride it is given for a buffer it does not own.
    QImage view(image.bits(), image.width(), image.height(), image.bytesPerLine(),
                QImage::Format_Indexed8, cleanup, owner);
    const std::vector<std::uint32_t> &colours = image.colorTable();
    view.setColorTable(QList<QRgb>(colours.begin(), colours.end()));
    return view;
}

void deleteImage(void *image)
{
    delete static_cast<IndexedImage *>(image);
}

} // namespace

QImage imageView(IndexedImage &image)
{
    return viewOf(image, nullptr, nullptr);
}

QImage imageView(RgbaImage &picture)
{
    if (picture.isNull())
        return QImage();
    // Four bytes per pixel: a width of 100 gives a stride of 400, multiplied as qsizetype so that
    // it does not overflow int.
    return QImage(reinterpret_cast<uchar *>(picture.pixels.data()), picture.width, picture.height,
                  qsizetype(picture.width) * 4, QImage::Format_ARGB32);
}

QImage imageCopy(const IndexedImage &image)
{
    if (image.isNull())
        return QImage();
    QImage copy(image.width(), image.height(), QImage::Format_Indexed8);
    if (copy.isNull())
        return copy;
    const std::vector<std::uint32_t> &colours = image.colorTable();
    copy.setColorTable(QList<QRgb>(colours.begin(), colours.end()));
    // Row by row, because QImage pads its rows to four bytes: a width of 5 takes 8 there, but 5 in
    // the core's image.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(copy.scanLine(y), image.constScanLine(y), std::size_t(image.width()));
    return copy;
}

IndexedImage indexedCopy(const QImage &image)
{
    // A null QImage has Format_Invalid, so it ends here too.
    if (image.format() != QImage::Format_Indexed8)
        return IndexedImage(0, 0);
    const QList<QRgb> colours = image.colorTable();
    IndexedImage copy = IndexedImage::withColorTable(
        image.width(), image.height(), std::vector<std::uint32_t>(colours.begin(), colours.end()));
    for (int y = 0; y < copy.height(); ++y)
        std::memcpy(copy.scanLine(y), image.constScanLine(y), std::size_t(copy.width()));
    return copy;
}

QImage imageOwning(std::unique_ptr<IndexedImage> image)
{
    if (!image || image->isNull())
        return QImage();
    IndexedImage *owned = image.release();
    QImage view = viewOf(*owned, deleteImage, owned);
    // A null view has not taken the image over and will not call deleteImage, so the released
    // pointer is freed here.
    if (view.isNull())
        delete owned;
    return view;
}
