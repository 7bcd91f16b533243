#ifndef ORVINDEL_EXPLODE_EXPLODER_H
#define ORVINDEL_EXPLODE_EXPLODER_H

#include <QString>
#include <QtGlobal>

class QIODevice;

// Pull decoder for one PKWare DCL implode stream of `length` bytes read from the
// device's current position. It decodes only as far as the caller asks; failures
// are recorded (hasError, errorString), never thrown.
class Exploder
{
public:
    Exploder(QIODevice *device, int length, bool ownsDevice);
    ~Exploder();
    Exploder(const Exploder &) = delete;
    Exploder &operator=(const Exploder &) = delete;

    // Decodes up to count bytes into dest (or only into the window when dest is
    // null) and returns how many were produced.
    int read(unsigned char *dest, int count);
    int skip(int count);
    quint8 readByte();
    quint16 readUInt16();
    quint32 readUInt32();
    // Decodes and drops everything up to the end-of-stream marker or a failure.
    void skipToEnd();

    bool hasError() const;
    bool atEnd() const;
    QString errorString() const;

private:
    // The decoder's state; see exploder.cpp.
};

#endif
