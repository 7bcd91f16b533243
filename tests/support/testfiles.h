#ifndef ORVINDEL_TESTS_SUPPORT_TESTFILES_H
#define ORVINDEL_TESTS_SUPPORT_TESTFILES_H

#include <QByteArray>
#include <QFile>
#include <QString>

// A whole file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the bytes as the whole file; false when any of them did not go in.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file of examples/, the demo game files that come with the sources.
inline QString examplePath(const QString &name)
{
    return QStringLiteral(ORVINDEL_SOURCE_DIR "/examples/") + name;
}

#endif
