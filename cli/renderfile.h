#ifndef ORVINDEL_CLI_RENDERFILE_H
#define ORVINDEL_CLI_RENDERFILE_H

#include "render/pngencoder.h"

#include <QByteArray>
#include <QString>

// One game file of a run and what to make of it.
struct RenderRequest
{
    QString input;         // the game file, as named on the command line
    QString output;        // the PNG to write; empty: none
    int scale = 1;         // every minimap pixel as scale x scale pixels
    int size = 0;          // when > 0: the picture fitted into size x size pixels instead
    bool figures = true;   // draw the figure overlay of a saved game
    bool info = false;     // the JSON line of --info
    bool describe = false; // the block of --describe
    QByteArray textEncoding = "windows-1252"; // the code page of the file's texts
    PngCompression compression = PngCompression::Default;
    QString thumbnail;     // a second, small PNG to write; empty: none
    int thumbnailSize = 0; // the thumbnail fitted into this many pixels square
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
};

// The text as a JSON string, quotes included.
QByteArray jsonString(const QString &text);

// Reads the file, draws its minimap with the same job as the desktop program and
// writes the PNG whole or not at all. Safe to run for several files at once.
RenderResult renderFile(const RenderRequest &request);

#endif
