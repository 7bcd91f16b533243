#ifndef ORVINDEL_CLI_GIFANIMATION_H
#define ORVINDEL_CLI_GIFANIMATION_H

#include "cli/animationframe.h"

#include <QByteArray>
#include <QVector>

// An animated GIF of the frames that loops for ever, every pixel drawn as
// scale x scale pixels. Each frame takes its own colour table, the frame's
// colour table in its order, so every colour of every frame stays exact; its
// text goes into a comment before it. GIF counts time in hundredths of a
// second, so a delay is rounded to the nearest 10 ms. Empty on failure, with why
// set.
QByteArray gifAnimation(const QVector<AnimationFrame> &frames, int scale, QString *why);

#endif
