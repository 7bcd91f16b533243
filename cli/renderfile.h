#ifndef ORVINDEL_CLI_RENDERFILE_H
#define ORVINDEL_CLI_RENDERFILE_H

#include "gamefile/factsreader.h"
#include "render/pngencoder.h"

#include <QByteArray>
#include <QString>

// How every picture of a run is drawn and written: the same for each of its
// files, handed from the run to each file's request whole.
struct PictureOptions
{
    int scale = 1;       // every minimap pixel as scale x scale pixels
    int size = 0;        // when > 0: the picture fitted into size x size pixels instead
    bool figures = true; // draw the figure overlay of a saved game
    PngCompression compression = PngCompression::Default;
    QByteArray textEncoding = defaultTextEncoding; // the code page of the files' texts
};

// One game file of a run and what to make of it. Paths are the exact bytes of
// the command line.
struct RenderRequest : PictureOptions
{
    RenderRequest() = default;
    explicit RenderRequest(const PictureOptions &picture) : PictureOptions(picture) {}

    QByteArray input;            // the game file
    QByteArray output;           // the PNG to write; "-" for standard output; empty: none
    bool outputNameFree = false; // nothing stood at output when the run was planned
    bool info = false;           // the JSON line of --info
    bool describe = false;       // the block of --describe
    QString thumbnail;           // a second, small PNG, clear outside the diamond; empty: none
    int thumbnailSize = 0;       // the thumbnail fitted into this many pixels square
    // When >= 0, output (or thumbnail) is one name inside this open folder,
    // written without following a link at it (see FileCommit).
    int outputFolder = -1;
    int thumbnailFolder = -1;
};

struct RenderResult
{
    bool ok = false;
    QString reason;         // why it failed, in plain words
    QByteArray info;        // the JSON object of --info, one line, when asked for and ok
    QByteArray description; // the block of --describe, when asked for and ok
    // Why some of the facts could not be read, when they were asked for; the
    // file still counts as rendered.
    QString factsWarning;
    bool outOfMemory = false; // it failed for want of memory; alone it may succeed
};

// The text as a JSON string, quotes included.
QByteArray jsonString(const QString &text);

// Reads the file, draws its minimap with the same job as the desktop program and
// writes the PNG whole or not at all (see commitFile). A file that cannot get the
// memory it needs fails alone. Safe to run for several files at once.
RenderResult renderFile(const RenderRequest &request);

// What a library said on this thread while the current file was handled; the
// program's message handler files it here, and a failing file's reason ends
// with it.
void noteLibraryMessage(const QString &message);

#endif
