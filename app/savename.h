#ifndef ORVINDEL_APP_SAVENAME_H
#define ORVINDEL_APP_SAVENAME_H

#include <QString>

// The name that the Save dialog suggests for the minimap of a game file: the
// path with its last "." and all after it replaced by ".png". The last "." is
// searched over the whole path, folders included, so "games/old.maps/rome"
// gives "games/old.png". A path without any "." gets ".png" appended.
QString suggestedSaveName(const QString &gameFilePath);

#endif
