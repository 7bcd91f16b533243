#include "cli/gifanimation.h"

#include <gif_lib.h>

#include <algorithm>
#include <vector>

namespace {

// A GIF stores its width and height in 16 bits.
constexpr int largestSide = 65535;

int appendToArray(GifFileType *gif, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

// Writes one frame: its comment, its delay, its colour table and its pixels.
bool putFrame(GifFileType *gif, const AnimationFrame &frame, int scale)
{
    if (!frame.text.isEmpty() && EGifPutComment(gif, frame.text.toUtf8().constData()) != GIF_OK)
        return false;

    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_DO_NOT; // each frame covers the whole picture
    control.UserInputFlag = false;
    control.DelayTime = std::clamp((frame.delayMs + 5) / 10, 1, 65535);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK)
        return false;

    // A GIF colour table has a power of two entries; the unused ones are black.
    const QImage &image = frame.image;
    int tableSize = 2;
    while (tableSize < image.colorCount())
        tableSize *= 2;
    std::vector<GifColorType> colours(size_t(tableSize), GifColorType{0, 0, 0});
    for (int i = 0; i < image.colorCount(); ++i) {
        const QRgb colour = image.color(i);
        colours[size_t(i)] = {GifByteType(qRed(colour)), GifByteType(qGreen(colour)),
                              GifByteType(qBlue(colour))};
    }
    ColorMapObject *table = GifMakeMapObject(tableSize, colours.data());
    if (!table)
        return false;
    const int width = image.width() * scale;
    const bool described =
        EGifPutImageDesc(gif, 0, 0, width, image.height() * scale, false, table) == GIF_OK;
    GifFreeMapObject(table); // the writer keeps a copy of its own
    if (!described)
        return false;

    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int y = 0; y < image.height(); ++y) {
        const uchar *indices = image.constScanLine(y);
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = indices[x / scale];
        for (int k = 0; k < scale; ++k)
            if (EGifPutLine(gif, row.data(), width) != GIF_OK)
                return false;
    }
    return true;
}

} // namespace

QByteArray gifAnimation(const QVector<AnimationFrame> &frames, int scale, QString *why)
{
    const QString unfit = unfitAnimationFrames(frames, scale, largestSide);
    if (!unfit.isEmpty()) {
        *why = unfit;
        return QByteArray();
    }

    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, appendToArray, &error);
    if (!gif) {
        *why = QString::fromUtf8(GifErrorString(error));
        return QByteArray();
    }
    EGifSetGifVersion(gif, true); // GIF89a: delays, comments and the loop
    const QSize size = frames.first().image.size() * scale;
    // The application extension that browsers read as "loop for ever" (count 0).
    const GifByteType loopForever[] = {1, 0, 0};
    bool written = EGifPutScreenDesc(gif, size.width(), size.height(), 8, 0, nullptr) == GIF_OK &&
                   EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                   EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
                   EGifPutExtensionBlock(gif, 3, loopForever) == GIF_OK &&
                   EGifPutExtensionTrailer(gif) == GIF_OK;
    for (int i = 0; written && i < frames.size(); ++i)
        written = putFrame(gif, frames[i], scale);
    if (!written)
        error = gif->Error;
    // Closing writes the trailer and frees the writer, also after a failure.
    int closeError = 0;
    if (EGifCloseFile(gif, &closeError) != GIF_OK && written) {
        written = false;
        error = closeError;
    }
    if (!written) {
        *why = QString::fromUtf8(GifErrorString(error));
        return QByteArray();
    }
    return out;
}
