#ifndef ORVINDEL_CLI_SCALEDIMAGE_H
#define ORVINDEL_CLI_SCALEDIMAGE_H

#include <QImage>

// The image with every pixel drawn as factor x factor pixels (nearest neighbour).
// An 8-bit indexed image stays 8-bit indexed with the same colour table in the
// same order, so the PNG written from it is still a palette PNG.
QImage scaledImage(const QImage &image, int factor);

#endif
