// orvindel-render: draws the minimaps of Caesar 3 game files into PNG files from
// the command line, with the same job and the same PNG writer as the desktop
// program, several files at once.

#include "cli/batch.h"
#include "cli/gallery/gallery.h"
#include "cli/renderfile.h"
#include "cli/timelapse/timelapse.h"
#include "files/argumentnumber.h"
#include "files/pathtext.h"
#include "gamefile/factsreader.h"
#include "qt/textdecoding.h"
#include "words/factwords.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int exitUsage = 2;

constexpr int largestScale = 16;
constexpr int galleryScale = 2;

// The batch's options (inputs and -o as the exact bytes of the command line)
// and those of the gallery and the timelapse.
struct RunOptions : BatchOptions
{
    QString gallery;        // OUTDIR of --gallery; empty for a plain batch
    bool withFiles = false; // --with-files: the gallery links copies of the game files
    bool timelapse = false;
    TimelapseRequest timelapseRequest;
};

void printTo(FILE *stream, const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
    std::fflush(stream);
}

// The message quotes the command line, where a file's name may look like an
// option: it is shown with the line's exact bytes escaped, as names are.
int usageError(const QString &message)
{
    printTo(stderr, QStringLiteral("orvindel-render: %1\nTry 'orvindel-render --help' for more.\n")
                        .arg(displayPath(argumentBytes(message)))
                        .toUtf8());
    return exitUsage;
}

const QCommandLineOption pngCompressionOption(
    QStringLiteral("png-compression"),
    QStringLiteral("default or best: how hard to compress the PNG. The picture is the same; "
                   "default writes files quickest, best files about 16% smaller at many times "
                   "the time. fast is the same as default."),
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
         QStringLiteral(
             "Make a web page of the files' minimaps and facts in OUTDIR: index.html, "
             "catalogue.json and the pictures (at --scale, default 2). Folders are "
             "searched for .map, .sav, .mapx and .svx files. Run again, it draws only the files "
             "that changed."),
         QStringLiteral("OUTDIR")},
        {QStringLiteral("with-files"),
         QStringLiteral("With --gallery: copy each game file into OUTDIR/files/ and link it "
                        "for download.")},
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
        if (!parseNumber(parser.value(QStringLiteral("size")), 1, largestFittedSide,
                         &options->size))
            return QStringLiteral("--size takes a whole number from 1 to %1, not '%2'")
                .arg(QString::number(largestFittedSide), parser.value(QStringLiteral("size")));
    }
    options->withFiles = parser.isSet(QStringLiteral("with-files"));
    if (!parser.isSet(QStringLiteral("gallery")))
        return options->withFiles ? QStringLiteral("--with-files goes with --gallery") : QString();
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
    QStringLiteral("The code page of the files' texts for --info, --describe and --gallery "
                   "(default %1; for example windows-1250, windows-1251, koi8-r).")
        .arg(QLatin1String(defaultTextEncoding)),
    QStringLiteral("NAME"), QString::fromLatin1(defaultTextEncoding));

