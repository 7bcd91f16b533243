#ifndef ORVINDEL_QT_DEVICEBYTESOURCE_H
#define ORVINDEL_QT_DEVICEBYTESOURCE_H

#include "explode/bytesource.h"

class QIODevice;

// A Qt device as the source the decoder and the reader pull bytes from: each
// read, seek and position goes straight to the device, so a device that
// records its reads sees exactly the requests the core makes.
class DeviceByteSource : public ByteSource
{
public:
    // With `ownsDevice`, the source deletes the device when it is destroyed.
    DeviceByteSource(QIODevice *device, bool ownsDevice);
    ~DeviceByteSource() override;
    DeviceByteSource(const DeviceByteSource &) = delete;
    DeviceByteSource &operator=(const DeviceByteSource &) = delete;

    std::int64_t read(unsigned char *dest, std::int64_t count) override;
    bool seek(std::int64_t position) override;
    std::int64_t position() const override;
    std::int64_t size() const override;
    std::string errorString() const override;

    QIODevice *device() const { return dev; }

private:
    QIODevice *dev;
    bool owns;
};

#endif
