#ifndef ORVINDEL_CLI_ANIMATIONFRAME_H
#define ORVINDEL_CLI_ANIMATIONFRAME_H

#include <QImage>
#include <QString>

// One picture of an animation and how long it shows.
struct AnimationFrame
{
    QImage image;    // 8-bit indexed; every frame of an animation has the same size
    int delayMs = 0; // time on screen, in milliseconds
    QString text;    // what the frame shows, for the format's own text field
};

#endif
