#ifndef ORVINDEL_FILES_GAMEFILESEARCH_H
#define ORVINDEL_FILES_GAMEFILESEARCH_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// A game file that a search found, or a path that it could not take.
struct FoundGameFile
{
    QByteArray path; // as the system spells it: bytes, not always valid UTF-8
    QString problem; // non-empty: the path could not be searched or is no file, and why
};

// The game files that the inputs name, in a fixed order. An input that is not a
// folder is taken as it is, whatever its name (the kind of a game file comes
// from its contents), also a pipe or a device: the reader takes those whole. An input that is a
// folder is searched through all its subfolders for files whose names end in .map, .sav, .svx or
// .mapx in any letter case (the last two, the open engines' newer formats, fail with a reason that
// names them); each folder's entries are taken in the byte order of their names, a subfolder's
// files where its name falls. Symbolic links are followed, but a folder reached a second time (the
// same device and inode) is not searched again, so a link loop ends. Names are read with the
// system's readdir, so no name is lost for not being UTF-8. Inside folders only regular files are
// taken. What cannot be read (a missing input, a folder without permission, a dangling link or a
// pipe with a game file's name) is listed in its place with its problem; displayPath (in
// gamefile/pathtext.h) spells a path for messages.
QVector<FoundGameFile> findGameFiles(const QList<QByteArray> &inputs);

#endif
