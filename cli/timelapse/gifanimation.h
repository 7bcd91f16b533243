#ifndef ORVINDEL_CLI_TIMELAPSE_GIFANIMATION_H
#define ORVINDEL_CLI_TIMELAPSE_GIFANIMATION_H

#include "cli/timelapse/animationframe.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QVector>

struct GifFileType;

// An animated GIF that loops for ever, written frame by frame into an output
// as the frames come, every pixel drawn as scale x scale pixels. Each frame
// takes its own colour table, the frame's colour table in its order, so every
// colour of every frame stays exact; its text goes into a comment before it.
// GIF counts time in hundredths of a second, so a delay is rounded to the
// nearest 10 ms. Failures are sticky: after the first, nothing more is written.
class GifAnimationWriter
{
public:
    // Starts the animation of frames of `size` pixels (before the scale); the
    // output must outlive the writer.
    GifAnimationWriter(const QSize &size, int scale, AnimationOutput *output);
    ~GifAnimationWriter();
    GifAnimationWriter(const GifAnimationWriter &) = delete;
    GifAnimationWriter &operator=(const GifAnimationWriter &) = delete;

    bool addFrame(const AnimationFrame &frame);
    // Ends the animation and hands everything to the output; false when any
    // part could not be made or written.
    bool finish();
    // Why it failed; empty while it has not, and when the output's sink
    // refused the bytes (its owner knows why).
    QString failure() const;

private:
    bool fail(const QString &why);
    bool failGif(int error);

    GifFileType *gif = nullptr;
    AnimationOutput *output;
    QSize frameSize;
    int scale;
    bool failed = false;
    QString reason;
};

// The whole animation of the frames in one array (see GifAnimationWriter).
// Empty on failure, with why set.
QByteArray gifAnimation(const QVector<AnimationFrame> &frames, int scale, QString *why);

#endif
