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
    void copy(int distance, int n, unsigned char *dest)
    {
        const int mask = size - 1;
        int from = (position - distance) & mask;
        int to = (position + 1) & mask;
        position = (position + n) & mask;
        if (n <= 16) {
            // A few bytes, as the 8- and 16-bit reads ask for: byte by byte.
            unsigned char *const bytes = data;
            for (int i = 0; i < n; ++i) {
                const unsigned char byte = bytes[(from + i) & mask];
                bytes[(to + i) & mask] = byte;
                if (dest != nullptr)
                    dest[i] = byte;
            }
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

    int size;            // window length in bytes: 1024, 2048 or 4096
    int position;        // index of the most recently written byte, -1 before the first
    unsigned char *data; // the window bytes, owned
};

#endif
