#ifndef ORVINDEL_APP_FOLDERNEIGHBOURS_H
#define ORVINDEL_APP_FOLDERNEIGHBOURS_H

#include <QString>
#include <QStringList>

// The Caesar 3 files (.map and .sav, any letter case) beside a file, in the
// order a file manager lists them: natural order, so "save2" comes before
// "save10", and letter case does not matter.
class FolderNeighbours
{
public:
    // `path` is the file shown now; it need not exist any more. A path that
    // names a folder stands before the folder's first file.
    explicit FolderNeighbours(const QString &path);

    // The path of the file after or before the current one; empty at the end.
    QString next() const;
    QString previous() const;

    // The game files of the folder, in order, as names without the folder.
    QStringList names() const { return files; }

private:
    QString folder;
    QString current;   // the current file's name; empty for a folder's start
    QStringList files; // every game file of `folder`, in natural order
};

#endif
