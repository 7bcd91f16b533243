#ifndef ORVINDEL_TESTS_RECORDINGDEVICE_H
#define ORVINDEL_TESTS_RECORDINGDEVICE_H

#include <QByteArray>
#include <QIODevice>
#include <QList>

// A read-only sequential device over a byte array that records the size of
// every read the decoder asks for. It can also stop short: after `available`
// bytes it delivers nothing more, like a file shorter than its chunk says.
class RecordingDevice : public QIODevice
{
public:
    explicit RecordingDevice(const QByteArray &contents, qint64 deliverable = -1)
        : bytes(contents), available(deliverable < 0 ? contents.size() : deliverable)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

    QList<qint64> requests; // the size of every read asked for, in order
    qint64 delivered = 0;   // bytes handed out in all

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        requests.append(maxSize);
        const qint64 n = qMin(maxSize, qMin<qint64>(available, bytes.size()) - delivered);
        if (n <= 0)
            return 0;
        std::copy(bytes.constData() + delivered, bytes.constData() + delivered + n, data);
        delivered += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray bytes;
    qint64 available;
};

#endif