QString readFactsOptions(const QCommandLineParser &parser, RunOptions *options)
{
    options->describe = parser.isSet(describeOption);
    if (options->describe && parser.isSet(QStringLiteral("info")))
        return QStringLiteral("--info and --describe cannot be given together");
    if (options->describe && parser.isSet(QStringLiteral("gallery")))
        return QStringLiteral("--gallery writes its own catalogue: it takes no --describe");
    // Only a code page given is looked up: the default is one that every
    // build knows, and the look-up loads the converters' tables, some 4% of a
    // one-file run, which a run that decodes no text never needs.
    const QString encoding = parser.value(textEncodingOption);
    if (parser.isSet(textEncodingOption) && !isKnownTextEncoding(encoding.toStdString()))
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

const QCommandLineOption captionOption(
    QStringLiteral("caption"),
    QStringLiteral("With --timelapse: 'date' writes each frame's month and year in its top-left "
                   "corner, beside the map, in white (default: none, every frame exactly its "
                   "save's minimap)."),
    QStringLiteral("WHAT"));
const QCommandLineOption cityOption(
    QStringLiteral("city"),
    QStringLiteral("With --timelapse: the city to show, by the scenario name its saves hold "
                   "(default: the city with the most saves)."),
    QStringLiteral("NAME"));

// Fills in the timelapse from the command line; on a usage error returns its
// message.
QString parseTimelapseOptions(const QCommandLineParser &parser, RunOptions *options)
{
    if (!parser.isSet(timelapseOption)) {
        if (parser.isSet(delayOption) || parser.isSet(verboseOption) ||
            parser.isSet(captionOption) || parser.isSet(cityOption))
            return QStringLiteral("--delay, -v, --caption and --city go with --timelapse");
        return QString();
    }
    TimelapseRequest &request = options->timelapseRequest;
    request.output = argumentBytes(parser.value(timelapseOption));
    if (!isTimelapseOutput(request.output))
        return QStringLiteral("--timelapse writes a .gif or a .png file, not '%1'")
            .arg(displayPath(request.output));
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
    request.inputs = options->inputs;
    request.jobs = options->jobs;
    request.scale = parser.isSet(QStringLiteral("scale")) ? options->scale : 2;
    request.verbose = parser.isSet(verboseOption);
    request.quiet = options->quiet;
    if (parser.isSet(captionOption)) {
        if (parser.value(captionOption) != QLatin1String("date"))
            return QStringLiteral("--caption takes 'date', not '%1'")
                .arg(parser.value(captionOption));
        request.caption = true;
    }
    if (parser.isSet(cityOption)) {
        request.cityName = parser.value(cityOption);
        if (request.cityName.isEmpty())
            return QStringLiteral("--city needs the name of a city");
    }
    request.compression = options->compression;
    request.textEncoding = options->textEncoding;
    options->timelapse = true;
    return QString();
}

// The game files named on the command line, in order: each a view of argv's
// own bytes, which last as long as the process, instead of a copy. With tens
// of thousands of names the copies were the largest memory of the run. Each
// positional argument is the text of one entry of `arguments` (the text of
// argv's entry at the same place), found in order; any entry of the same text
// has the same bytes, so taking the first of them gives the right bytes even
// where an option's value of the same name came before it.
QList<QByteArray> commandLineInputs(const QStringList &positionals, const QStringList &arguments,
                                    char *const argv[])
{
    QList<QByteArray> inputs;
    inputs.reserve(positionals.size());
    int next = 1; // argv[0] is the program
    for (const QString &positional : positionals) {
        while (next < arguments.size() && arguments[next] != positional)
            ++next;
        if (next < arguments.size()) {
            inputs.append(QByteArray::fromRawData(argv[next], qstrlen(argv[next])));
            ++next;
        } else {
            inputs.append(argumentBytes(positional));
        }
    }
    return inputs;
}

// Fills the options from the command line, whose text `arguments` holds entry
// by entry of argv; on a usage error returns its message.
QString parseOptions(QCommandLineParser &parser, const QStringList &arguments, char *const argv[],
                     RunOptions *options)
{
    parser.setApplicationDescription(QStringLiteral(
        "Draws the minimap of each Caesar 3 scenario (.map) or saved game (.sav), and of the "
        "open engines' newer scenarios (.mapx) and saved games (.svx), as an 8-bit palette "
        "PNG.\nWithout -o each image goes next to its file, the file's last suffix "
        "replaced by .png."));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("For one FILE: the PNG to write, - for standard output, or an existing "
                       "folder to put it in. For several: an existing folder, each image named "
                       "after its file with the suffix replaced by .png."),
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
        QStringLiteral("Files rendered at once, at most %1 (default: the number of cores).")
            .arg(largestJobCount),
        QStringLiteral("N"));
    const QCommandLineOption quietOption(
        {QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("No progress count; failures are still reported."));
    parser.addOptions({outputOption, scaleOption, infoOption, describeOption, textEncodingOption,
                       jobsOption, quietOption, pngCompressionOption, timelapseOption, delayOption,
                       verboseOption, captionOption, cityOption});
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

    options->inputs = commandLineInputs(parser.positionalArguments(), arguments, argv);
    if (options->inputs.isEmpty())
        return QStringLiteral("no game file given");
    if (!parseNumber(parser.value(scaleOption), 1, largestScale, &options->scale))
        return QStringLiteral("--scale takes a whole number from 1 to %1, not '%2'")
            .arg(QString::number(largestScale), parser.value(scaleOption));
    options->jobs = QThread::idealThreadCount();
    if (parser.isSet(jobsOption) &&
        !parseNumber(parser.value(jobsOption), 1, std::numeric_limits<int>::max(), &options->jobs))
        return QStringLiteral("--jobs takes a whole number of at least 1, not '%1'")
            .arg(parser.value(jobsOption));
    options->jobs = qBound(1, options->jobs, largestJobCount);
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
        options->output = argumentBytes(parser.value(outputOption));
        struct stat info;
        if (options->output.isEmpty())
            return QStringLiteral("-o needs a path");
        if (options->output == "-" && options->inputs.size() > 1)
            return QStringLiteral("-o - writes one image to standard output: give one file");
        if (options->output == "-" && (options->info || options->describe))
            return QStringLiteral("%1 and -o - would both write to standard output")
                .arg(options->info ? QStringLiteral("--info") : QStringLiteral("--describe"));
        if (options->inputs.size() > 1 &&
            !(::stat(options->output.constData(), &info) == 0 && S_ISDIR(info.st_mode)))
            return QStringLiteral("with several files, -o must name an existing folder: %1")
                .arg(displayPath(options->output));
    }
    return parseTimelapseOptions(parser, options);
}

