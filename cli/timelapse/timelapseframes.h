#ifndef ORVINDEL_CLI_TIMELAPSE_TIMELAPSEFRAMES_H
#define ORVINDEL_CLI_TIMELAPSE_TIMELAPSEFRAMES_H

#include "gamefile/filefacts.h"

#include <QString>
#include <QVector>

// One file offered to a timelapse, as it was read.
struct TimelapseSource
{
    QString name;    // the file as given or found, for messages and the frame's text
    QString failure; // non-empty: the file gave no minimap, and why
    bool savedGame = false;
    qint32 mapSize = 0;
    FileFacts facts;
};

struct LeftOutSource
{
    int source;     // index into the sources
    QString reason; // why it is no frame, in plain words
};

struct TimelapseFrames
{
    QVector<int> order;             // the sources that become frames, in game date order
    QVector<LeftOutSource> leftOut; // every other source, in source order
    QString cityName;               // the frames' city, as its saves name it
};

// Picks the frames of a timelapse: the saved games of one city (the same map
// size and scenario name), the city with the most saves, on a tie the city of
// the earliest source. They are ordered by game date (year, month, day), the
// file name breaking ties. Files that failed, scenarios, saves whose date cannot
// be read and saves of other cities are left out with their reasons. A
// non-empty cityName keeps to the cities of that scenario name (of them, the
// one with the most saves); when no save is of it there are no frames.
TimelapseFrames chooseTimelapseFrames(const QVector<TimelapseSource> &sources,
                                      const QString &cityName = QString());

// A save's month and year, e.g. "May 256 BC"; a month outside 1 to 12 is
// left out.
QString gameMonthText(const CityFacts &city);

// A save's date as the frame's text says it, e.g. "May 256 BC, day 6".
QString gameDateText(const CityFacts &city);

#endif
