#ifndef ORVINDEL_TESTS_PROCESSRUN_H
#define ORVINDEL_TESTS_PROCESSRUN_H

// Running a program to its end and keeping what it printed.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct Outcome
{
    int exitCode = -1; // -1 also when it crashed or had to be killed
    QByteArray out;
    QByteArray err;
};

// Runs the program in the folder (the test's own when empty), killing it when it
// has not finished within `timeout` milliseconds (two minutes unless given).
// With `input`, standard input is a pipe that delivers those bytes and then ends.
inline Outcome
runToEnd(const QString &program, const QStringList &arguments,
         const QString &workingDirectory = QString(),
         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
         const QByteArray &input = QByteArray(), int timeout = 120000)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    Outcome outcome;
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

#endif
