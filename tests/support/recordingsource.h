#ifndef ORVINDEL_TESTS_RECORDINGSOURCE_H
#define ORVINDEL_TESTS_RECORDINGSOURCE_H

#include "explode/bytesource.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// A forward-only byte source over bytes in memory that records the size of
// every read the decoder asks for. It can also stop short: after `deliverable`
// bytes it delivers nothing more, like a file shorter than its chunk says.
class RecordingSource : public ByteSource
{
public:
    RecordingSource(const unsigned char *contents, std::int64_t size, std::int64_t deliverable = -1)
        : bytes(contents), available(deliverable < 0 ? size : std::min(deliverable, size))
    {
    }

    std::int64_t read(unsigned char *dest, std::int64_t count) override
    {
        requests.push_back(count);
        const std::int64_t n = std::min(count, available - delivered);
        if (n <= 0)
            return 0;
        std::copy(bytes + delivered, bytes + delivered + n, dest);
        delivered += n;
        return n;
    }
    // Forward only: the decoder never seeks.
    bool seek(std::int64_t) override { return false; }
    std::int64_t position() const override { return delivered; }
    std::int64_t size() const override { return available; }

    std::vector<std::int64_t> requests; // the size of every read asked for, in order
    std::int64_t delivered = 0;         // bytes handed out in all

private:
    const unsigned char *bytes;
    std::int64_t available;
};

#endif
