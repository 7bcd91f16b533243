#ifndef ORVINDEL_CLI_ANIMATIONFRAME_H
#define ORVINDEL_CLI_ANIMATIONFRAME_H

#include <QImage>
#include <QString>
#include <QVector>

// One picture of an animation and how long it shows.
struct AnimationFrame
{
    QImage image;    // 8-bit indexed; every frame of an animation has the same size
    int delayMs = 0; // time on screen, in milliseconds, 0 to 65535
    QString text;    // what the frame shows, for the format's own text field
};

// Why the frames cannot make an animation whose sides, at the scale, are at
// most largestSide pixels; empty when they can: at least one frame, all of one
// size with pixels, 8-bit indexed with every pixel's index within its colour
// table of at most 256 entries, and delays within their range.
QString unfitAnimationFrames(const QVector<AnimationFrame> &frames, int scale, int largestSide);

#endif
