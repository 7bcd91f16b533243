// Fuzzes the inflate against zlib's own: arbitrary bytes as one zlib stream,
// inflated into an output of a chosen size by both. They must agree on whether
// the stream inflates to exactly that size, and on every byte when it does; a
// failure must come with its reason. The input and the output are buffers of
// exactly their sizes, so the sanitizer sees any read or write past them.
//
// Input: byte 0 chooses the output size (0: what zlib inflates the stream to
// when given no size, or 0 when it cannot; 1: that size plus byte 1 as a signed
// 8-bit number, at least 0; 2 or 3: bytes 1-2 as a 16-bit number); the rest is
// the stream.
//
// Run with -write_seeds=DIR [REALDATA] to write the seed inputs instead: zlib's
// streams of a few kinds of data at several levels and strategies, and the
// zlib pieces of the newer saved games beside REALDATA (in ../newer-formats).

#include "inflate/inflater.h"
#include "zlibreference.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "inflate fuzzer: %s\n", what);
        std::abort();
    }
}

std::vector<unsigned char> compressed(const std::vector<unsigned char> &data, int level,
                                      int strategy)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy) != Z_OK)
        return {};
    std::vector<unsigned char> out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<unsigned char *>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return status == Z_STREAM_END ? out : std::vector<unsigned char>();
}

int writeSeeds(const std::string &folder, const std::string &realData)
{
    std::filesystem::create_directories(folder);
    int written = 0;
    auto save = [&](const std::vector<unsigned char> &stream, const std::string &name) {
        std::ofstream file(folder + "/" + name, std::ios::binary);
        file.put('\0'); // the size zlib finds
        file.put('\0');
        file.put('\0');
        file.write(reinterpret_cast<const char *>(stream.data()), std::streamsize(stream.size()));
        written += file.good() ? 1 : 0;
    };

    std::vector<unsigned char> text;
    const char *words[] = {"forum ", "temple ", "granary ", "aqueduct\n"};
    for (unsigned i = 0; text.size() < 3000; i = i * 5 + 3)
        text.insert(text.end(), words[i % 4], words[i % 4] + std::strlen(words[i % 4]));
    std::vector<unsigned char> noise(2000);
    std::uint32_t state = 1;
    for (unsigned char &c : noise)
        c = static_cast<unsigned char>((state = state * 1664525u + 1013904223u) >> 24);
    std::vector<unsigned char> grid(4000);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = static_cast<unsigned char>(i % 4 == 0 ? (i / 97) % 5 : 0);
    const std::pair<const char *, std::vector<unsigned char>> kinds[] = {
        {"text", text}, {"noise", noise}, {"grid", grid}, {"empty", {}}};
    const std::tuple<const char *, int, int> settings[] = {{"level0", 0, Z_DEFAULT_STRATEGY},
                                                           {"level1", 1, Z_DEFAULT_STRATEGY},
                                                           {"level6", 6, Z_DEFAULT_STRATEGY},
                                                           {"level9", 9, Z_DEFAULT_STRATEGY},
                                                           {"huffman", 6, Z_HUFFMAN_ONLY},
                                                           {"rle", 6, Z_RLE},
                                                           {"fixed", 6, Z_FIXED}};
    for (const auto &[kind, data] : kinds) {
        for (const auto &[setting, level, strategy] : settings)
            save(compressed(data, level, strategy), std::string(kind) + "-" + setting);
    }

    const std::filesystem::path newer = std::filesystem::path(realData) / ".." / "newer-formats";
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(newer, error)) {
        if (entry.path().extension() != ".svx")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
        for (const ZlibPiece &piece : findZlibPieces(file))
            save(piece.stream, entry.path().stem().string() + "-" + std::to_string(piece.offset));
    }
    std::printf("wrote %d inflate seeds\n", written);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-write_seeds=", 13) == 0)
            std::exit(writeSeeds((*argv)[i] + 13, i + 1 < *argc ? (*argv)[i + 1] : ""));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // The stream in a buffer of its own size.
    const size_t streamSize = size - 3;
    const std::unique_ptr<unsigned char[]> stream(new unsigned char[streamSize]);
    std::memcpy(stream.get(), data + 3, streamSize);

    size_t outputSize = size_t(data[1] | data[2] << 8);
    if ((data[0] & 2) == 0) {
        std::vector<unsigned char> natural;
        zlibInflate(stream.get(), streamSize, &natural);
        outputSize = natural.size();
        if (data[0] & 1) {
            const int delta = static_cast<signed char>(data[1]);
            outputSize = delta < 0 && size_t(-delta) > outputSize ? 0 : outputSize + delta;
        }
    }

    const std::unique_ptr<unsigned char[]> own(new unsigned char[outputSize]);
    const std::unique_ptr<unsigned char[]> reference(new unsigned char[outputSize]);
    std::string why;
    const bool inflated = inflateZlib(stream.get(), streamSize, own.get(), outputSize, &why);
    const bool zlibInflated =
        zlibInflatesExactly(stream.get(), streamSize, reference.get(), outputSize);
    check(inflated == zlibInflated,
          inflated ? "inflated a stream that zlib refuses" : "refused a stream that zlib inflates");
    check(inflated == why.empty(), "a failure without a reason, or a reason without one");
    if (inflated)
        check(std::memcmp(own.get(), reference.get(), outputSize) == 0,
              "inflated other bytes than zlib");
    return 0;
}
