#ifndef ORVINDEL_CLI_FACTSOUTPUT_H
#define ORVINDEL_CLI_FACTSOUTPUT_H

#include "gamefile/filefacts.h"
#include "job/minimapjob.h"

#include <QByteArray>
#include <QString>

// The JSON members that --info adds for a file's facts, each with its leading
// comma: "scenario", for a saved game "city", and "factsError" in place of
// whichever of them could not be read.
QByteArray factsJsonMembers(const FileFacts &facts, bool savedGame);

// The facts for a person, the block --describe prints for one file: a heading
// with the file, its kind, map size and climate, then a few indented lines.
QString describedFile(const QString &file, const MapFacts &map, const FileFacts &facts);

#endif
