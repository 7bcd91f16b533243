#ifndef ORVINDEL_TESTS_RENDERPROGRAM_H
#define ORVINDEL_TESTS_RENDERPROGRAM_H

#include "processrun.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// The built orvindel-render, run as a user runs it.
inline QString renderProgram()
{
    return QStringLiteral(ORVINDEL_BINARY_DIR "/orvindel-render");
}

// Runs it in the folder to its end.
inline Outcome runRender(const QString &folder, const QStringList &arguments)
{
    return runToEnd(renderProgram(), arguments, folder);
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
