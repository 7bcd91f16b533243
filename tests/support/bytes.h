#ifndef ORVINDEL_TESTS_SUPPORT_BYTES_H
#define ORVINDEL_TESTS_SUPPORT_BYTES_H

#include <QByteArray>

#include <vector>

// The bytes of a file the test built or read with Qt, as the reader takes them.
inline std::vector<unsigned char> bytesOf(const QByteArray &bytes)
{
    return std::vector<unsigned char>(bytes.constBegin(), bytes.constEnd());
}

#endif
