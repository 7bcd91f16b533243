// orvindel-render: draws the minimaps of Caesar 3 game files into PNG files from
// the command line, with the same job and the same PNG writer as the desktop
// program, several files at once.

#include "cli/filestamp.h"
#include "cli/gallery.h"
#include "cli/outputplan.h"
#include "cli/renderfile.h"
#include "cli/timelapse.h"
#include "gamefile/factsreader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

constexpr int exitAllRendered = 0;
constexpr int exitSomeFailed = 1;
constexpr int exitUsage = 2;

constexpr int largestScale = 16;
constexpr int largestSize = 4096;
constexpr int galleryScale = 2;

struct RunOptions
{
    QStringList inputs;
    QString output;
    int scale = 1;
    bool info = false;
    bool describe = false;
    QByteArray textEncoding = defaultTextEncoding;
    int jobs = 1;
    bool quiet = false;
    PngCompression compression = PngCompression::Default;
    QString gallery; // OUTDIR of --gallery; empty for a plain batch
    bool skipExisting = false;
    bool figures = true;
    int size = 0; // --size PX; 0: --scale decides
    bool timelapse = false;
    TimelapseRequest timelapseRequest;
};

void printTo(FILE *stream, const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
    std::fflush(stream);
}

int usageError(const QString &message)
{
    printTo(stderr, QStringLiteral("orvindel-render: %1\nTry 'orvindel-render --help' for more.\n")
                        .arg(message)
                        .toLocal8Bit());
    return exitUsage;
}

// A whole number in [low, high], or nothing.
bool parseNumber(const QString &text, int low, int high, int *value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < low || number > high)
        return false;
    *value = number;
    return true;
}

const QCommandLineOption pngCompressionOption(
    QStringLiteral("png-compression"),
    QStringLiteral("fast, default or best: how hard to compress the PNG. The picture is the "
                   "same; fast writes larger files quickest, best the smallest files slowest."),
    QStringLiteral("LEVEL"), QStringLiteral("default"));

// The level named by --png-compression; on a wrong name returns its message.
QString parsePngCompression(const QCommandLineParser &parser, PngCompression *compression)
{
    const QString name = parser.value(pngCompressionOption);
    if (name == QLatin1String("fast"))
        *compression = PngCompression::Fast;
    else if (name == QLatin1String("default"))
        *compression = PngCompression::Default;
    else if (name == QLatin1String("best"))
        *compression = PngCompression::Best;
    else
        return QStringLiteral("--png-compression takes fast, default or best, not '%1'").arg(name);
    return QString();
}

// The options of a gallery and those that shape the pictures of any batch.
void addBatchOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {QStringLiteral("gallery"),
         QStringLiteral("Make a web page of the files' minimaps and facts in OUTDIR: index.html, "
                        "catalogue.json and the pictures (at --scale, default 2). Folders are "
                        "searched for .map and .sav files. Run again, it draws only the files "
                        "that changed."),
         QStringLiteral("OUTDIR")},
        {QStringLiteral("skip-existing"),
         QStringLiteral("Write no PNG whose file is already newer than its game file.")},
        {QStringLiteral("no-figures"),
         QStringLiteral("Draw the terrain without the figures of saved games.")},
        {QStringLiteral("size"),
         QStringLiteral("Fit each picture in PX x PX pixels, by whole steps where it fits, "
                        "instead of --scale."),
         QStringLiteral("PX")},
    });
}

QString readBatchOptions(const QCommandLineParser &parser, RunOptions *options)
{
    options->skipExisting = parser.isSet(QStringLiteral("skip-existing"));
    options->figures = !parser.isSet(QStringLiteral("no-figures"));
    if (parser.isSet(QStringLiteral("size"))) {
        if (parser.isSet(QStringLiteral("scale")))
            return QStringLiteral("--size and --scale cannot be given together");
        if (!parseNumber(parser.value(QStringLiteral("size")), 1, largestSize, &options->size))
            return QStringLiteral("--size takes a whole number from 1 to %1, not '%2'")
                .arg(largestSize)
                .arg(parser.value(QStringLiteral("size")));
    }
    if (!parser.isSet(QStringLiteral("gallery")))
        return QString();
    options->gallery = parser.value(QStringLiteral("gallery"));
    if (options->gallery.isEmpty())
        return QStringLiteral("--gallery needs a folder");
    if (parser.isSet(QStringLiteral("output")) || parser.isSet(QStringLiteral("info")))
        return QStringLiteral("--gallery writes its own pictures and catalogue: it takes "
                              "neither -o nor --info");
    if (!parser.isSet(QStringLiteral("scale")))
        options->scale = galleryScale;
    return QString();
}

