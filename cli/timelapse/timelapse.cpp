#include "cli/timelapse/timelapse.h"

#include "cli/timelapse/apnganimation.h"
#include "cli/timelapse/gifanimation.h"
#include "cli/timelapse/timelapsecaption.h"
#include "cli/timelapse/timelapseframes.h"
#include "explode/bytesource.h"
#include "files/filecommit.h"
#include "files/gamefilesearch.h"
#include "files/heldgamefile.h"
#include "files/inputfile.h"
#include "files/pathbytes.h"
#include "files/pathtext.h"
#include "files/workqueue.h"
#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"
#include "render/indexedimage.h"
#include "render/scaledimage.h"
#include "words/factwords.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include <sys/stat.h>

namespace {

void report(const QString &line)
{
    const QByteArray text = QStringLiteral("orvindel-render: %1\n").arg(line).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

// A save of the timelapse between its readings: what the first one found, and
// how to read it again.
struct Save
{
    QByteArray path;
    TimelapseSource source;
    // A pipe or a device named on the command line can be read only once: its
    // bytes as the first reading took them. Unused for a regular file, which is
    // opened again by its path.
    std::vector<unsigned char> bytes;
    bool streamed = false;
};

// Opens the save's file. The first reading takes a pipe whole, as every input
// is taken, and keeps its bytes for the later ones; those open a regular file
// again without ever waiting on what may have taken its place.
ByteSource *openSave(Save &save, bool first, QString *why)
{
    if (first) {
        bool regular = false;
        ByteSource *source = openGameFile(save.path, InputKinds::Any, why, &regular);
        if (const auto *memory = regular ? nullptr : dynamic_cast<MemoryByteSource *>(source)) {
            save.bytes.assign(memory->current(), memory->current() + memory->size());
            save.streamed = true;
        }
        return source;
    }
    if (!save.streamed)
        return openGameFile(save.path, InputKinds::RegularOnly, why);
    return new MemoryByteSource(save.bytes.data(), std::int64_t(save.bytes.size()));
}

QString unreadable(const MinimapResult &result)
{
    return result.failureReason.empty() ? QStringLiteral("not a readable Caesar 3 game file")
                                        : QString::fromStdString(result.failureReason);
}

// The first reading: the facts alone (the date and the city's name), for
// choosing the frames; nothing is drawn.
void readFacts(Save &save, const QByteArray &textEncoding)
{
    if (!save.source.failure.isEmpty())
        return; // the search could not take it
    QString why;
    ByteSource *source = openSave(save, true, &why);
    if (!source) {
        save.source.failure = why;
        return;
    }
    HeldGameFile reader(source);
    JobOptions options;
    options.readFacts = true;
    options.drawMinimap = false;
    options.textEncoding = textEncoding.toStdString();
    const MinimapResult result = createMinimap(reader, options);
    if (!result.read) {
        save.source.failure = unreadable(result);
        return;
    }
    if (result.map.mapSize <= 0) {
        save.source.failure = QStringLiteral("the map has no tiles");
        return;
    }
    save.source.savedGame = result.map.savedGame;
    save.source.mapSize = result.map.mapSize;
    save.source.facts = result.facts;
}

// Every file's facts read on the work queue, in the order found.
std::vector<Save> readAll(const QVector<FoundGameFile> &files, const TimelapseRequest &request)
{
    std::vector<Save> saves(size_t(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        saves[size_t(i)].path = files[i].path;
        saves[size_t(i)].source.name = displayPath(files[i].path);
        saves[size_t(i)].source.failure = files[i].problem;
    }
    WorkQueueTasks tasks;
    tasks.run = [&](int i) {
        readFacts(saves[size_t(i)], request.textEncoding);
        return WorkOutcome::Done;
    };
    tasks.ready = [&](int i, bool outOfMemory) {
        if (outOfMemory)
            saves[size_t(i)].source.failure = QStringLiteral("not enough memory");
    };
    runWorkQueue(int(files.size()), request.jobs, bytesToDraw(1), tasks);
    return saves;
}

// The save's minimap, drawn anew; null with why when it cannot be.
std::unique_ptr<IndexedImage> drawSave(Save &save, const QByteArray &textEncoding, QString *why)
{
    try {
        ByteSource *source = openSave(save, false, why);
        if (!source)
            return nullptr;
        HeldGameFile reader(source);
        JobOptions options;
        options.textEncoding = textEncoding.toStdString();
        MinimapResult result = createMinimap(reader, options);
        if (result.image && !result.image->isNull())
            return std::move(result.image);
        *why =
            result.image ? QStringLiteral("not enough memory for the minimap") : unreadable(result);
    } catch (const std::bad_alloc &) {
        *why = QStringLiteral("not enough memory");
    }
    return nullptr;
}

// Whether two minimaps show the same colours in every pixel, whatever their
// colour tables' order.
bool samePicture(const IndexedImage &a, const IndexedImage &b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    const std::vector<std::uint32_t> &coloursA = a.colorTable();
    const std::vector<std::uint32_t> &coloursB = b.colorTable();
    for (int y = 0; y < a.height(); ++y) {
        const uchar *rowA = a.constScanLine(y);
        const uchar *rowB = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            if (rowA[x] >= coloursA.size() || rowB[x] >= coloursB.size() ||
                (coloursA[rowA[x]] | 0xff000000) != (coloursB[rowB[x]] | 0xff000000))
                return false;
    }
    return true;
}

// The input that the output would overwrite, or empty.
QString inputAt(const QByteArray &output, const QVector<FoundGameFile> &files)
{
    struct stat target;
    if (stat(output.constData(), &target) != 0)
        return QString();
    for (const FoundGameFile &file : files) {
        struct stat input;
        if (stat(file.path.constData(), &input) == 0 && input.st_dev == target.st_dev &&
            input.st_ino == target.st_ino)
            return displayPath(file.path);
    }
    return QString();
}

} // namespace

bool isTimelapseOutput(const QByteArray &output)
{
    const QByteArray suffix = output.right(4).toLower();
    return suffix == ".gif" || suffix == ".png";
}

namespace {

// The frames' saves in date order, each drawn in turn and only the previous
// one kept beside it: a save whose picture is the one before's adds nothing,
// and a save that cannot be drawn now is left out with its reason. The
// palette learns every frame's colours.
QVector<int> chooseDifferentPictures(std::vector<Save> &saves, const QVector<int> &order,
                                     const TimelapseRequest &request, AnimationPalette *palette,
                                     bool *anyFailed)
{
    QVector<int> frames;
    std::unique_ptr<IndexedImage> previous;
    for (const int i : order) {
        const TimelapseSource &source = saves[size_t(i)].source;
        QString why;
        std::unique_ptr<IndexedImage> minimap =
            drawSave(saves[size_t(i)], request.textEncoding, &why);
        if (!minimap) {
            *anyFailed = true;
            report(source.name + QStringLiteral(": left out: ") + why);
            continue;
        }
        if (previous && samePicture(*previous, *minimap)) {
            if (request.verbose)
                report(source.name + QStringLiteral(": left out: the same picture as ") +
                       saves[size_t(frames.last())].source.name);
            continue;
        }
        palette->add(*minimap);
        frames.append(i);
        previous = std::move(minimap);
    }
    return frames;
}

// An animation of either format, frame by frame.
class AnimationWriter
{
public:
    AnimationWriter(const TimelapseRequest &request, const QSize &size, int scale, int frameCount,
                    const QVector<std::uint32_t> &palette, AnimationOutput *output)
    {
        if (request.output.right(4).toLower() == ".gif")
            gif = std::make_unique<GifAnimationWriter>(size, scale, output);
        else
            apng = std::make_unique<ApngAnimationWriter>(size, scale, frameCount, palette,
                                                         request.compression, output);
    }
    bool addFrame(const AnimationFrame &frame)
    {
        return gif ? gif->addFrame(frame) : apng->addFrame(frame);
    }
    bool finish() { return gif ? gif->finish() : apng->finish(); }
    QString failure() const { return gif ? gif->failure() : apng->failure(); }

private:
    std::unique_ptr<GifAnimationWriter> gif;
    std::unique_ptr<ApngAnimationWriter> apng;
};

// Draws the frames' saves once more and writes each into the animation as it
// comes; the file is committed only when every frame is in. With a caption
// each frame is scaled here, so that the font's dots can be smaller than the
// minimap's pixels, and its date drawn into it. The reason when it could not
// be written, else empty.
QString writeAnimation(std::vector<Save> &saves, const QVector<int> &frames,
                       const QVector<std::uint32_t> &palette, const CaptionLayout &caption,
                       const TimelapseRequest &request)
{
    FileCommit file(request.output, Durability::SyncEachFile);
    AnimationOutput output([&file](const QByteArray &bytes) { return file.write(bytes); });
    std::unique_ptr<AnimationWriter> writer;
    QString why;
    for (int k = 0; k < frames.size() && why.isEmpty(); ++k) {
        Save &save = saves[size_t(frames[k])];
        std::unique_ptr<IndexedImage> minimap = drawSave(save, request.textEncoding, &why);
        if (!minimap) {
            why = save.source.name + QStringLiteral(" could not be read again: ") + why;
            break;
        }
        int scale = request.scale;
        if (request.caption) {
            *minimap = scaledImage(*minimap, scale);
            scale = 1;
            if (minimap->isNull()) {
                why = QStringLiteral("not enough memory");
                break;
            }
        }
        IndexedImage picture = std::move(*minimap);
        if (request.caption) {
            if (!drawCaption(&picture, gameMonthText(save.source.facts.city), caption)) {
                why = save.source.name + QStringLiteral(" has no room in its colour table for the "
                                                        "caption's colour");
                break;
            }
        }
        if (!writer)
            writer = std::make_unique<AnimationWriter>(request, sizeOf(picture), scale,
                                                       int(frames.size()), palette, &output);
        const int delay = k + 1 < frames.size() ? request.delayMs : 2 * request.delayMs;
        const QString text = gameDateText(save.source.facts.city) + QStringLiteral(": ") +
                             lastNameOf(save.source.name);
        if (!writer->addFrame({std::move(picture), delay, text}))
            break;
    }
    if (why.isEmpty() && writer && writer->finish() && file.commit(&why))
        return QString();
    if (why.isEmpty() && writer)
        why = writer->failure();
    if (why.isEmpty())
        file.commit(&why); // the write that failed: the file says why
    if (why.isEmpty())
        why = QStringLiteral("the animation could not be written");
    return why;
}

// The months the frames span, e.g. "April to June 256 BC".
QString monthsText(const CityFacts &first, const CityFacts &last)
{
    if (first.year == last.year && first.month == last.month)
        return gameMonthText(first);
    if (first.year == last.year)
        return QString::fromStdString(monthWord(first.month)) + QStringLiteral(" to ") +
               gameMonthText(last);
    return gameMonthText(first) + QStringLiteral(" to ") + gameMonthText(last);
}

} // namespace

int runTimelapse(const TimelapseRequest &request)
{
    const QVector<FoundGameFile> files = findGameFiles(request.inputs);
    const QString output = displayPath(request.output);
    const QString overwritten = inputAt(request.output, files);
    if (!overwritten.isEmpty()) {
        report(QStringLiteral("%1: the timelapse would overwrite the game file %2")
                   .arg(output, overwritten));
        return 1;
    }
    std::vector<Save> saves = readAll(files, request);
    QVector<TimelapseSource> sources;
    for (const Save &save : saves)
        sources.append(save.source);
    const TimelapseFrames chosen = chooseTimelapseFrames(sources, request.cityName);
    sources.clear();

    bool anyFailed = false;
    for (const LeftOutSource &left : chosen.leftOut) {
        const TimelapseSource &source = saves[size_t(left.source)].source;
        anyFailed = anyFailed || !source.failure.isEmpty();
        report(source.name + QStringLiteral(": left out: ") + left.reason);
    }
    if (!request.cityName.isEmpty() && chosen.cityName.isEmpty()) {
        report(output +
               QStringLiteral(": not written: no save among the inputs is of the city \"") +
               displayText(request.cityName) + QStringLiteral("\" that --city names"));
        return 1;
    }

    // Memory stays flat in the number of saves: the facts chose the frames,
    // and the pictures are drawn one by one, twice: first to drop the repeats
    // and learn the frame count and the colours, which the animation's header
    // holds, then to write each frame into the file as it comes.
    AnimationPalette palette;
    const QVector<int> frames =
        chooseDifferentPictures(saves, chosen.order, request, &palette, &anyFailed);
    if (frames.size() < 2) {
        report(output +
               QStringLiteral(": not written: a timelapse needs two or more different "
                              "pictures of one city, and there ") +
               (frames.size() == 1 ? QStringLiteral("is one") : QStringLiteral("are none")));
        return 1;
    }
    if (request.verbose)
        for (int k = 0; k < frames.size(); ++k) {
            const TimelapseSource &source = saves[size_t(frames[k])].source;
            report(QStringLiteral("frame %1 of %2: %3, %4")
                       .arg(QString::number(k + 1), QString::number(frames.size()), source.name,
                            gameDateText(source.facts.city)));
        }

    CaptionLayout caption;
    if (request.caption) {
        QStringList texts;
        for (const int i : frames)
            texts.append(gameMonthText(saves[size_t(i)].source.facts.city));
        const qint32 mapSize = saves[size_t(frames.first())].source.mapSize;
        caption = captionLayout(texts, mapSize, request.scale);
        if (caption.pixel == 0) {
            report(output +
                   QStringLiteral(": not written: the date does not fit in the corner "
                                  "beside a map of ") +
                   QString::number(mapSize) + QStringLiteral(" tiles at scale ") +
                   QString::number(request.scale) + QStringLiteral("; give a larger --scale"));
            return 1;
        }
        palette.add(IndexedImage::withColorTable(1, 1, {captionColour}));
    }

    QString why;
    try {
        why = writeAnimation(saves, frames, palette.colours(), caption, request);
    } catch (const std::bad_alloc &) {
        why = QStringLiteral("not enough memory");
    }
    if (!why.isEmpty()) {
        report(output + QStringLiteral(": not written: ") + why);
        return 1;
    }
    if (!request.quiet)
        report(QStringLiteral("wrote %1: %2 of %3, %4")
                   .arg(output, QString::fromStdString(countText(frames.size(), nouns::frame)),
                        displayText(chosen.cityName),
                        monthsText(saves[size_t(frames.first())].source.facts.city,
                                   saves[size_t(frames.last())].source.facts.city)));
    return anyFailed ? 1 : 0;
}
