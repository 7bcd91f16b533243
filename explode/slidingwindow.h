#ifndef ORVINDEL_EXPLODE_SLIDINGWINDOW_H
#define ORVINDEL_EXPLODE_SLIDINGWINDOW_H

#include <cstring>

// Format notes: a copy is a plain forward copy, one byte at a time, so a copy
// that overlaps its own output (distance + 1 < n) repeats the last
// distance + 1 bytes as a pattern; distance 0 repeats the last byte.
//
// Both copies below move the bytes in pieces wherever that gives the same
// result as moving them one by one.

namespace explode {

// Moves one piece of Width bytes: all of it is read before any of it is
// written.
template <int Width> inline void movePiece(unsigned char *target, const unsigned char *source)
{
    unsigned char piece[Width];
    std::memcpy(piece, source, Width);
    std::memcpy(target, piece, Width);
}

// Moves n bytes, 0 to 16, in at most two pieces of 8, 4, 2 or 1 bytes, the
// second ending where the copy ends and perhaps overlapping the first. The
// source lies at least 8 bytes before the target, or wholly after it. Where it
// lies before, the second piece may read bytes the first one wrote, which
// already hold what a byte-by-byte copy puts there.
inline void moveShort(unsigned char *target, const unsigned char *source, int n)
{
    if (n >= 8) {
        movePiece<8>(target, source);
        if (n > 8)
            movePiece<8>(target + n - 8, source + n - 8);
    } else if (n >= 4) {
        movePiece<4>(target, source);
        movePiece<4>(target + n - 4, source + n - 4);
    } else if (n >= 2) {
        movePiece<2>(target, source);
        movePiece<2>(target + n - 2, source + n - 2);
    } else if (n == 1) {
        *target = *source;
    }
}

// Moves n bytes, at least Width, in pieces of Width; the source lies at least
// Width bytes before the target, so no piece reads a byte it writes. The last
// piece ends where the copy ends and may overlap the one before; it reads only
// bytes already in place.
template <int Width>
inline void movePieces(unsigned char *target, const unsigned char *source, int n)
{
    int i = 0;
    for (; i + Width <= n; i += Width)
        movePiece<Width>(target + i, source + i);
    if (i < n)
        movePiece<Width>(target + n - Width, source + n - Width);
}

// Masks for moveUpTo16: row n holds n bytes of all ones, then zeros.
struct FirstBytes
{
    unsigned char rows[17][16];
    constexpr FirstBytes() : rows()
    {
        for (int n = 0; n <= 16; ++n) {
            for (int i = 0; i < n; ++i)
                rows[n][i] = 0xff;
        }
    }
};
inline constexpr FirstBytes firstBytes;

// Moves n bytes, 0 to 16, as one piece of 16 whose bytes beyond the first n
// are written back as they were, so that no length takes a branch of its own.
// Both 16-byte spans must lie in the buffer and must not overlap.
inline void moveUpTo16(unsigned char *target, const unsigned char *source, int n)
{
    unsigned long long from[2];
    unsigned long long to[2];
    unsigned long long mask[2];
    std::memcpy(from, source, 16);
    std::memcpy(to, target, 16);
    std::memcpy(mask, firstBytes.rows[n], 16);
    to[0] = (from[0] & mask[0]) | (to[0] & ~mask[0]);
    to[1] = (from[1] & mask[1]) | (to[1] & ~mask[1]);
    std::memcpy(target, to, 16);
}

// Appends n bytes at target, copied from distance + 1 bytes back in the same
// buffer, which holds at least that many bytes before target and `room` bytes
// from target on. Nothing changes past target + n.
inline void copyWithin(unsigned char *target, int distance, int n, int room)
{
    const unsigned char *source = target - distance - 1;
    if (distance >= 15 && n <= 16 && room >= 16) {
        moveUpTo16(target, source, n);
        return;
    }
    if (distance >= 7 && n <= 16) {
        moveShort(target, source, n);
        return;
    }
    if (distance >= 15) {
        if (n > 128 && distance >= n - 1) {
            // A long copy whose source ends where the target starts, or before.
            std::memcpy(target, source, static_cast<size_t>(n));
            return;
        }
        movePieces<16>(target, source, n);
        return;
    }
    if (distance >= 7) {
        movePieces<8>(target, source, n);
        return;
    }
    // A pattern of 1 to 7 bytes. The first 8 bytes go one by one; from there on
    // every byte equals the one a whole number of patterns back, at least 8
    // bytes back, so the rest moves in pieces of 8 from there.
    const int first = n < 8 ? n : 8;
    for (int i = 0; i < first; ++i)
        target[i] = source[i];
    const int period = distance + 1;
    const int stride = (8 + period - 1) / period * period;
    if (n - first >= 8) {
        movePieces<8>(target + first, target + first - stride, n - first);
    } else {
        for (int i = first; i < n; ++i)
            target[i] = target[i - stride];
    }
}

} // namespace explode

