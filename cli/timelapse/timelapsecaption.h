#ifndef ORVINDEL_CLI_TIMELAPSE_TIMELAPSECAPTION_H
#define ORVINDEL_CLI_TIMELAPSE_TIMELAPSECAPTION_H

#include "render/indexedimage.h"

#include <QSize>
#include <QString>
#include <QStringList>

// The one colour in which a frame's caption is drawn.
constexpr std::uint32_t captionColour = 0xffffffffu;

// Where and how large the captions of a timelapse are drawn: in the top-left
// corner of the frame, the triangle that no tile of the map's diamond reaches,
// every dot of the font as pixel x pixel pixels of the frame, on one line or
// with the year on a second line.
struct CaptionLayout
{
    int pixel = 0; // 0: the captions fit in the corner in no way
    bool twoLines = false;
};

// The largest layout in which every one of the texts fits into the corner of a
// frame of a map of mapSize tiles drawn at the scale, its dots at most scale
// pixels; one line rather than two. A layout of pixel 0 when none fits.
CaptionLayout captionLayout(const QStringList &texts, int mapSize, int scale);

// Draws the text into the frame (the minimap at the layout's scale) in captionColour, taking that
// colour into the frame's colour table when it is not there yet. Characters the font has no glyph
// for are left blank. False, the frame untouched, when the colour table is full.
bool drawCaption(IndexedImage *frame, const QString &text, const CaptionLayout &layout);

#endif
