#ifndef ORVINDEL_INFLATE_INFLATER_H
#define ORVINDEL_INFLATE_INFLATER_H

#include <cstddef>
#include <string>

// Inflates one zlib stream (a deflate stream in its zlib wrapping) of exactly
// `inputSize` bytes into exactly `outputSize` bytes at `output`. Returns false,
// with a plain reason in *why (when why is not null), when the header is not
// deflate with a window of 32 KiB or less, a preset dictionary is asked for, a
// block is damaged, the data would pass outputSize or ends before it, the
// Adler-32 check value does not match, or bytes follow the stream. After a
// failure the output holds no meaning. It reads only the input and writes only
// the output, whatever the bytes, and takes time in proportion to their sizes.
bool inflateZlib(const unsigned char *input, size_t inputSize, unsigned char *output,
                 size_t outputSize, std::string *why);

#endif
