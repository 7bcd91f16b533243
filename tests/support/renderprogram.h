#ifndef ORVINDEL_TESTS_RENDERPROGRAM_H
#define ORVINDEL_TESTS_RENDERPROGRAM_H

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// The built orvindel-render, run as a user runs it.
inline QString renderProgram()
{
    return QStringLiteral(ORVINDEL_BINARY_DIR "/orvindel-render");
}

struct RenderOutcome
{
    int exitCode = -1; // -1: it crashed or did not finish within a minute
    QByteArray out;
    QByteArray err;
};

inline RenderOutcome runRender(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(renderProgram(), arguments);
    RenderOutcome outcome;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

inline bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#endif
