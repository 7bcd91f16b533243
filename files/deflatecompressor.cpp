#include "files/deflatecompressor.h"

#include <libdeflate.h>

#include <array>

namespace {

class DeflateCompressor : public ZlibCompressor
{
public:
    DeflateCompressor() = default;
    DeflateCompressor(const DeflateCompressor &) = delete;
    DeflateCompressor &operator=(const DeflateCompressor &) = delete;
    ~DeflateCompressor() override
    {
        for (libdeflate_compressor *compressor : compressors)
            libdeflate_free_compressor(compressor);
    }

    std::size_t bound(std::size_t size, int level) override
    {
        // libdeflate's bound does not depend on the compressor; without one
        // (no memory) it still gives the bound of any.
        return libdeflate_zlib_compress_bound(forLevel(level), size);
    }

    std::size_t compress(const std::uint8_t *data, std::size_t size, std::uint8_t *out,
                         std::size_t capacity, int level) override
    {
        libdeflate_compressor *compressor = forLevel(level);
        if (!compressor)
            return 0;
        return libdeflate_zlib_compress(compressor, data, size, out, capacity);
    }

private:
    // Null when there is no memory for one, or the level is not libdeflate's.
    libdeflate_compressor *forLevel(int level)
    {
        if (level < quickestDeflateLevel || level > smallestDeflateLevel)
            return nullptr;
        libdeflate_compressor *&compressor = compressors[std::size_t(level)];
        if (!compressor)
            compressor = libdeflate_alloc_compressor(level);
        return compressor;
    }

    std::array<libdeflate_compressor *, smallestDeflateLevel + 1> compressors{};
};

thread_local DeflateCompressor threadCompressor;

} // namespace

ZlibCompressor &threadDeflateCompressor()
{
    return threadCompressor;
}
