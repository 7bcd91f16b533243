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
// folder is searched through all its subfolders for files with a game file's name (below); each
// folder's entries are taken in the byte order of their names, a subfolder's
// files where its name falls. Symbolic links are followed, but a folder reached a second time (the
// same device and inode) is not searched again, so a link loop ends. Names are read with the
// system's readdir, so no name is lost for not being UTF-8. Inside folders only regular files are
// taken. What cannot be read (a missing input, a folder without permission, a dangling link or a
// pipe with a game file's name) is listed in its place with its problem; displayPath (in
// files/pathtext.h) spells a path for messages.
QVector<FoundGameFile> findGameFiles(const QList<QByteArray> &inputs);

// A name that a folder's game file has: it ends in .map or .sav, the 1998 game's,
// or .mapx or .svx, the open engines' newer formats, in any letter case. Every
// walk through a folder (the batch, the gallery, the timelapse, the window's
// Page Down) takes the files so named.
bool isGameFileName(const QByteArray &name);

#endif