// Builds the gallery and reports like a batch: one line per failed file.
int runGallery(const RunOptions &options)
{
    GalleryOptions gallery(options);
    gallery.folder = argumentBytes(options.gallery);
    gallery.inputs = options.inputs;
    gallery.withFiles = options.withFiles;
    gallery.jobs = options.jobs;
    const GalleryResult result = buildGallery(gallery);
    for (const GalleryFailure &failure : result.failures)
        printTo(
            stderr,
            QStringLiteral("orvindel-render: %1: %2\n").arg(failure.file, failure.reason).toUtf8());
    if (!result.error.isEmpty()) {
        printTo(stderr, QStringLiteral("orvindel-render: %1\n").arg(result.error).toUtf8());
        return exitSomeFailed;
    }
    if (!options.quiet) {
        const QString page = displayPath(
            argumentBytes(QDir(options.gallery).filePath(QStringLiteral("index.html"))));
        printTo(stderr, QStringLiteral("orvindel-render: %1: %2, %3 drawn, %4 unchanged, "
                                       "%5 failed\n")
                            .arg(page, QString::fromStdString(countText(result.files, nouns::file)),
                                 QString::number(result.drawn), QString::number(result.kept),
                                 QString::number(result.failures.size()))
                            .toUtf8());
    }
    return result.failures.isEmpty() ? exitAllRendered : exitSomeFailed;
}

// Standard input, output and error closed at the start would be handed out
// again by the next open: a JSON line could then land in an image. Each closed
// one is held by /dev/null opened for reading, so writing to it fails as a
// closed stream should.
void holdClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

// Library warnings never reach the terminal, where a failure is one line; what
// they say goes into the reason of the file being handled.
void keepLibraryMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        printTo(stderr, QStringLiteral("orvindel-render: %1\n").arg(message).toUtf8());
        std::abort();
    }
    if (type != QtDebugMsg && type != QtInfoMsg)
        noteLibraryMessage(message);
}

} // namespace

int main(int argc, char *argv[])
{
    holdClosedStandardStreams();
    // A write past the file-size limit fails that file with "File too large"
    // instead of killing the whole run.
    std::signal(SIGXFSZ, SIG_IGN);
    qInstallMessageHandler(keepLibraryMessages);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvindel-render"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVINDEL_VERSION));

    RunOptions options;
    {
        // The parser and the arguments' text are let go before the run: with
        // tens of thousands of inputs they would be its largest memory, and
        // the options hold all that it needs.
        QCommandLineParser parser;
        // The arguments' exact bytes, not QCoreApplication::arguments(), which
        // replaces whatever is not valid UTF-8.
        QStringList arguments;
        arguments.reserve(argc);
        for (int i = 0; i < argc; ++i)
            arguments.append(argumentText(argv[i]));
        const QString error = parseOptions(parser, arguments, argv, &options);
        if (!error.isEmpty())
            return usageError(error);
        if (parser.isSet(QStringLiteral("help")))
            parser.showHelp(exitAllRendered);
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
    }
    // What the parser and the arguments' text held lies spread over the main
    // heap, and the workers allocate from heaps of their own: it goes back to
    // the system before they start instead of staying resident, unused.
    malloc_trim(0);
    if (options.timelapse)
        return runTimelapse(options.timelapseRequest);
    return options.gallery.isEmpty() ? runBatch(options) : runGallery(options);
}
