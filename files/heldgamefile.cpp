/*
 * Opens a game file, or takes over a filled source, and sets a reader over its bytes; FileHolder
 * is the first base, so the source exists before GameFileReader gets its raw pointer and outlives
 * that reader.
 */
#include "files/heldgamefile.h"

#include "explode/bytesource.h"

#include <QFile>

FileHolder::FileHolder(const QByteArray &path, InputKinds kinds)
{
    // Whether the open worked is judged by the job.
    held.reset(openGameFile(path, kinds, &whyNotOpened));
}

FileHolder::FileHolder(ByteSource *bytes) : held(bytes) {}

FileHolder::~FileHolder() = default;

HeldGameFile::HeldGameFile(const QString &path)
    : HeldGameFile(QFile::encodeName(path), InputKinds::Any)
{
}

HeldGameFile::HeldGameFile(const QByteArray &path, InputKinds kinds)
    : FileHolder(path, kinds), GameFileReader(held.get(), whyNotOpened.toStdString())
{
}

HeldGameFile::HeldGameFile(ByteSource *bytes) : FileHolder(bytes), GameFileReader(held.get()) {}