// What the files say about themselves: the code page of their texts, and the
// human form of --info.
const QCommandLineOption describeOption(
    QStringLiteral("describe"),
    QStringLiteral("Print what each file says about itself for a person: one short block per "
                   "file. No image is written unless -o is given."));
const QCommandLineOption textEncodingOption(
    QStringLiteral("text-encoding"),
    QStringLiteral(
        "The code page of the files' texts for --info, --describe and --gallery (default "
        "windows-1252; for example windows-1250, windows-1251, koi8-r)."),
    QStringLiteral("NAME"), QString::fromLatin1(defaultTextEncoding));

QString readFactsOptions(const QCommandLineParser &parser, RunOptions *options)
{
    options->describe = parser.isSet(describeOption);
    if (options->describe && parser.isSet(QStringLiteral("info")))
        return QStringLiteral("--info and --describe cannot be given together");
    if (options->describe && parser.isSet(QStringLiteral("gallery")))
        return QStringLiteral("--gallery writes its own catalogue: it takes no --describe");
    const QString encoding = parser.value(textEncodingOption);
    if (!isKnownTextEncoding(encoding.toLatin1()))
        return QStringLiteral("--text-encoding: unknown text encoding '%1'").arg(encoding);
    options->textEncoding = encoding.toLatin1();
    return QString();
}

const QCommandLineOption timelapseOption(
    QStringLiteral("timelapse"),
    QStringLiteral("Make one animation, OUT (.gif: animated GIF, .png: animated PNG), of the saved "
                   "games of one city among the FILEs and folders, in the order of their game "
                   "dates; other files are left out with their reasons. --scale defaults to 2."),
    QStringLiteral("OUT"));
const QCommandLineOption delayOption(
    QStringLiteral("delay"),
    QStringLiteral("With --timelapse: milliseconds per frame, 10 to 30000 (default 500); the last "
                   "frame shows twice as long."),
    QStringLiteral("MS"), QStringLiteral("500"));
const QCommandLineOption verboseOption(
    {QStringLiteral("v"), QStringLiteral("verbose")},
    QStringLiteral("With --timelapse: list every frame, and every save left out for showing "
                   "the same picture as the one before."));

// Fills in the timelapse from the command line; on a usage error returns its
// message.
QString parseTimelapseOptions(const QCommandLineParser &parser, RunOptions *options)
{
    if (!parser.isSet(timelapseOption)) {
        if (parser.isSet(delayOption) || parser.isSet(verboseOption))
            return QStringLiteral("--delay and -v go with --timelapse");
        return QString();
    }
    TimelapseRequest &request = options->timelapseRequest;
    request.output = parser.value(timelapseOption);
    if (!isTimelapseOutput(request.output))
        return QStringLiteral("--timelapse writes a .gif or a .png file, not '%1'")
            .arg(request.output);
    for (const char *other :
         {"output", "info", "describe", "gallery", "size", "no-figures", "skip-existing"})
        if (parser.isSet(QLatin1String(other)))
            return QStringLiteral("--timelapse writes one animation and takes none of -o, --info, "
                                  "--describe, --gallery, --size, --no-figures and "
                                  "--skip-existing");
    if (!parseNumber(parser.value(delayOption), 10, 30000, &request.delayMs))
        return QStringLiteral("--delay takes a whole number of milliseconds from 10 to 30000, "
                              "not '%1'")
            .arg(parser.value(delayOption));
    for (const QString &input : std::as_const(options->inputs))
        request.inputs.append(QFile::encodeName(input));
    request.scale = parser.isSet(QStringLiteral("scale")) ? options->scale : 2;
    request.verbose = parser.isSet(verboseOption);
    request.compression = options->compression;
    request.textEncoding = options->textEncoding;
    options->timelapse = true;
    return QString();
}

