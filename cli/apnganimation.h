#ifndef ORVINDEL_CLI_APNGANIMATION_H
#define ORVINDEL_CLI_APNGANIMATION_H

#include "cli/animationframe.h"
#include "render/pngencoder.h"

#include <QByteArray>
#include <QVector>

// An animated PNG (APNG) of the frames that loops for ever, every pixel drawn as
// scale x scale pixels; the first frame is also the picture that viewers
// without animation show. The frames share one palette of all their colours
// when those are at most 256, and are stored as 8-bit RGB otherwise, so every
// colour of every frame stays exact. Each frame's text goes into a text chunk
// with the keyword "Frame N" (tEXt, or iTXt when it is not Latin-1). Empty on
// failure, with why set.
QByteArray apngAnimation(const QVector<AnimationFrame> &frames, int scale,
                         PngCompression compression, QString *why);

#endif
