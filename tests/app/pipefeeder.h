#ifndef ORVINDEL_TESTS_APP_PIPEFEEDER_H
#define ORVINDEL_TESTS_APP_PIPEFEEDER_H

#include <QByteArray>
#include <QString>

#include <chrono>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe fed from a thread of its own. A load of the pipe stays blocked
// in opening it until the test releases it, which makes "a load is still
// running" a state the test controls instead of a race it hopes to win.
class PipeFeeder
{
public:
    explicit PipeFeeder(const QString &pipePath) : path(pipePath.toLocal8Bit())
    {
        // A reader that stops early must not kill the test with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        created = mkfifo(path.constData(), 0600) == 0;
    }
    ~PipeFeeder()
    {
        join();
        // Lets go of a reader that might still wait in its open.
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        if (created)
            ::unlink(path.constData());
    }
    PipeFeeder(const PipeFeeder &) = delete;
    PipeFeeder &operator=(const PipeFeeder &) = delete;

    bool isCreated() const { return created; }

    // After delayMs, opens the pipe for writing (which lets the reader's open
    // return), writes the bytes and closes it, so the reader then sees the end.
    void release(const QByteArray &bytes, int delayMs = 0)
    {
        if (!created || writer.joinable())
            return;
        const QByteArray target = path;
        writer = std::thread([target, bytes, delayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            const int fd = ::open(target.constData(), O_WRONLY);
            if (fd < 0)
                return;
            qsizetype done = 0;
            while (done < bytes.size()) {
                const ssize_t n =
                    ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
            ::close(fd);
        });
    }
    void join()
    {
        if (writer.joinable())
            writer.join();
    }

private:
    QByteArray path;
    bool created = false;
    std::thread writer;
};

#endif
