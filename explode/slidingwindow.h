#ifndef ORVINDEL_EXPLODE_SLIDINGWINDOW_H
#define ORVINDEL_EXPLODE_SLIDINGWINDOW_H

#include <cstring>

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

    // Appends n bytes copied from distance + 1 bytes back (distance below size),
    // and stores them in dest as well unless it is null.
    //
    // Format notes: a copy is a plain forward copy, one byte at a time, so a
    // copy that overlaps its own output (distance + 1 < n) repeats the last
    // distance + 1 bytes as a pattern; distance 0 repeats the last byte.
    //
    // The bytes move in pieces wherever that gives the same result as moving
    // them one by one.
    void copy(int distance, int n, unsigned char *dest)
    {
        const int mask = size - 1;
        const int from = (position - distance) & mask;
        const int to = (position + 1) & mask;
        position = (position + n) & mask;
        // A short copy that wraps around neither end of the ring, and whose
        // source lies at least 8 bytes before its target (so no piece reads a
        // byte it writes itself) or wholly after it (a copy from the far end
        // of the window, whose bytes are all read before they are overwritten).
        if (n <= 16 && from + n <= size && to + n <= size && (to - from >= 8 || from - to >= n)) {
            copyShort(data + to, data + from, n, dest);
            return;
        }
        copyLong(from, to, n, dest);
    }

    int size;            // window length in bytes: 1024, 2048 or 4096
    int position;        // index of the most recently written byte, -1 before the first
    unsigned char *data; // the window bytes, owned

private:
    template <int Width>
    static void movePiece(unsigned char *target, const unsigned char *source, unsigned char *dest)
    {
        unsigned char piece[Width];
        std::memcpy(piece, source, Width);
        std::memcpy(target, piece, Width);
        if (dest != nullptr)
            std::memcpy(dest, piece, Width);
    }

    // Moves n bytes, 1 to 16, in at most two pieces of 8, 4, 2 or 1 bytes, the
    // second ending where the copy ends and perhaps overlapping the first.
    // Where the source lies before the target, the second piece may read bytes
    // the first one wrote, which already hold what a byte-by-byte copy puts
    // there.
    static void copyShort(unsigned char *target, const unsigned char *source, int n,
                          unsigned char *dest)
    {
        auto at = [dest](int i) { return dest != nullptr ? dest + i : nullptr; };
        if (n >= 8) {
            movePiece<8>(target, source, dest);
            if (n > 8)
                movePiece<8>(target + n - 8, source + n - 8, at(n - 8));
        } else if (n >= 4) {
            movePiece<4>(target, source, dest);
            movePiece<4>(target + n - 4, source + n - 4, at(n - 4));
        } else if (n >= 2) {
            movePiece<2>(target, source, dest);
            movePiece<2>(target + n - 2, source + n - 2, at(n - 2));
        } else if (n == 1) {
            movePiece<1>(target, source, dest);
        }
    }

    // Moves n bytes in the longest pieces in which neither end wraps around.
    void copyLong(int from, int to, int n, unsigned char *dest)
    {
        const int mask = size - 1;
        while (n > 0) {
            // The longest piece in which neither end wraps around the ring.
            int piece = n;
            if (piece > size - from)
                piece = size - from;
            if (piece > size - to)
                piece = size - to;
            if (to > from && to - from < piece) {
                // The piece reads bytes it writes itself: byte by byte.
                unsigned char *const target = data + to;
                const unsigned char *const source = data + from;
                for (int i = 0; i < piece; ++i)
                    target[i] = source[i];
            } else {
                // Every byte is read before it is overwritten (the source lies
                // wholly before the target, or after it): moving the block at
                // once gives the same bytes.
                std::memmove(data + to, data + from, static_cast<size_t>(piece));
            }
            if (dest != nullptr) {
                std::memcpy(dest, data + to, static_cast<size_t>(piece));
                dest += piece;
            }
            from = (from + piece) & mask;
            to = (to + piece) & mask;
            n -= piece;
        }
    }
};

#endif
