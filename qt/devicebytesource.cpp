/*
 * Passes byte-source calls on to a Qt device; with a null device, reads return -1, seeks fail,
 * position and size are 0 and the error text is empty.
 */
#include "qt/devicebytesource.h"

#include <QIODevice>

DeviceByteSource::DeviceByteSource(QIODevice *device, bool ownsDevice)
    : dev(device), owns(ownsDevice)
{
}

DeviceByteSource::~DeviceByteSource()
{
    if (owns)
        delete dev;
}

std::int64_t DeviceByteSource::read(unsigned char *dest, std::int64_t count)
{
    if (!dev)
        return -1;
    // QIODevice may deliver fewer bytes than `count`; the number it delivered is returned.
    return dev->read(reinterpret_cast<char *>(dest), count);
}

bool DeviceByteSource::seek(std::int64_t position)
{
    return dev && dev->seek(position);
}

std::int64_t DeviceByteSource::position() const
{
    return dev ? dev->pos() : 0;
}

std::int64_t DeviceByteSource::size() const
{
    return dev ? dev->size() : 0;
}

std::string DeviceByteSource::errorString() const
{
    return dev ? dev->errorString().toStdString() : std::string();
}
