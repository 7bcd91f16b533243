#ifndef ORVINDEL_GAMEFILE_LITTLEENDIAN_H
#define ORVINDEL_GAMEFILE_LITTLEENDIAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Game files store their numbers little-endian. These turn such bytes into
// numbers on any host, byte by byte, so that nothing depends on the host's order.

// The number of type T whose sizeof(T) little-endian bytes start at `bytes`.
template <typename T> T fromLittleEndian(const void *bytes)
{
    static_assert(std::is_integral<T>::value, "little-endian numbers are integers");
    using Unsigned = typename std::make_unsigned<T>::type;
    const auto *at = static_cast<const unsigned char *>(bytes);
    Unsigned value = 0;
    for (std::size_t i = sizeof(T); i > 0; --i)
        value = static_cast<Unsigned>((value << 8) | at[i - 1]);
    T result;
    std::memcpy(&result, &value, sizeof(T));
    return result;
}

// Turns `count` cells that hold the file's little-endian bytes into numbers in
// place: on a little-endian host the values stay as they are.
template <typename T> void fromLittleEndianInPlace(T *cells, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        cells[i] = fromLittleEndian<T>(cells + i);
}

#endif
