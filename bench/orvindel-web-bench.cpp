// orvindel-web-bench COUNT FILE...
//
// The native side of bench/web-bench.mjs: the page's binding (web/pagereading)
// compiled natively, run on one thread over the files' bytes in memory,
// repeated in turn up to COUNT reads, exactly as the page's worker runs it in
// WebAssembly: read and draw with the facts, the JSON made, the indices and
// colours taken out; no PNG. Prints the milliseconds of the whole run and a
// check sum of what was read, so that the two sides can be held to each other.

#include "web/pagereading.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: orvindel-web-bench COUNT FILE...\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    std::vector<std::vector<unsigned char>> files;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "orvindel-web-bench: cannot read %s\n", argv[i]);
            return 1;
        }
    }
    unsigned long sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        const std::vector<unsigned char> &bytes = files[std::size_t(i) % files.size()];
        const PageMinimap page = readForPage(bytes.data(), std::int64_t(bytes.size()));
        sum += page.json.size() + page.indices.size() + page.colours.size();
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%.1f ms %lu\n", took.count(), sum);
    return 0;
}
