#ifndef ORVINDEL_FILES_PATHBYTES_H
#define ORVINDEL_FILES_PATHBYTES_H

#include <QByteArray>
#include <QString>

// The window holds paths as text that keeps every byte (see argumentText);
// these take such a path apart by its exact bytes.

// The path's exact bytes, made absolute against the working folder, without
// a trailing slash (but "/" itself).
QByteArray absolutePathBytes(const QString &path);

// The folder that holds a path ("/" for "/" and "/a", "." for a bare name),
// and the path's last name (all of a bare name, empty after a trailing slash).
QByteArray parentOf(const QByteArray &path);
QByteArray lastNameOf(const QByteArray &path);
QString lastNameOf(const QString &path);

// The path up to and with its last slash, spelled as given: "a//b" gives
// "a//", a bare name nothing.
QByteArray folderPartOf(const QByteArray &path);

// `name` inside `folder`.
QByteArray joinedPath(const QByteArray &folder, const QByteArray &name);

#endif
