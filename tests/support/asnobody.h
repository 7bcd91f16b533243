#ifndef ORVINDEL_TESTS_ASNOBODY_H
#define ORVINDEL_TESTS_ASNOBODY_H

// Doing something in a child process that has given up root, so that a
// folder's or file's permissions apply even when the tests run as root.

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

// Runs `action` in a child that has become nobody and returns the text it
// gave back: its reason for failing, or what it says when it succeeded.
inline QString asNobody(const std::function<QString()> &action)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QString why;
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            why = QStringLiteral("cannot become nobody");
        else
            why = action();
        const QByteArray text = why.toUtf8();
        if (::write(channel[1], text.constData(), size_t(text.size())) < 0)
            ::_exit(2);
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray text;
    char buffer[256];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof(buffer))) > 0;)
        text.append(buffer, n);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return QString::fromUtf8(text);
}

#endif