// The decoded history of one stream: a ring buffer of the last `size` output
// bytes, which copies read from. It starts cleared to zero, so a copy that
// reaches back before the first output byte yields zeros. The size is a power
// of two, so positions wrap with a mask.
struct SlidingWindow
{
    explicit SlidingWindow(int windowSize)
        : size(windowSize), position(-1), data(new unsigned char[windowSize])
    {
        std::memset(data, 0, static_cast<size_t>(windowSize));
    }
    ~SlidingWindow() { delete[] data; }
    SlidingWindow(const SlidingWindow &) = delete;
    SlidingWindow &operator=(const SlidingWindow &) = delete;

    // Appends one output byte.
    void put(unsigned char byte)
    {
        position = (position + 1) & (size - 1);
        data[position] = byte;
    }

    // Appends n bytes that were produced elsewhere; only the last size of them
    // stay.
    void append(const unsigned char *bytes, int n)
    {
        const int mask = size - 1;
        if (n > size) {
            position = (position + n - size) & mask;
            bytes += n - size;
            n = size;
        }
        const int to = (position + 1) & mask;
        const int first = n < size - to ? n : size - to;
        std::memcpy(data + to, bytes, static_cast<size_t>(first));
        std::memcpy(data, bytes + first, static_cast<size_t>(n - first));
        position = (position + n) & mask;
    }

    // Stores in dest the n bytes that start `back` bytes before the next one to
    // be appended (n at most back, back at most size).
    void read(int back, int n, unsigned char *dest) const
    {
        const int from = (position + 1 - back) & (size - 1);
        const int first = n < size - from ? n : size - from;
        std::memcpy(dest, data + from, static_cast<size_t>(first));
        std::memcpy(dest + first, data, static_cast<size_t>(n - first));
    }

    // Appends n bytes copied from distance + 1 bytes back (distance below size).
    void copy(int distance, int n)
    {
        const int mask = size - 1;
        int from = (position - distance) & mask;
        int to = (position + 1) & mask;
        position = (position + n) & mask;
        // A short copy that wraps around neither end of the ring, and whose
        // source lies at least 8 bytes before its target (so no piece reads a
        // byte it writes itself) or wholly after it (a copy from the far end
        // of the window, whose bytes are all read before they are overwritten).
        if (n <= 16 && from + n <= size && to + n <= size && (to - from >= 8 || from - to >= n)) {
            explode::moveShort(data + to, data + from, n);
            return;
        }
        while (n > 0) {
            // The longest piece in which neither end wraps around the ring.
            int piece = n;
            if (piece > size - from)
                piece = size - from;
            if (piece > size - to)
                piece = size - to;
            if (to > from && to - from < piece) {
                // The piece reads bytes it writes itself: within the ring as
                // within any buffer.
                explode::copyWithin(data + to, to - from - 1, piece, 0);
            } else {
                // Every byte is read before it is overwritten (the source lies
                // wholly before the target, or after it): moving the block at
                // once gives the same bytes.
                std::memmove(data + to, data + from, static_cast<size_t>(piece));
            }
            from = (from + piece) & mask;
            to = (to + piece) & mask;
            n -= piece;
        }
    }

    int size;            // window length in bytes: 1024, 2048 or 4096
    int position;        // index of the most recently written byte, -1 before the first
    unsigned char *data; // the window bytes, owned
};

#endif
