#ifndef ORVINDEL_CLI_TIMELAPSE_APNGANIMATION_H
#define ORVINDEL_CLI_TIMELAPSE_APNGANIMATION_H

#include "cli/timelapse/animationframe.h"
#include "render/pngencoder.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

// The colours of an animation's frames in the order of first use, as an APNG
// stores them: as one shared palette when they are at most 256.
class AnimationPalette
{
public:
    // Takes the frame's colour table.
    void add(const IndexedImage &frame);
    // Every colour added, or empty when there are more than a palette holds.
    QVector<std::uint32_t> colours() const { return tooMany ? QVector<std::uint32_t>() : palette; }

private:
    QVector<std::uint32_t> palette;
    QSet<std::uint32_t> seen;
    bool tooMany = false;
};

// An animated PNG (APNG) that loops for ever, written frame by frame into an
// output as the frames come, every pixel drawn as scale x scale pixels; the
// first frame is also the picture that viewers without animation show. Its
// header holds the number of frames and the shared palette, so both are known
// before the first frame: the frames are stored as indices into the palette
// when it is given (every frame's colours must then be in it), and as 8-bit
// RGB otherwise, so every colour of every frame stays exact. Each frame's text
// goes into a text chunk with the keyword "Frame N" (tEXt, or iTXt when it is
// not Latin-1). Failures are sticky: after the first, nothing more is written.
class ApngAnimationWriter
{
public:
    // Starts the animation of frameCount frames of `size` pixels (before the
    // scale); the output must outlive the writer.
    ApngAnimationWriter(const QSize &size, int scale, int frameCount,
                        const QVector<std::uint32_t> &palette, PngCompression compression,
                        AnimationOutput *output);

    bool addFrame(const AnimationFrame &frame);
    // Ends the animation and hands everything to the output; false when any
    // part could not be made or written, or fewer frames came than announced.
    bool finish();
    // Why it failed; empty while it has not, and when the output's sink
    // refused the bytes (its owner knows why).
    QString failure() const { return reason; }

private:
    bool fail(const QString &why);
    void putChunk(const char *type, const std::vector<std::uint8_t> &data);

    AnimationOutput *output;
    QSize frameSize;
    int scale;
    int frameCount;
    QVector<std::uint32_t> palette;
    QHash<std::uint32_t, int> paletteIndex; // colour -> its index in the palette
    PngCompression compression;
    int framesWritten = 0;
    quint32 sequence = 0; // fcTL and fdAT share one sequence count from 0
    bool failed = false;
    QString reason;
};

// The whole animation of the frames in one array, with the palette of all
// their colours when those are at most 256 (see ApngAnimationWriter). Empty on
// failure, with why set.
QByteArray apngAnimation(const QVector<AnimationFrame> &frames, int scale,
                         PngCompression compression, QString *why);

#endif