// Fills the options from the command line; on a usage error returns its message.
QString parseOptions(QCommandLineParser &parser, const QStringList &arguments, RunOptions *options)
{
    parser.setApplicationDescription(QStringLiteral(
        "Draws the minimap of each Caesar 3 scenario (.map) or saved game (.sav) as an 8-bit "
        "palette PNG.\nWithout -o each image goes next to its file, the file's last suffix "
        "replaced by .png."));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("For one FILE: the PNG to write (or an existing folder to put it in). "
                       "For several: an existing folder, each "
                       "image named after its file with the suffix replaced by .png."),
        QStringLiteral("PATH"));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("Draw every pixel as K x K pixels, 1 to 16 (default 1); the PNG stays "
                       "8-bit palette."),
        QStringLiteral("K"), QStringLiteral("1"));
    const QCommandLineOption infoOption(
        QStringLiteral("info"),
        QStringLiteral("Print one JSON object per file on standard output: file, kind, mapSize, "
                       "climate, colours, the scenario's facts and, for saved games, "
                       "figuresDrawn and the city's. No image is written unless -o is given."));
    const QCommandLineOption jobsOption(
        {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Files rendered at once (default: the number of cores)."),
        QStringLiteral("N"));
    const QCommandLineOption quietOption(
        {QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("No progress count; failures are still reported."));
    parser.addOptions({outputOption, scaleOption, infoOption, describeOption, textEncodingOption,
                       jobsOption, quietOption, pngCompressionOption, timelapseOption, delayOption,
                       verboseOption});
    addBatchOptions(parser);
    parser.addHelpOption();
    // Only the long form: -v is --timelapse's --verbose.
    parser.addOption(QCommandLineOption(QStringLiteral("version"),
                                        QStringLiteral("Displays version information.")));
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Caesar 3 scenario or saved game."),
                                 QStringLiteral("FILE..."));

    if (!parser.parse(arguments))
        return parser.errorText();
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version")))
        return QString();

    options->inputs = parser.positionalArguments();
    if (options->inputs.isEmpty())
        return QStringLiteral("no game file given");
    if (!parseNumber(parser.value(scaleOption), 1, largestScale, &options->scale))
        return QStringLiteral("--scale takes a whole number from 1 to %1, not '%2'")
            .arg(largestScale)
            .arg(parser.value(scaleOption));
    options->jobs = QThread::idealThreadCount();
    if (parser.isSet(jobsOption) &&
        !parseNumber(parser.value(jobsOption), 1, std::numeric_limits<int>::max(), &options->jobs))
        return QStringLiteral("--jobs takes a whole number of at least 1, not '%1'")
            .arg(parser.value(jobsOption));
    const QString compressionError = parsePngCompression(parser, &options->compression);
    if (!compressionError.isEmpty())
        return compressionError;
    options->info = parser.isSet(infoOption);
    options->quiet = parser.isSet(quietOption);
    const QString factsError = readFactsOptions(parser, options);
    if (!factsError.isEmpty())
        return factsError;
    const QString batchError = readBatchOptions(parser, options);
    if (!batchError.isEmpty())
        return batchError;
    if (parser.isSet(outputOption)) {
        options->output = parser.value(outputOption);
        if (options->output.isEmpty())
            return QStringLiteral("-o needs a path");
        if (options->inputs.size() > 1 && !QFileInfo(options->output).isDir())
            return QStringLiteral("with several files, -o must name an existing folder: %1")
                .arg(options->output);
    }
    return parseTimelapseOptions(parser, options);
}

