#ifndef ORVINDEL_EXPLODE_SLIDINGWINDOW_H
#define ORVINDEL_EXPLODE_SLIDINGWINDOW_H

#include <cstring>

// The decoded history of one stream: a ring buffer of the last `size` output
// bytes, which copies read from. It starts cleared to zero, so a copy that
// reaches back before the first output byte yields zeros.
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
        position = (position + 1) % size;
        data[position] = byte;
    }

    // Appends and returns the byte `distance` + 1 places back. Taking the source
    // before writing makes an overlapping copy repeat its own output.
    unsigned char copy(int distance)
    {
        const unsigned char byte = data[(size + position - distance) % size];
        put(byte);
        return byte;
    }

    int size;            // window length in bytes: 1024, 2048 or 4096
    int position;        // index of the most recently written byte, -1 before the first
    unsigned char *data; // the window bytes, owned
};

#endif
