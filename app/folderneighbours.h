#ifndef ORVINDEL_APP_FOLDERNEIGHBOURS_H
#define ORVINDEL_APP_FOLDERNEIGHBOURS_H

#include "app/pathwatcher.h"

#include <QByteArray>
#include <QCollator>
#include <QObject>
#include <QString>
#include <QStringList>

// The Caesar 3 files (.map and .sav, any letter case) beside a file, in the
// order a file manager lists them: natural order, so "save2" comes before
// "save10", and letter case does not matter. The sorted list of a folder is
// kept, and the folder is listed again only when it has changed, so that a
// step costs a look-up even in a folder of thousands of saves.
//
// Paths are text as argumentText gives them, and the folder is listed by its
// exact bytes: a name that is not valid UTF-8 is a neighbour like any other.
class FolderNeighbours : public QObject
{
    Q_OBJECT

public:
    explicit FolderNeighbours(QObject *parent = nullptr);

    // The path of the file after or before `path`, the file shown now, in
    // its folder; empty at the end. `path` need not exist any more. A path
    // that names a folder stands before the folder's first file.
    QString next(const QString &path);
    QString previous(const QString &path);

    // The first and the last game file of `path`'s folder; empty when it has none.
    QString first(const QString &path);
    QString last(const QString &path);

    // Where `path` stands among its folder's game files: its place from 1,
    // 0 when it is not one of them, and how many there are.
    struct Position
    {
        int place = 0;
        int count = 0;
    };
    Position position(const QString &path);

    // The game files of the folder, in order, as names without the folder.
    QStringList names(const QString &path);

private:
    // The folder of `path`, and `path`'s name in it (empty for a folder).
    struct Place
    {
        QByteArray folder;
        QString current;
    };
    Place placeOf(const QString &path);
    // Makes `files` the game files of `folder`, listing it only when it is not
    // the folder listed last or has changed since.
    void update(const QByteArray &folder);
    bool before(const QString &a, const QString &b) const;
    QString pathOf(const QString &name) const;

    QCollator collator;
    PathWatcher watcher;   // the listed folder, for its entries
    QByteArray listed;     // the folder that `files` holds; empty when none
    bool upToDate = false; // nothing has changed in `listed` since it was listed
    QStringList files;     // every game file of `listed`, in natural order
};

#endif
