#ifndef ORVINDEL_CLI_TIMELAPSE_TIMELAPSE_H
#define ORVINDEL_CLI_TIMELAPSE_TIMELAPSE_H

#include "gamefile/factsreader.h"
#include "render/pngencoder.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What --timelapse is asked to make.
struct TimelapseRequest
{
    QByteArray output;        // the animation: .gif for GIF, .png for APNG (any letter case)
    QList<QByteArray> inputs; // saved games and folders to search
                              // (paths are the exact bytes the system knows them by)
    int scale = 2;            // every minimap pixel as scale x scale pixels
    int delayMs = 500;        // time per frame; the last one shows twice as long
    int jobs = 1;             // files read at once
    bool verbose = false;     // list the frames and the pictures dropped as repeats
    bool quiet = false;       // no line on what was written
    bool caption = false;     // each frame's month and year in its top-left corner
    QString cityName;         // non-empty: the city (scenario name) to show
    PngCompression compression = PngCompression::Default; // for APNG
    QByteArray textEncoding = defaultTextEncoding;        // of the scenario names in the saves
};

// Whether the output's suffix names a format that --timelapse writes.
bool isTimelapseOutput(const QByteArray &output);

// Makes the timelapse of the saved games of one city and reports on standard
// error: every file left out with its reason, with verbose each frame too, and
// unless quiet one line on what was written.
// Returns the exit status: 0 when the animation was written, 1 when a file
// failed to read (the animation is still written from the others) or when no
// animation could be made.
int runTimelapse(const TimelapseRequest &request);

#endif
