#ifndef ORVINDEL_RENDER_SCALEDIMAGE_H
#define ORVINDEL_RENDER_SCALEDIMAGE_H

#include <QImage>

// The image with every pixel drawn as factor x factor pixels (nearest neighbour).
// An 8-bit indexed image stays 8-bit indexed with the same colour table in the
// same order, so the PNG written from it is still a palette PNG.
QImage scaledImage(const QImage &image, int factor);

// The image fitted into box x box pixels: enlarged by the largest whole factor
// that fits (every pixel a square block of its index), or, when it is larger
// than the box, shrunk smoothly to the box's side with every pixel then given
// the nearest colour of the image's table. An indexed image stays indexed, so
// the PNG is a palette PNG either way. Null when the memory cannot be had.
QImage fittedImage(const QImage &image, int box);

#endif
