#ifndef ORVINDEL_FILES_DEFLATECOMPRESSOR_H
#define ORVINDEL_FILES_DEFLATECOMPRESSOR_H

#include "render/pngencoder.h"

// The native programs' zlib compressor for PNG files: libdeflate, several
// times quicker than zlib at the same size. Each thread has its own, which
// keeps one libdeflate compressor per level for the next image instead of
// allocating its large tables again for every file of a batch.
ZlibCompressor &threadDeflateCompressor();

#endif
