#ifndef ORVINDEL_JOB_MINIMAPJOB_H
#define ORVINDEL_JOB_MINIMAPJOB_H

#include "gamefile/factsreader.h"
#include "gamefile/filefacts.h"
#include "render/indexedimage.h"

#include <cstdint>
#include <memory>
#include <string>

class GameFileReader;

// What the job found in the file, for callers that report more than the picture
// (the command-line renderer's --info).
struct MapFacts
{
    // The kind marker at bytes 4 to 7 was non-zero; for a file in the open
    // engines' newer formats, it is one of their saved games.
    bool savedGame = false;
    std::int32_t mapSize = 0; // N, the side of the playable square
    int climate = 0;          // the climate byte, sign-extended
    int figuresDrawn = 0;     // figures that put at least one pixel on the image
    // A file in the open engines' newer formats, with the versions it states;
    // -1 for a version the file does not hold.
    bool newerFormat = false;
    std::int32_t fileVersion = -1;
    std::int32_t scenarioVersion = -1;
    std::int32_t resourceVersion = -1;
};

struct MinimapResult
{
    std::unique_ptr<IndexedImage> image; // null when the file yields no minimap
    // Why not, in plain words: what the file is or is not, then the technical
    // cause in parentheses ("a damaged Caesar 3 saved game (figure list:
    // Unexpected EOF)"), in UTF-8; empty on success.
    std::string failureReason;
    MapFacts map; // the kind once told; the rest valid when the file was read
    // The file was read and checked through; with a drawing, the image is there
    // too (a null one when its memory could not be had).
    bool read = false;
    // What the file says about itself, when asked for: as much as could be read,
    // and in facts.error why the rest could not. Damaged facts do not fail the
    // minimap.
    FileFacts facts;
};

// What a caller asks of the job.
struct JobOptions
{
    // Without figures a saved game is still read whole, but only its terrain is
    // drawn.
    bool drawFigures = true;
    // Read the file's facts in the same pass; a saved game is then read on past
    // the climate byte to its scenario name.
    bool readFacts = false;
    // The code page of the file's texts, named as the face's text decoder
    // knows it ("windows-1252").
    std::string textEncoding = defaultTextEncoding;
    // Draw the minimap; without, the file is read and checked all the same,
    // and `read` in the result tells its success, for callers that want the
    // facts alone.
    bool drawMinimap = true;
    // Draw with the graphic class worked out from the terrain flags and, in a
    // saved game, the building on each tile, instead of the stored graphic grid.
    // The newer formats keep no grid of the game's numbering; on the game's own
    // files, drawing so proves that the class gives the same picture.
    bool deriveGraphicClass = false;
};

// The minimap job on the reader's file: open, tell the kind, read the layout
// (and the facts), check once, draw. The one entry for the window's worker, the
// command-line renderer and everything else that wants a minimap or facts.
MinimapResult createMinimap(GameFileReader &reader, const JobOptions &options = JobOptions());

#endif
