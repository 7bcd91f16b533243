#ifndef ORVINDEL_JOB_MINIMAPJOB_H
#define ORVINDEL_JOB_MINIMAPJOB_H

#include "render/indexedimage.h"

#include <QString>

#include <memory>

class GameFileReader;

// What the job found in the file, for callers that report more than the picture
// (the command-line renderer's --info).
struct MapFacts
{
    bool savedGame = false; // the kind marker at bytes 4 to 7 was non-zero
    qint32 mapSize = 0;     // N, the side of the playable square
    int climate = 0;        // the climate byte, sign-extended
    int figuresDrawn = 0;   // figure list entries that the overlay drew
};

struct MinimapResult
{
    std::unique_ptr<IndexedImage> image; // null when the file yields no minimap
    QString failureReason;               // why not, in plain words; empty on success
    MapFacts map; // the kind once told; the rest valid when there is an image
};

// What a caller asks of the job.
struct JobOptions
{
    // Without figures a saved game is still read whole, but only its terrain is
    // drawn.
    bool drawFigures = true;
};

// The minimap job on the reader's file: open, tell the kind, read the layout,
// check once, draw.
MinimapResult createMinimap(GameFileReader &reader, const JobOptions &options = JobOptions());

#endif
