#ifndef ORVINDEL_TESTS_ZLIBREFERENCE_H
#define ORVINDEL_TESTS_ZLIBREFERENCE_H

// zlib itself, as the independent reference for the program's own inflate, and
// the zlib pieces of the newer saved games found with it. Plain C++ and zlib,
// for the tests, the inflate fuzzer and the benchmark; whoever includes this
// links ZLIB::ZLIB.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

// What zlib's inflate makes of `size` bytes of a zlib stream when the output
// is exactly `outputSize` bytes: true when the stream ends there, its check
// value matches and no byte follows it, as the program's own inflate demands.
inline bool zlibInflatesExactly(const unsigned char *stream, size_t size, unsigned char *output,
                                size_t outputSize)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return false;
    unsigned char spare = 0; // zlib refuses a null output even for no room
    z.next_in = const_cast<unsigned char *>(stream);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = outputSize > 0 ? output : &spare;
    z.avail_out = static_cast<uInt>(outputSize);
    const int status = inflate(&z, Z_FINISH);
    const bool whole = status == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

// What zlib inflates a whole stream to, with no size given: false when it is
// not one zlib stream of exactly `size` bytes.
inline bool zlibInflate(const unsigned char *stream, size_t size, std::vector<unsigned char> *out)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return false;
    out->assign(size * 4 + 1024, 0);
    z.next_in = const_cast<unsigned char *>(stream);
    z.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.total_out == out->size())
            out->resize(out->size() * 2);
        z.next_out = out->data() + z.total_out;
        z.avail_out = static_cast<uInt>(out->size() - z.total_out);
        status = inflate(&z, Z_NO_FLUSH);
    }
    out->resize(z.total_out);
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return whole;
}

struct ZlibPiece
{
    size_t offset;                      // where the stream starts in the file
    std::vector<unsigned char> stream;  // the zlib stream
    std::vector<unsigned char> decoded; // what zlib inflates it to
};

// The zlib pieces of a newer saved game, found without knowing its layout:
// every i32 length L followed by L bytes that start like a zlib header and that
// zlib inflates whole. Only the tests, the fuzzer and the benchmark look for
// them this way; the reader walks the pieces.
inline std::vector<ZlibPiece> findZlibPieces(const std::vector<unsigned char> &file)
{
    std::vector<ZlibPiece> pieces;
    size_t at = 0;
    while (at + 6 <= file.size()) {
        const std::uint32_t length = std::uint32_t(file[at]) | std::uint32_t(file[at + 1]) << 8 |
                                     std::uint32_t(file[at + 2]) << 16 |
                                     std::uint32_t(file[at + 3]) << 24;
        const unsigned char *stream = file.data() + at + 4;
        if (length > 2 && length <= file.size() - at - 4 && stream[0] == 0x78 &&
            (stream[0] * 256 + stream[1]) % 31 == 0) {
            ZlibPiece piece;
            if (zlibInflate(stream, length, &piece.decoded)) {
                piece.offset = at + 4;
                piece.stream.assign(stream, stream + length);
                pieces.push_back(std::move(piece));
                at += 4 + length;
                continue;
            }
        }
        ++at;
    }
    return pieces;
}

#endif
