// The yardstick for the batch's speed-up on all cores: SWEEPS passes over a
// buffer of 1 MB, shared out among WORKERS threads that each sweep a buffer of
// their own, reading and writing every byte. It shows how far this machine's
// caches and memory let a working set of a game file's size scale with the
// cores, apart from anything Orvindel does.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t bufferBytes = 1 << 20;

std::uint64_t sweep(int passes)
{
    std::vector<std::uint64_t> buffer(bufferBytes / sizeof(std::uint64_t), 1);
    std::uint64_t sum = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint64_t &word : buffer) {
            word = word * 3 + 1;
            sum += word;
        }
    return sum;
}

} // namespace

int main(int argc, char **argv)
{
    const int workers = argc == 3 ? std::atoi(argv[1]) : 0;
    const int sweeps = argc == 3 ? std::atoi(argv[2]) : 0;
    if (workers < 1 || sweeps < workers) {
        std::fprintf(stderr, "usage: orvindel-memory-sweep WORKERS SWEEPS\n");
        return 2;
    }
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(workers));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        // The sweeps shared out as evenly as they go.
        const int passes = sweeps / workers + (w < sweeps % workers ? 1 : 0);
        threads.emplace_back([&sums, w, passes] { sums[std::size_t(w)] = sweep(passes); });
    }
    std::uint64_t total = 0;
    for (int w = 0; w < workers; ++w) {
        threads[std::size_t(w)].join();
        total += sums[std::size_t(w)];
    }
    // The sums are printed so that the compiler keeps the work.
    std::printf("%llu\n", static_cast<unsigned long long>(total));
    return 0;
}
