/*
 * Holds the checks that frames must pass before they are encoded, and the buffer that carries
 * encoded bytes to a sink. Each check returns a reason, or an empty string when all is well;
 * unfitAnimationFrames runs the other two and stops at the first reason. AnimationOutput gathers
 * bytes and hands them on when enough are held, so a last flush is needed for the remainder.
 */
#include "cli/timelapse/animationframe.h"

#include <new>
#include <utility>

namespace {

// A threshold, not a limit: 60 KiB held plus 10 KiB appended go out as one piece of 70 KiB.
constexpr qsizetype pieceSize = 64 * 1024;

// With 16 colours the indices 0 to 15 pass and 16 does not; with an empty table no pixel passes.
bool indicesWithinTable(const IndexedImage &image)
{
    const int colours = image.colorCount();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t *indices = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (indices[x] >= colours)
                return false;
    }
    return true;
}

} // namespace

QString unfitAnimationSize(const QSize &size, int scale, int largestSide)
{
    // The product is taken in 64 bits, so a large scale cannot overflow int and slip under the
    // limit.
    if (size.isEmpty() || scale < 1 || qint64(size.width()) * scale > largestSide ||
        qint64(size.height()) * scale > largestSide)
        return QStringLiteral("a frame of %1 x %2 pixels at scale %3 is larger than %4 pixels "
                              "a side")
            .arg(QString::number(size.width()), QString::number(size.height()),
                 QString::number(scale), QString::number(largestSide));
    return QString();
}

QString unfitAnimationFrame(const AnimationFrame &frame, const QSize &size)
{
    // The size is compared first, so the pixels of a frame of the wrong size are not scanned.
    if (sizeOf(frame.image) != size || !indicesWithinTable(frame.image))
        return QStringLiteral("the frames are not 8-bit indexed images of one size");
    if (frame.delayMs < 0 || frame.delayMs > 65535)
        return QStringLiteral("a delay of %1 ms is not 0 to 65535").arg(frame.delayMs);
    return QString();
}

QString unfitAnimationFrames(const QVector<AnimationFrame> &frames, int scale, int largestSide)
{
    if (frames.isEmpty())
        return QStringLiteral("there are no frames");
    // The first frame sets the size that all the others must have.
    const QSize size = sizeOf(frames.first().image);
    const QString unfitSize = unfitAnimationSize(size, scale, largestSide);
    if (!unfitSize.isEmpty())
        return unfitSize;
    for (const AnimationFrame &frame : frames) {
        const QString unfit = unfitAnimationFrame(frame, size);
        if (!unfit.isEmpty())
            return unfit;
    }
    return QString();
}

AnimationOutput::AnimationOutput(Sink to) : sink(std::move(to)) {}

void AnimationOutput::append(const char *bytes, qsizetype size)
{
    // After a failure the bytes are dropped without a word; the caller learns of it from ok() or
    // flush().
    if (failed)
        return;
    try {
        pending.append(bytes, size);
    } catch (const std::bad_alloc &) {
        failed = true;
        reason = QStringLiteral("not enough memory");
        return;
    }
    if (pending.size() >= pieceSize)
        flush();
}

void AnimationOutput::append(const QByteArray &bytes)
{
    append(bytes.constData(), bytes.size());
}

bool AnimationOutput::flush()
{
    // With nothing held the sink is not called, so a repeated flush is harmless.
    if (failed || pending.isEmpty())
        return !failed;
    // Nothing is thrown on: the writers call this from C code too.
    try {
        failed = !sink(pending);
    } catch (const std::bad_alloc &) {
        failed = true;
        reason = QStringLiteral("not enough memory");
    } catch (...) {
        failed = true;
        reason = QStringLiteral("the output failed");
    }
    // Cleared after a failure as well, because these bytes will not be offered again.
    pending.clear();
    return !failed;
}
