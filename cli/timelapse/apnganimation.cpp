// An APNG is a PNG file with three more kinds of chunk: acTL (how many frames,
// how often to play them) after the header, then for every frame an fcTL (its
// place, size, delay and how it is put on the canvas) before its pixel data.
// The first frame's data is the ordinary IDAT, so a viewer that knows no
// animation shows it; the others' data is in fdAT chunks, which are IDAT's data
// after a sequence number. fcTL and fdAT share one sequence count from 0.

#include "cli/timelapse/apnganimation.h"
#include "words/factwords.h"

#include "files/deflatecompressor.h"

#include <QHash>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// Far beyond any minimap (162 tiles at scale 16 are 5184 pixels), and small
// enough that a frame's rows stay well within the 2^31 - 1 bytes of a chunk.
constexpr int largestSide = 16384;

std::vector<std::uint8_t> bytesOf(const QByteArray &text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The frame's PNG scanlines at the scale, each row after a filter byte of 0:
// shared palette indices when there is a palette, RGB triples otherwise.
std::vector<uchar> frameRows(const IndexedImage &image, int scale,
                             const QHash<std::uint32_t, int> &palette)
{
    const std::vector<std::uint32_t> &colours = image.colorTable();
    std::vector<uchar> bytes(colours.size() * 3); // per frame index: the bytes stored
    const int bytesPerPixel = palette.isEmpty() ? 3 : 1;
    for (size_t i = 0; i < colours.size(); ++i) {
        const std::uint32_t colour = colours[i] & 0xffffff;
        if (palette.isEmpty()) {
            bytes[i * 3] = uchar(colour >> 16);
            bytes[i * 3 + 1] = uchar(colour >> 8);
            bytes[i * 3 + 2] = uchar(colour);
        } else {
            bytes[i] = uchar(palette.value(colour));
        }
    }
    const size_t width = size_t(image.width()) * size_t(scale);
    const size_t rowSize = 1 + width * size_t(bytesPerPixel);
    std::vector<uchar> rows(rowSize * size_t(image.height()) * size_t(scale));
    uchar *row = rows.data();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t *indices = image.constScanLine(y);
        uchar *out = row;
        *out++ = 0;
        for (size_t x = 0; x < width; ++x) {
            const size_t index = indices[x / size_t(scale)];
            for (int k = 0; k < bytesPerPixel; ++k)
                *out++ = bytes[index * size_t(bytesPerPixel) + size_t(k)];
        }
        for (int k = 1; k < scale; ++k)
            std::copy(row, row + rowSize, row + rowSize * size_t(k));
        row += rowSize * size_t(scale);
    }
    return rows;
}

// A text chunk that says what frame `number` shows.
void appendFrameText(std::vector<std::uint8_t> *png, int number, const QString &text)
{
    const QByteArray keyword = "Frame " + QByteArray::number(number);
    bool latin1 = true;
    for (const QChar c : text)
        latin1 = latin1 && c.unicode() <= 0xff;
    if (latin1) {
        PngChunks::appendChunk(*png, "tEXt", bytesOf(keyword + '\0' + text.toLatin1()));
    } else {
        // Not compressed, no language tag, no translated keyword.
        PngChunks::appendChunk(*png, "iTXt",
                               bytesOf(keyword + QByteArray("\0\0\0\0\0", 5) + text.toUtf8()));
    }
}

} // namespace

void AnimationPalette::add(const IndexedImage &frame)
{
    for (const std::uint32_t colour : frame.colorTable()) {
        const std::uint32_t rgb = colour & 0xffffff;
        if (tooMany || seen.contains(rgb))
            continue;
        if (palette.size() == 256) {
            tooMany = true;
            palette.clear();
            seen.clear();
            return;
        }
        seen.insert(rgb);
        palette.append(rgb);
    }
}