// Renders every input on a pool of threads and reports in input order as the
// results come in: JSON lines on standard output, failures on standard error.
int run(const RunOptions &options)
{
    const int count = int(options.inputs.size());
    // With --info or --describe alone nothing is written; otherwise every input
    // gets a PNG.
    const bool writeImages = !(options.info || options.describe) || !options.output.isEmpty();
    QVector<PlannedOutput> plan(count);
    if (writeImages)
        plan = planOutputs(options.inputs, options.output, count > 1);

    std::vector<RenderResult> results(static_cast<size_t>(count));
    std::vector<bool> done(static_cast<size_t>(count), false);
    int finished = 0;
    std::mutex mutex;
    std::condition_variable changed;

    QThreadPool pool;
    pool.setMaxThreadCount(std::min(options.jobs, count));
    for (int i = 0; i < count; ++i) {
        if (!plan[i].conflict.isEmpty()) {
            results[size_t(i)].reason = plan[i].conflict;
            done[size_t(i)] = true;
            ++finished;
            continue;
        }
        RenderRequest request;
        request.input = options.inputs[i];
        request.output = plan[i].path;
        request.scale = options.scale;
        request.size = options.size;
        request.figures = options.figures;
        request.info = options.info;
        request.describe = options.describe;
        request.textEncoding = options.textEncoding;
        request.compression = options.compression;
        if (options.skipExisting && !request.output.isEmpty() &&
            isNewerThan(request.output, request.input)) {
            request.output.clear();
            if (!request.info && !request.describe) {
                results[size_t(i)].ok = true;
                done[size_t(i)] = true;
                ++finished;
                continue;
            }
        }
        pool.start([request, i, &results, &done, &finished, &mutex, &changed] {
            RenderResult result = renderFile(request);
            const std::lock_guard<std::mutex> lock(mutex);
            results[size_t(i)] = std::move(result);
            done[size_t(i)] = true;
            ++finished;
            changed.notify_one();
        });
    }

    const bool progress = count > 1 && !options.quiet && isatty(STDERR_FILENO);
    const QByteArray clearLine = "\r\x1b[K";
    bool anyFailed = false;
    int described = 0; // blocks of --describe printed, each after a blank line but the first
    int next = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        for (; next < count && done[size_t(next)]; ++next) {
            const RenderResult &result = results[size_t(next)];
            if (result.ok) {
                if (!result.factsWarning.isEmpty())
                    printTo(stderr, (progress ? clearLine : QByteArray()) +
                                        QStringLiteral("orvindel-render: %1: facts: %2\n")
                                            .arg(options.inputs[next], result.factsWarning)
                                            .toLocal8Bit());
                if (!result.info.isEmpty())
                    printTo(stdout, result.info + '\n');
                if (!result.description.isEmpty())
                    printTo(stdout, (described++ > 0 ? QByteArray("\n") : QByteArray()) +
                                        result.description);
            } else {
                anyFailed = true;
                printTo(stderr, (progress ? clearLine : QByteArray()) +
                                    QStringLiteral("orvindel-render: %1: %2\n")
                                        .arg(options.inputs[next], result.reason)
                                        .toLocal8Bit());
            }
        }
        if (progress)
            printTo(stderr, clearLine + QStringLiteral("orvindel-render: %1 of %2 files done")
                                            .arg(finished)
                                            .arg(count)
                                            .toLocal8Bit());
        if (next == count)
            break;
        changed.wait(lock);
    }
    lock.unlock();
    if (progress)
        printTo(stderr, "\n");
    pool.waitForDone();
    return anyFailed ? exitSomeFailed : exitAllRendered;
}

// Builds the gallery and reports like a batch: one line per failed file.
int runGallery(const RunOptions &options)
{
    GalleryOptions gallery;
    gallery.folder = options.gallery;
    for (const QString &input : options.inputs)
        gallery.inputs.append(QFile::encodeName(input));
    gallery.scale = options.scale;
    gallery.size = options.size;
    gallery.figures = options.figures;
    gallery.jobs = options.jobs;
    gallery.compression = options.compression;
    gallery.textEncoding = options.textEncoding;
    const GalleryResult result = buildGallery(gallery);
    for (const GalleryFailure &failure : result.failures)
        printTo(stderr, QStringLiteral("orvindel-render: %1: %2\n")
                            .arg(failure.file, failure.reason)
                            .toLocal8Bit());
    if (!result.error.isEmpty()) {
        printTo(stderr, QStringLiteral("orvindel-render: %1\n").arg(result.error).toLocal8Bit());
        return exitSomeFailed;
    }
    if (!options.quiet)
        printTo(stderr, QStringLiteral("orvindel-render: %1: %2 files, %3 drawn, %4 unchanged, "
                                       "%5 failed\n")
                            .arg(QDir(options.gallery).filePath(QStringLiteral("index.html")))
                            .arg(result.files)
                            .arg(result.drawn)
                            .arg(result.kept)
                            .arg(result.failures.size())
                            .toLocal8Bit());
    return result.failures.isEmpty() ? exitAllRendered : exitSomeFailed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvindel-render"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVINDEL_VERSION));

    QCommandLineParser parser;
    RunOptions options;
    const QString error = parseOptions(parser, QCoreApplication::arguments(), &options);
    if (!error.isEmpty())
        return usageError(error);
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(exitAllRendered);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (options.timelapse)
        return runTimelapse(options.timelapseRequest);
    return options.gallery.isEmpty() ? run(options) : runGallery(options);
}
