// orvindel-inflate-bench: the program's own inflate against zlib's on the zlib
// pieces of the newer saved games named on the command line.
//
// Usage: orvindel-inflate-bench [--rounds N] FILE.svx...
//
// Until the reader walks the newer saved games, the pieces are found the way
// only the tests and the benchmark may find them (findZlibPieces: an i32
// length followed by a stream that zlib inflates whole). Both decoders first
// inflate every piece once and must give zlib's bytes. Then each round times
// each decoder on all the pieces, several passes long, the order of the two
// flipping every round; the figures are the medians of the rounds, in MB of
// decoded output per second, and the last line is the inflate/zlib ratio.

#include "inflate/inflater.h"
#include "zlibreference.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool inflateOwn(const ZlibPiece &piece, unsigned char *out)
{
    return inflateZlib(piece.stream.data(), piece.stream.size(), out, piece.decoded.size(),
                       nullptr);
}

bool inflateWithZlib(const ZlibPiece &piece, unsigned char *out)
{
    return zlibInflatesExactly(piece.stream.data(), piece.stream.size(), out, piece.decoded.size());
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 15;
    std::vector<ZlibPiece> pieces;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "orvindel-inflate-bench: cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
        for (ZlibPiece &piece : findZlibPieces(file))
            pieces.push_back(std::move(piece));
        ++files;
    }
    if (pieces.empty()) {
        std::fprintf(stderr, "orvindel-inflate-bench: no zlib pieces in the files given\n");
        return 1;
    }

    size_t inBytes = 0;
    size_t outBytes = 0;
    size_t largest = 0;
    for (const ZlibPiece &piece : pieces) {
        inBytes += piece.stream.size();
        outBytes += piece.decoded.size();
        largest = std::max(largest, piece.decoded.size());
    }
    std::vector<unsigned char> out(largest);
    const char *names[2] = {"inflate", "zlib"};
    bool (*const decoders[2])(const ZlibPiece &, unsigned char *) = {inflateOwn, inflateWithZlib};
    for (const ZlibPiece &piece : pieces) {
        for (int d = 0; d < 2; ++d) {
            if (!decoders[d](piece, out.data()) ||
                std::memcmp(out.data(), piece.decoded.data(), piece.decoded.size()) != 0) {
                std::fprintf(stderr, "orvindel-inflate-bench: %s gets the piece at %zu wrong\n",
                             names[d], piece.offset);
                return 1;
            }
        }
    }

    // Some 30 MB of output per decoder and round.
    const int passes = int(std::max<size_t>(1, 30000000 / outBytes));
    std::vector<double> megabytesPerSecond[2];
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const int d = round % 2 == 0 ? k : 1 - k;
            const auto start = std::chrono::steady_clock::now();
            for (int pass = 0; pass < passes; ++pass) {
                for (const ZlibPiece &piece : pieces)
                    decoders[d](piece, out.data());
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            megabytesPerSecond[d].push_back(double(outBytes) * passes / took.count() / 1e6);
        }
    }

    std::printf("zlib pieces of %d newer saved games: %zu pieces, %zu bytes in, %zu bytes out\n",
                files, pieces.size(), inBytes, outBytes);
    double medians[2];
    for (int d = 0; d < 2; ++d) {
        medians[d] = median(megabytesPerSecond[d]);
        std::printf("%-9s %8.1f MB/s (median of %d rounds)\n", names[d], medians[d], rounds);
    }
    std::printf("inflate/zlib throughput ratio: %.2f\n", medians[0] / medians[1]);
    return 0;
}
