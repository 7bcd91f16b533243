#ifndef ORVINDEL_THUMBNAILER_THUMBNAILIMAGE_H
#define ORVINDEL_THUMBNAILER_THUMBNAILIMAGE_H

#include "render/indexedimage.h"
#include "render/scaledimage.h"

// The minimap as a file manager's thumbnail that fits in size x size pixels,
// in 32-bit colour with alpha (not premultiplied):
// - a minimap larger than that is scaled down smoothly to exactly size x size;
// - a smaller one is enlarged by the largest whole factor that still fits,
//   every pixel becoming factor x factor pixels, so it stays crisp;
// - every pixel outside the diamond is transparent. The diamond is taken from
//   the minimap's geometry, never from the colours: black inside it (a figure,
//   deep water) stays opaque black.
// The minimap is the job's 2N x 2N image; anything else (or a size below 1)
// gives a null image, as does a lack of memory.
RgbaImage thumbnailImage(const IndexedImage &minimap, int size);

#endif
