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

// A picture of a 2N x 2N minimap (minimapSide = 2N), as scaledImage or
// fittedImage make it, with every pixel outside the map's diamond transparent.
// As in the file manager's thumbnails, the diamond is decided by its shape,
// never by colour (black inside it stays black): image row r of the minimap
// holds the tiles of columns N - 1 - r to N + r for r up to N - 1, then
// r - N + 1 to 3N - 2 - r, and its last row none; each pixel of the picture
// stands for the minimap pixel under its centre. The picture stays indexed,
// with a transparent colour added to its table; one whose table is full, or
// that is not indexed, comes back as it was.
QImage withClearCorners(const QImage &picture, int minimapSide);

#endif
