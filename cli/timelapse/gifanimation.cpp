#include "cli/timelapse/gifanimation.h"

#include <gif_lib.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A GIF stores its width and height in 16 bits.
constexpr int largestSide = 65535;

// giflib's output function. giflib is C: nothing may be thrown through it, so
// every failure, an exception included, is a short write that giflib reports.
int writeToOutput(GifFileType *gif, const GifByteType *bytes, int length)
{
    try {
        auto *output = static_cast<AnimationOutput *>(gif->UserData);
        output->append(reinterpret_cast<const char *>(bytes), length);
        return output->ok() ? length : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

GifAnimationWriter::GifAnimationWriter(const QSize &size, int pixelScale, AnimationOutput *to)
    : output(to), frameSize(size), scale(pixelScale)
{
    const QString unfit = unfitAnimationSize(size, scale, largestSide);
    if (!unfit.isEmpty()) {
        fail(unfit);
        return;
    }
    int error = 0;
    gif = EGifOpen(output, writeToOutput, &error);
    if (!gif) {
        failGif(error);
        return;
    }
    EGifSetGifVersion(gif, true); // GIF89a: delays, comments and the loop
    // The application extension that browsers read as "loop for ever" (count 0).
    const GifByteType loopForever[] = {1, 0, 0};
    if (EGifPutScreenDesc(gif, size.width() * scale, size.height() * scale, 8, 0, nullptr) !=
            GIF_OK ||
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif, 3, loopForever) != GIF_OK ||
        EGifPutExtensionTrailer(gif) != GIF_OK)
        failGif(gif->Error);
}

GifAnimationWriter::~GifAnimationWriter()
{
    if (gif)
        EGifCloseFile(gif, nullptr);
}

bool GifAnimationWriter::fail(const QString &why)
{
    if (!failed)
        reason = why;
    failed = true;
    return false;
}

bool GifAnimationWriter::failGif(int error)
{
    // A failed write is the output's to explain.
    if (!output->ok())
        return fail(output->failure());
    return fail(QString::fromUtf8(GifErrorString(error)));
}

QString GifAnimationWriter::failure() const
{
    return reason;
}

// Writes one frame: its comment, its delay, its colour table and its pixels.
bool GifAnimationWriter::addFrame(const AnimationFrame &frame)
{
    if (failed)
        return false;
    const QString unfit = unfitAnimationFrame(frame, frameSize);
    if (!unfit.isEmpty())
        return fail(unfit);
    if (!frame.text.isEmpty() && EGifPutComment(gif, frame.text.toUtf8().constData()) != GIF_OK)
        return failGif(gif->Error);

    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_DO_NOT; // each frame covers the whole picture
    control.UserInputFlag = false;
    control.DelayTime = std::clamp((frame.delayMs + 5) / 10, 1, 65535);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK)
        return failGif(gif->Error);

    // A GIF colour table has a power of two entries; the unused ones are black.
    const IndexedImage &image = frame.image;
    int tableSize = 2;
    while (tableSize < image.colorCount())
        tableSize *= 2;
    std::vector<GifColorType> colours(size_t(tableSize), GifColorType{0, 0, 0});
    for (int i = 0; i < image.colorCount(); ++i) {
        const std::uint32_t colour = image.color(i);
        colours[size_t(i)] = {GifByteType(colour >> 16), GifByteType(colour >> 8),
                              GifByteType(colour)};
    }
    ColorMapObject *table = GifMakeMapObject(tableSize, colours.data());
    if (!table)
        return fail(QStringLiteral("not enough memory"));
    const int width = image.width() * scale;
    const bool described =
        EGifPutImageDesc(gif, 0, 0, width, image.height() * scale, false, table) == GIF_OK;
    GifFreeMapObject(table); // the writer keeps a copy of its own
    if (!described)
        return failGif(gif->Error);

    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t *indices = image.constScanLine(y);
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = indices[x / scale];
        for (int k = 0; k < scale; ++k)
            if (EGifPutLine(gif, row.data(), width) != GIF_OK)
                return failGif(gif->Error);
    }
    return true;
}

bool GifAnimationWriter::finish()
{
    if (!gif)
        return false;
    // Closing writes the trailer and frees the writer, also after a failure.
    int error = 0;
    const bool closed = EGifCloseFile(std::exchange(gif, nullptr), &error) == GIF_OK;
    if (!failed && !closed)
        failGif(error);
    if (!failed && !output->flush())
        fail(output->failure());
    return !failed;
}

QByteArray gifAnimation(const QVector<AnimationFrame> &frames, int scale, QString *why)
{
    const QString unfit = unfitAnimationFrames(frames, scale, largestSide);
    if (!unfit.isEmpty()) {
        *why = unfit;
        return QByteArray();
    }
    return animationInMemory(frames, why, [&](AnimationOutput *output) {
        return GifAnimationWriter(sizeOf(frames.first().image), scale, output);
    });
}
