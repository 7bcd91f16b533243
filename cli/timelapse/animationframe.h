#ifndef ORVINDEL_CLI_TIMELAPSE_ANIMATIONFRAME_H
#define ORVINDEL_CLI_TIMELAPSE_ANIMATIONFRAME_H

#include "render/indexedimage.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

// One picture of an animation and how long it shows.
struct AnimationFrame
{
    IndexedImage image = IndexedImage(0, 0); // every frame of an animation has the same size
    int delayMs = 0;                         // time on screen, in milliseconds, 0 to 65535
    QString text; // what the frame shows, for the format's own text field
};

// The image's size, as the animations measure frames.
inline QSize sizeOf(const IndexedImage &image)
{
    return QSize(image.width(), image.height());
}

// Why frames of this size cannot make an animation whose sides, at the scale,
// are at most largestSide pixels; empty when they can.
QString unfitAnimationSize(const QSize &size, int scale, int largestSide);

// Why the frame cannot be one of an animation of frames of `size`; empty when
// it can: of that size, with every pixel's index within its colour table, and
// its delay within its range.
QString unfitAnimationFrame(const AnimationFrame &frame, const QSize &size);

// Why the frames cannot make an animation whose sides, at the scale, are at
// most largestSide pixels; empty when they can: at least one frame, all of one
// size with pixels, and each fit (see unfitAnimationFrame).
QString unfitAnimationFrames(const QVector<AnimationFrame> &frames, int scale, int largestSide);

// Where an animation's bytes go as they are made: handed on to the sink in
// pieces of about 64 KiB, so that a file gets a few large writes instead of
// many small ones, and the animation never needs to be held whole. It throws
// nothing, whatever the sink does. Failures are sticky: after the first one
// nothing more reaches the sink.
class AnimationOutput
{
public:
    // Takes the next bytes of the animation; false when they could not be
    // written.
    using Sink = std::function<bool(const QByteArray &bytes)>;

    explicit AnimationOutput(Sink sink);
    void append(const char *bytes, qsizetype size);
    void append(const QByteArray &bytes);
    // Hands on whatever is held; false when any write has failed.
    bool flush();
    bool ok() const { return !failed; }
    // Why it failed when the output itself knows ("not enough memory", or the
    // sink threw); empty when the sink refused the bytes, whose owner knows why.
    QString failure() const { return reason; }

private:
    Sink sink;
    QByteArray pending; // bytes not yet handed on
    bool failed = false;
    QString reason;
};

// The whole animation in memory: the writer that `make` builds on an output
// that collects its bytes takes every frame and finishes. Empty, with the
// writer's reason in `why`, when it fails.
template <typename MakeWriter>
QByteArray animationInMemory(const QVector<AnimationFrame> &frames, QString *why, MakeWriter make)
{
    QByteArray out;
    AnimationOutput output([&out](const QByteArray &bytes) {
        out.append(bytes);
        return true;
    });
    auto writer = make(&output);
    for (const AnimationFrame &frame : frames)
        writer.addFrame(frame);
    if (!writer.finish()) {
        *why = writer.failure();
        return QByteArray();
    }
    return out;
}

#endif
