#ifndef ORVINDEL_TESTS_SUPPORT_XVFBSERVER_H
#define ORVINDEL_TESTS_SUPPORT_XVFBSERVER_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// Starts an X server of the test's own, Xvfb, on a 1024 x 768 true-colour
// screen with `options` added, and sets `display` to its name (":N"): the
// running server, or null when Xvfb is missing or did not come up. Xvfb picks
// a free display itself and writes its number to standard output once it
// accepts clients (-displayfd). It does not reset when its last client goes,
// so that a program started just then can still connect; it listens on no
// TCP port.
inline std::unique_ptr<QProcess> startXvfb(const QStringList &options, QString *display)
{
    auto xvfb = std::make_unique<QProcess>();
    xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    xvfb->setStandardErrorFile(QProcess::nullDevice());
    xvfb->start(QStringLiteral("Xvfb"), QStringList{"-displayfd", "1", "-screen", "0",
                                                    "1024x768x24", "-nolisten", "tcp", "-noreset"} +
                                            options);
    if (!xvfb->waitForStarted(5000))
        return nullptr;
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains('\n') && clock.elapsed() < 15000 &&
           xvfb->state() == QProcess::Running) {
        xvfb->waitForReadyRead(100);
        output += xvfb->readAllStandardOutput();
    }
    bool isNumber = false;
    const int number = output.trimmed().toInt(&isNumber);
    if (!isNumber || xvfb->state() != QProcess::Running) {
        xvfb->kill();
        xvfb->waitForFinished(5000);
        return nullptr;
    }
    *display = QStringLiteral(":%1").arg(number);
    return xvfb;
}

#endif
