/*
 * Turns a set of saved games into one animated GIF or PNG. runTimelapse finds the files, has them
 * read in parallel, lets chooseTimelapseFrames pick and order them, drops repeated pictures, and
 * encodes and commits the result. The lists of files, saves and sources share one index, which the
 * chosen order and the left-out entries refer to. A file that cannot be read is reported and left
 * out; the rest still make the animation.
 */
#include "cli/timelapse.h"

#include "cli/apnganimation.h"
#include "cli/gamefilesearch.h"
#include "cli/gifanimation.h"
#include "cli/timelapseframes.h"
#include "cli/workqueue.h"
#include "gamefile/gamefilereader.h"
#include "gamefile/inputfile.h"
#include "gamefile/pathtext.h"
#include "job/minimapjob.h"
#include "render/filecommit.h"
#include "render/indexedimage.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// The line is put together first and written with a single call, since other output may go to the
// same stream.
void report(const QString &line)
{
    const QByteArray text = QStringLiteral("orvindel-render: %1\n").arg(line).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

// A saved game as read for the timelapse: what it says and its minimap.
struct ReadSave
{
    // A non-empty source.failure says why there is no minimap; readSave sets one or the other.
    TimelapseSource source;
    std::unique_ptr<IndexedImage> minimap;
};

// Opens the file by the exact bytes of its path, so that a name found in a
// folder opens whatever its encoding; a pipe named on the command line is read
// whole. OutOfMemory when the minimap could not get its memory.
WorkOutcome readSave(const FoundGameFile &file, const QByteArray &textEncoding, ReadSave &save)
{
    // Drops whatever the slot held before, so that no return below leaves old data beside a new
    // failure.
    save = ReadSave();
    save.source.name = displayPath(file.path);
    if (!file.problem.isEmpty()) {
        save.source.failure = file.problem;
        return WorkOutcome::Done;
    }
    QString why;
    QIODevice *device = openGameFile(file.path, InputKinds::Any, &why);
    if (!device) {
        save.source.failure = why;
        return WorkOutcome::Done;
    }
    GameFileReader reader(device);
    JobOptions options;
    options.readFacts = true; // the date and the city's name
    options.textEncoding = textEncoding;
    MinimapResult result = createMinimap(reader, options);
    if (!result.image) {
        const QString &reason = result.failureReason;
        save.source.failure =
            reason.isEmpty() ? QStringLiteral("not a readable Caesar 3 game file") : reason;
        return WorkOutcome::Done;
    }
    // An image without pixels has two causes: with a positive map size its memory could not be
    // had, otherwise the map itself is empty. Only the first is told to the queue as OutOfMemory.
    if (result.image->isNull()) {
        save.source.failure = result.map.mapSize > 0
                                  ? QStringLiteral("not enough memory for the minimap")
                                  : QStringLiteral("the map has no tiles");
        return result.map.mapSize > 0 ? WorkOutcome::OutOfMemory : WorkOutcome::Done;
    }
    save.minimap = std::move(result.image);
    save.source.savedGame = result.map.savedGame;
    save.source.mapSize = result.map.mapSize;
    save.source.facts = result.facts;
    return WorkOutcome::Done;
}

// Every file read on the work queue, in the order found.
std::vector<ReadSave> readAll(const QVector<FoundGameFile> &files, const TimelapseRequest &request)
{
    // Sized before the queue starts, so each task fills its own element and the vector never moves
    // while tasks hold references into it.
    std::vector<ReadSave> saves(size_t(files.size()));
    WorkQueueTasks tasks;
    tasks.run = [&](int i) { return readSave(files[i], request.textEncoding, saves[size_t(i)]); };
    tasks.ready = [&](int i, bool outOfMemory) {
        ReadSave &save = saves[size_t(i)];
        // Covers a task that ran out of memory before readSave could note a reason. The name is
        // set again because it may be missing too, and the failure text is what makes runTimelapse
        // count the file as failed.
        if (outOfMemory && save.source.failure.isEmpty()) {
            save.minimap.reset();
            save.source.name = displayPath(files[i].path);
            save.source.failure = QStringLiteral("not enough memory");
        }
    };
    runWorkQueue(int(files.size()), request.jobs, bytesToDraw(1), tasks);
    return saves;
}

// Compares the colours seen, not the indices, so two images whose tables are ordered differently
// can still be equal. The sizes come first, which spares the conversion when they differ.
bool samePicture(const QImage &a, const QImage &b)
{
    return a.size() == b.size() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// Without a slash lastIndexOf gives -1, so the text is taken from 0 and the whole name is kept.
QString fileNameOf(const QString &name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// The input that the output would overwrite, or empty.
QString inputAt(const QByteArray &output, const QVector<FoundGameFile> &files)
{
    struct stat target;
    // An output that cannot be looked up, usually because it does not exist yet, matches no input.
    if (stat(output.constData(), &target) != 0)
        return QString();
    for (const FoundGameFile &file : files) {
        struct stat input;
        // Device and inode identify the file itself, so another spelling of the path, a hard link
        // or a symbolic link to an input is noticed too.
        if (stat(file.path.constData(), &input) == 0 && input.st_dev == target.st_dev &&
            input.st_ino == target.st_ino)
            return displayPath(file.path);
    }
    return QString();
}

} // namespace

// Looks only at the last four bytes of the name, in either case: "City.GIF" passes, "city.jpeg"
// does not.
bool isTimelapseOutput(const QByteArray &output)
{
    const QByteArray suffix = output.right(4).toLower();
    return suffix == ".gif" || suffix == ".png";
}

// Returns 0 only when the animation was written and no input failed; every other ending gives 1.
int runTimelapse(const TimelapseRequest &request)
{
    const QVector<FoundGameFile> files = findGameFiles(request.inputs);
    const QString output = displayPath(request.output);
    // Checked before the saves are read, so a refused output costs no reading and leaves the game
    // file untouched.
    const QString overwritten = inputAt(request.output, files);
    if (!overwritten.isEmpty()) {
        report(QStringLiteral("%1: the timelapse would overwrite the game file %2")
                   .arg(output, overwritten));
        return 1;
    }
    std::vector<ReadSave> saves = readAll(files, request);
    QVector<TimelapseSource> sources;
    for (const ReadSave &save : saves)
        sources.append(save.source);
    const TimelapseFrames chosen = chooseTimelapseFrames(sources);

    bool anyFailed = false;
    for (const LeftOutSource &left : chosen.leftOut) {
        // Only a file with a failure of its own affects the exit status; one left out for another
        // reason is just reported.
        anyFailed = anyFailed || !saves[size_t(left.source)].source.failure.isEmpty();
        report(QStringLiteral("%1: left out: %2").arg(sources[left.source].name, left.reason));
    }

    // A save that shows the same picture as the frame before adds nothing.
    QVector<AnimationFrame> frames;
    // The source index of each kept frame. Skipped repeats make frame positions differ from
    // positions in chosen.order, so the reports need this to find the names.
    QVector<int> frameSources;
    for (const int i : chosen.order) {
        const QImage &minimap = *saves[size_t(i)].minimap;
        // The comparison is with the last frame kept, so pictures A, A, B, A become A, B, A: a
        // picture that returns later is shown again.
        if (!frames.isEmpty() && samePicture(frames.last().image, minimap)) {
            if (request.verbose)
                report(QStringLiteral("%1: left out: the same picture as %2")
                           .arg(sources[i].name, sources[frameSources.last()].name));
            continue;
        }
        const QString text = QStringLiteral("%1: %2").arg(gameDateText(sources[i].facts.city),
                                                          fileNameOf(sources[i].name));
        frames.append({minimap, request.delayMs, text});
        frameSources.append(i);
    }
    // Counted after repeats are dropped, so two saves with the same picture are not enough. The
    // step below also relies on there being a last frame.
    if (frames.size() < 2) {
        report(QStringLiteral("%1: not written: a timelapse needs two or more different "
                              "pictures of one city, and there %2")
                   .arg(output, frames.size() == 1 ? QStringLiteral("is one")
                                                   : QStringLiteral("are none")));
        return 1;
    }
    // The final picture stays twice as long, so 500 ms becomes 1000 ms.
    frames.last().delayMs *= 2;
    if (request.verbose)
        for (int k = 0; k < frames.size(); ++k)
            report(QStringLiteral("frame %1 of %2: %3, %4")
                       .arg(k + 1)
                       .arg(frames.size())
                       .arg(sources[frameSources[k]].name,
                            gameDateText(sources[frameSources[k]].facts.city)));

    QString why;
    const QByteArray animation =
        request.output.right(4).toLower() == ".gif"
            ? gifAnimation(frames, request.scale, &why)
            : apngAnimation(frames, request.scale, request.compression, &why);
    // An empty animation means the encoder failed. commitFile is then not called, so `why` still
    // holds the encoder's reason.
    if (animation.isEmpty() ||
        !commitFile(animation, request.output, Durability::SyncEachFile, &why)) {
        report(QStringLiteral("%1: not written: %2").arg(output, why));
        return 1;
    }
    // The animation is in place here, yet an input that could not be read still makes the exit
    // status 1.
    return anyFailed ? 1 : 0;
}
