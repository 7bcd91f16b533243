#ifndef ORVINDEL_QT_IMAGEVIEW_H
#define ORVINDEL_QT_IMAGEVIEW_H

#include "render/indexedimage.h"

#include <QImage>

#include <memory>

struct RgbaImage;

// The image as a QImage in 8-bit indexed format over the image's own pixels,
// with a copy of its colour table: nothing of the pixels is copied, so showing
// or saving a minimap costs no second picture. The view must not outlive the
// image. Painting on the view paints on the image, as long as no copy of the
// view shares it (QImage copies its pixels on the first change when shared).
// A null image gives a null QImage.
QImage imageView(IndexedImage &image);

// A QImage in 8-bit indexed format with pixels and colour table of its own:
// the image's as they are now. Null for a null image, or when the memory
// cannot be had.
QImage imageCopy(const IndexedImage &image);

// A picture in 32-bit colour as a QImage over its own pixels (their
// 0xAARRGGBB values are QImage's ARGB32 format); null for a null picture. The
// view must not outlive the picture.
QImage imageView(RgbaImage &picture);

// An 8-bit indexed QImage as the core's image, with its colour table and
// pixel indices as they are; null for any other format, a table of no entry
// or more than 256, or when the memory cannot be had.
IndexedImage indexedCopy(const QImage &image);

// The same view owning the image: the image lives as long as the view or any
// QImage sharing it, and is deleted with the last of them.
QImage imageOwning(std::unique_ptr<IndexedImage> image);

#endif
