#ifndef ORVINDEL_FILES_PATHBYTES_H
#define ORVINDEL_FILES_PATHBYTES_H

#include <QByteArray>
#include <QString>

// The window holds paths as text that keeps every byte (see argumentText);
// these take such a path apart by its exact bytes.

// The path's exact bytes, made absolute against the working folder, without
// a trailing slash (but "/" itself).
QByteArray absolutePathBytes(const QString &path);

// The folder that holds an absolute path ("/" for "/" and "/a"), and the
// path's last name.
QByteArray parentOf(const QByteArray &path);
QByteArray lastNameOf(const QByteArray &path);

// `name` inside `folder`.
QByteArray joinedPath(const QByteArray &folder, const QByteArray &name);

#endif
