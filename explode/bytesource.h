#ifndef ORVINDEL_EXPLODE_BYTESOURCE_H
#define ORVINDEL_EXPLODE_BYTESOURCE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Where the decoder and the reader take a game file's bytes from. The core never
// opens a file: each face hands it a source (the bytes of a whole file in memory,
// a Qt device, a browser's buffer), and the core pulls through these few calls.
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    // Copies up to `count` bytes from the current position into `dest` and moves
    // past them. Returns how many: fewer than asked at the end, 0 there, and -1
    // when the source itself fails (errorString() then says why).
    virtual std::int64_t read(unsigned char *dest, std::int64_t count) = 0;
    // Moves to an absolute position from 0 to size(); false when that cannot be
    // done, the position then unchanged.
    virtual bool seek(std::int64_t position) = 0;
    virtual std::int64_t position() const = 0;
    // The number of bytes the source holds.
    virtual std::int64_t size() const = 0;
    // Why the last read failed, in the system's words; empty for sources that
    // cannot fail.
    virtual std::string errorString() const { return {}; }
};

// A source of a known size that keeps its own position: a seek anywhere from 0
// to the size only moves the position, which a read starts at and moves on.
// Each source built on it says only how it reads.
class SeekableByteSource : public ByteSource
{
public:
    bool seek(std::int64_t position) override
    {
        if (position < 0 || position > length)
            return false;
        at = position;
        return true;
    }
    std::int64_t position() const override { return at; }
    std::int64_t size() const override { return length; }

protected:
    explicit SeekableByteSource(std::int64_t size) : length(size < 0 ? 0 : size) {}

    std::int64_t length; // how many bytes there are
    std::int64_t at = 0; // the current position
};

// The bytes of one whole file in memory, owned or borrowed: every game file is
// read so before the core sees it. Reads and seeks never fail.
class MemoryByteSource : public SeekableByteSource
{
public:
    // Takes the bytes over.
    explicit MemoryByteSource(std::vector<unsigned char> bytes)
        : SeekableByteSource(std::int64_t(bytes.size())), owned(std::move(bytes)),
          data(owned.data())
    {
    }
    // Reads the caller's bytes, which must outlive the source.
    MemoryByteSource(const unsigned char *bytes, std::int64_t size)
        : SeekableByteSource(size), data(bytes)
    {
    }
    MemoryByteSource(const MemoryByteSource &) = delete;
    MemoryByteSource &operator=(const MemoryByteSource &) = delete;

    std::int64_t read(unsigned char *dest, std::int64_t count) override
    {
        const std::int64_t left = length - at;
        const std::int64_t n = count < 0 ? 0 : (count < left ? count : left);
        if (n > 0)
            std::memcpy(dest, data + at, std::size_t(n));
        at += n;
        return n;
    }
    // The bytes from the current position on, for readers that take a span at
    // once instead of copying it.
    const unsigned char *current() const { return data + at; }

private:
    std::vector<unsigned char> owned; // the bytes, when the source owns them
    const unsigned char *data;        // the first byte
};

#endif