ApngAnimationWriter::ApngAnimationWriter(const QSize &size, int pixelScale, int frames,
                                         const QVector<std::uint32_t> &colours,
                                         PngCompression level, AnimationOutput *to)
    : output(to), frameSize(size), scale(pixelScale), frameCount(frames), palette(colours),
      compression(level)
{
    const QString unfit = unfitAnimationSize(size, scale, largestSide);
    if (!unfit.isEmpty()) {
        fail(unfit);
        return;
    }
    if (frameCount < 1 || palette.size() > 256) {
        fail(QStringLiteral("an animation needs one frame or more and at most 256 colours in "
                            "its palette"));
        return;
    }
    for (int i = 0; i < palette.size(); ++i)
        paletteIndex.insert(palette[i] & 0xffffff, i);

    const std::array<std::uint8_t, 8> &signature = PngChunks::signature();
    output->append(reinterpret_cast<const char *>(signature.data()), qsizetype(signature.size()));
    putChunk("IHDR", PngChunks::header(std::uint32_t(size.width() * scale),
                                       std::uint32_t(size.height() * scale),
                                       palette.isEmpty() ? PngChunks::ColourType::Rgb
                                                         : PngChunks::ColourType::Palette));
    putChunk("acTL", PngChunks::animationControl(std::uint32_t(frameCount), 0)); // for ever

    if (!palette.isEmpty()) {
        std::vector<std::uint8_t> entries;
        for (const std::uint32_t colour : palette) {
            entries.push_back(std::uint8_t(colour >> 16));
            entries.push_back(std::uint8_t(colour >> 8));
            entries.push_back(std::uint8_t(colour));
        }
        putChunk("PLTE", entries);
    }
}

bool ApngAnimationWriter::fail(const QString &why)
{
    if (!failed)
        reason = why;
    failed = true;
    return false;
}

void ApngAnimationWriter::putChunk(const char *type, const std::vector<std::uint8_t> &data)
{
    std::vector<std::uint8_t> chunk;
    PngChunks::appendChunk(chunk, type, data);
    output->append(reinterpret_cast<const char *>(chunk.data()), qsizetype(chunk.size()));
    if (!output->ok())
        fail(output->failure());
}

bool ApngAnimationWriter::addFrame(const AnimationFrame &frame)
{
    if (failed)
        return false;
    if (framesWritten == frameCount)
        return fail(QStringLiteral("more frames came than the %1 announced").arg(frameCount));
    const QString unfit = unfitAnimationFrame(frame, frameSize);
    if (!unfit.isEmpty())
        return fail(unfit);
    if (!palette.isEmpty())
        for (const std::uint32_t colour : frame.image.colorTable())
            if (!paletteIndex.contains(colour & 0xffffff))
                return fail(QStringLiteral("frame %1 has a colour that is not in the palette")
                                .arg(framesWritten + 1));
    ++framesWritten;
    const int number = framesWritten;

    if (!frame.text.isEmpty()) {
        std::vector<std::uint8_t> text;
        appendFrameText(&text, number, frame.text);
        output->append(reinterpret_cast<const char *>(text.data()), qsizetype(text.size()));
    }

    putChunk("fcTL", PngChunks::frameControl(sequence++, std::uint32_t(frameSize.width() * scale),
                                             std::uint32_t(frameSize.height() * scale),
                                             std::uint16_t(frame.delayMs)));

    const std::vector<uchar> rows = frameRows(frame.image, scale, paletteIndex);
    const std::vector<std::uint8_t> stream = PngChunks::zlibStream(
        threadDeflateCompressor(), rows.data(), rows.size(), pngDeflateLevel(compression));
    if (stream.empty() || stream.size() > 0x7ffffffb)
        return fail(QStringLiteral("frame %1 could not be compressed").arg(number));
    if (number == 1) {
        putChunk("IDAT", stream);
    } else {
        std::vector<std::uint8_t> data;
        PngChunks::putBigEndian32(data, sequence++);
        data.insert(data.end(), stream.begin(), stream.end());
        putChunk("fdAT", data);
    }
    return !failed;
}

bool ApngAnimationWriter::finish()
{
    if (!failed && framesWritten != frameCount)
        fail(QStringLiteral("%1 came of the %2 announced")
                 .arg(QString::fromStdString(countText(framesWritten, nouns::frame)),
                      QString::number(frameCount)));
    if (!failed)
        putChunk("IEND", {});
    if (!failed && !output->flush())
        fail(output->failure());
    return !failed;
}

QByteArray apngAnimation(const QVector<AnimationFrame> &frames, int scale,
                         PngCompression compression, QString *why)
{
    const QString unfit = unfitAnimationFrames(frames, scale, largestSide);
    if (!unfit.isEmpty()) {
        *why = unfit;
        return QByteArray();
    }
    AnimationPalette palette;
    for (const AnimationFrame &frame : frames)
        palette.add(frame.image);
    return animationInMemory(frames, why, [&](AnimationOutput *output) {
        return ApngAnimationWriter(sizeOf(frames.first().image), scale, int(frames.size()),
                                   palette.colours(), compression, output);
    });
}
