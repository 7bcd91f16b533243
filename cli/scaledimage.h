#ifndef ORVINDEL_CLI_SCALEDIMAGE_H
#define ORVINDEL_CLI_SCALEDIMAGE_H

#include <QImage>

// The image with every pixel drawn as factor x factor pixels (nearest neighbour).
// An 8-bit indexed image stays 8-bit indexed with the same colour table in the
// same order, so the PNG written from it is still a palette PNG.
QImage scaledImage(const QImage &image, int factor);

// The image fitted into box x box pixels: enlarged by the largest whole factor
// that fits (so every pixel stays a square block and the PNG a palette PNG), or,
// when it is larger than the box, shrunk smoothly to the box's side. Null when
// the memory for it cannot be had.
QImage fittedImage(const QImage &image, int box);

#endif
