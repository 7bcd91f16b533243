#ifndef ORVINDEL_FILES_DESCRIPTOR_H
#define ORVINDEL_FILES_DESCRIPTOR_H

#include <unistd.h>

// An open file descriptor that is closed when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : value(fd) {}
    ~Descriptor()
    {
        if (value >= 0)
            ::close(value);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return value; }
    // Takes over the other's descriptor, closing its own.
    void take(Descriptor &other)
    {
        if (value >= 0)
            ::close(value);
        value = other.value;
        other.value = -1;
    }
    // Closes now; false with errno set when the close reports a late write error.
    bool close()
    {
        const int fd = value;
        value = -1;
        return ::close(fd) == 0;
    }

private:
    int value;
};

#endif
