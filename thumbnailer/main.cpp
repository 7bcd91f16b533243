// orvindel-thumbnailer: the minimap of a Caesar 3 game file as a file manager's
// thumbnail. Desktops run it through share/thumbnailers/orvindel.thumbnailer as
//   orvindel-thumbnailer SIZE INPUT OUTPUT
// and show OUTPUT, a PNG that fits in SIZE x SIZE, transparent outside the
// diamond. A file that yields no minimap gets no thumbnail and a failure exit, so
// the desktop falls back to the type's icon.
//
// The file manager runs it on whatever arrives, so it opens its input and its
// output first and then confines itself (see confineToOpenFiles) before it
// reads a byte: whatever a hostile file might make of the reading, it can open
// no other file, reach no network and start no process.

#include "files/argumentnumber.h"
#include "files/heldgamefile.h"
#include "files/inputfile.h"
#include "files/pathtext.h"
#include "files/pngfile.h"
#include "files/systemreason.h"
#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"
#include "render/indexedimage.h"
#include "thumbnailer/confinement.h"
#include "thumbnailer/thumbnailimage.h"
#include "words/factwords.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int exitWritten = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

constexpr int defaultTimeLimit = 5;     // seconds; a real file takes milliseconds
constexpr qint64 scenarioSize = 211692; // every Caesar 3 scenario has exactly this size

void printError(const QString &message)
{
    const QByteArray text = ("orvindel-thumbnailer: " + message + '\n').toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

// The descriptors the thumbnailer works on, opened before it confines itself.
struct Files
{
    int input = -1;
    qint64 inputSize = -1; // a regular input's size; -1 for a pipe or a device
    int output = -1;
    bool regularOutput = false; // written from its start and cut to the PNG's length
};

// A .map claims every file of that name on the desktop, so a file read as a
// scenario of the game's own must also have a scenario's size; otherwise a
// text file or another game's map whose bytes 4 to 7 happen to be zero would get
// a picture of noise. A newer scenario starts with its own signature instead.
// The minimap, or null with the reason.
std::unique_ptr<IndexedImage> readMinimap(const Files &files, QString *why)
{
    ByteSource *bytes = adoptGameFile(files.input, why);
    if (!bytes)
        return nullptr;
    HeldGameFile reader(bytes);
    MinimapResult result = createMinimap(reader);
    std::unique_ptr<IndexedImage> image = std::move(result.image);
    if (!image) {
        *why = result.failureReason.empty() ? QStringLiteral("not a readable Caesar 3 game file")
                                            : QString::fromStdString(result.failureReason);
        return nullptr;
    }
    if (!result.map.savedGame && !result.map.newerFormat && files.inputSize >= 0 &&
        files.inputSize != scenarioSize) {
        *why = "not a Caesar 3 scenario: it has " + QString::number(files.inputSize) +
               " bytes, a scenario " + QString::number(scenarioSize);
        return nullptr;
    }
    if (image->isNull()) {
        *why = "the map has no tiles (map size " + QString::number(result.map.mapSize) + ')';
        return nullptr;
    }
    return image;
}

// Writes the PNG into OUTPUT itself rather than replacing it. A thumbnail
// service creates OUTPUT, keeps it open, runs the thumbnailer and reads the
// PNG back through its own open file: a new file renamed over the name would
// leave it reading the empty original. So a regular OUTPUT is written from its
// start and cut to the PNG's length; a FIFO or a device is written into.
bool writeThumbnail(const QByteArray &png, const Files &files, QString *why)
{
    if (files.regularOutput && ::ftruncate(files.output, 0) != 0) {
        *why = systemReason(errno);
        return false;
    }
    const char *next = png.constData();
    qint64 left = png.size();
    while (left > 0) {
        const ssize_t written = ::write(files.output, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            *why = systemReason(written < 0 ? errno : EIO);
            return false;
        }
        next += written;
        left -= written;
    }
    return true;
}

// Reads, draws and writes; the reason when something failed, else empty.
QString makeThumbnail(const Files &files, const QByteArray &output, int size)
{
    QString why;
    const std::unique_ptr<IndexedImage> minimap = readMinimap(files, &why);
    if (!minimap)
        return why;
    const RgbaImage thumbnail = thumbnailImage(*minimap, size);
    if (thumbnail.isNull())
        return QStringLiteral("not enough memory for the thumbnail");
    QByteArray png;
    if (!encodeRgbaPng(thumbnail, &png, &why))
        return "the PNG writer failed: " + why;
    if (!writeThumbnail(png, files, &why))
        return "cannot write " + displayPath(output) + ": " + why;
    return QString();
}

// On any failure a regular OUTPUT is left empty: it may be the caller's file,
// so it is never removed, and it holds no half of a picture.
void emptyOutput(const Files &files)
{
    if (files.regularOutput)
        (void)::ftruncate(files.output, 0);
}

// The time limit: once it passes, SIGALRM empties a regular output, says why
// and ends the program at once, whatever call the work is blocked in. The
// handler does only what a signal handler may: it truncates, writes the words
// made before the limit was set, and exits. A thread that slept until the
// limit instead cost a thumbnail some 6%: the program's end waits for every
// thread to be woken and to end.
struct LimitReached
{
    int output = -1;
    bool regularOutput = false;
    QByteArray text; // the line to print, whole, made before the limit is set
};
LimitReached limitReached;

extern "C" void onTimeLimit(int)
{
    if (limitReached.regularOutput)
        (void)::ftruncate(limitReached.output, 0);
    const char *next = limitReached.text.constData();
    size_t left = size_t(limitReached.text.size());
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, next, left);
        if (written <= 0)
            break;
        next += written;
        left -= size_t(written);
    }
    ::_exit(exitFailed);
}

// Sets the time limit over the work that follows; false when the signal
// cannot be had.
bool startTimeLimit(const Files &files, const QString &reason, int seconds)
{
    limitReached.output = files.output;
    limitReached.regularOutput = files.regularOutput;
    limitReached.text = ("orvindel-thumbnailer: " + reason + '\n').toLocal8Bit();
    struct sigaction action = {};
    action.sa_handler = onTimeLimit;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGALRM, &action, nullptr) != 0)
        return false;
    ::alarm(unsigned(seconds));
    return true;
}

// The work is done within the limit: from here on the limit ends nothing.
void stopTimeLimit()
{
    ::alarm(0);
}

QString sizeUsage(const QString &size)
{
    return "SIZE must be a whole number from 1 to " + QString::number(largestFittedSide) +
           ", not '" + displayPath(argumentBytes(size)) + '\'';
}

// What is wrong with the command line, or nothing; then the size and the time
// limit are set. Help and version leave at once.
QString usageError(QCommandLineParser &parser, const QStringList &all,
                   const QCommandLineOption &timeLimitOption, int *size, int *timeLimit)
{
    if (!parser.parse(all)) {
        // A negative SIZE looks like an option to the parser.
        static const QRegularExpression negative(QStringLiteral("^-[0-9]+$"));
        const QStringList negatives = all.mid(1).filter(negative);
        return negatives.isEmpty() ? parser.errorText() : sizeUsage(negatives.first());
    }
    // Help, all of it with Qt's own options, and the version leave here.
    parser.process(all);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 3)
        return QStringLiteral("expected SIZE INPUT OUTPUT");
    if (!parseNumber(arguments[0], 1, largestFittedSide, size))
        return sizeUsage(arguments[0]);
    if (!parseNumber(parser.value(timeLimitOption), 1, 3600, timeLimit))
        return QStringLiteral("--time-limit must be a whole number of seconds from 1 to 3600");
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    // A write past the file-size limit, or into a FIFO whose reader left,
    // fails with the system's reason instead of killing the thumbnailer.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // The thumbnail's large buffers (the file's bytes, the images, the
    // scanlines, the PNG, the compressor) come from the heap instead of each
    // being mapped for itself, so that each reuses the pages of those let go
    // before it instead of faulting fresh ones in: a sixth fewer page faults,
    // some 5% of a thumbnail's time. The heap keeps what is let go until the
    // end, which comes within milliseconds.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvindel-thumbnailer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVINDEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the minimap of a Caesar 3 scenario (.map, or .mapx of the open "
                       "engines' newer format) or saved game (.sav, .svx) as a PNG thumbnail "
                       "that fits in SIZE x SIZE pixels, transparent outside the map."));
    const QCommandLineOption timeLimitOption(QStringLiteral("time-limit"),
                                             "Give up on a file after this many seconds (default " +
                                                 QString::number(defaultTimeLimit) + ").",
                                             QStringLiteral("SECONDS"),
                                             QString::number(defaultTimeLimit));
    parser.addOption(timeLimitOption);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("SIZE"), "Largest width and height, 1 to " +
                                                             QString::number(largestFittedSide) +
                                                             '.');
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("The game file."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"), QStringLiteral("The PNG to write."));

    // The arguments' exact bytes, not QCoreApplication::arguments(), which
    // replaces whatever is not valid UTF-8.
    QStringList all;
    for (int i = 0; i < argc; ++i)
        all.append(argumentText(argv[i]));
    int size = 0;
    int timeLimit = 0;
    const QString usage = usageError(parser, all, timeLimitOption, &size, &timeLimit);
    if (!usage.isEmpty()) {
        printError(usage + "\nTry 'orvindel-thumbnailer --help' for more.");
        return exitUsage;
    }
    const QByteArray input = argumentBytes(parser.positionalArguments()[1]);
    const QByteArray output = argumentBytes(parser.positionalArguments()[2]);
    const QString inputName = displayPath(input);

    // The input is opened without waiting for a FIFO's writer, so a FIFO that
    // has none reads as empty; one whose writer never writes meets the time
    // limit.
    Files files;
    files.input = ::open(input.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    struct stat info;
    if (files.input < 0 || ::fstat(files.input, &info) != 0) {
        printError(inputName + ": " + systemReason(errno));
        return exitFailed;
    }
    ::fcntl(files.input, F_SETFL, ::fcntl(files.input, F_GETFL) & ~O_NONBLOCK);
    if (S_ISREG(info.st_mode))
        files.inputSize = qint64(info.st_size);
    // OUTPUT is created now when it is missing, since nothing is opened after
    // the confinement. A FIFO without a reader fails at once (ENXIO).
    files.output =
        ::open(output.constData(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
    if (files.output < 0 || ::fstat(files.output, &info) != 0) {
        printError(inputName + ": cannot write " + displayPath(output) + ": " +
                   systemReason(errno));
        return exitFailed;
    }
    ::fcntl(files.output, F_SETFL, ::fcntl(files.output, F_GETFL) & ~O_NONBLOCK);
    files.regularOutput = S_ISREG(info.st_mode);

    QString why;
    if (!confineToOpenFiles(&why)) {
        emptyOutput(files);
        printError(inputName + ": cannot confine the thumbnailer: " + why);
        return exitFailed;
    }

    // A file that never ends (a pipe nobody writes, a stalled network mount)
    // or an OUTPUT that is never read cannot hold the desktop's thumbnail
    // service: past the time limit the program leaves at once, without
    // waiting for the blocked call. The work runs here, on the main thread:
    // handing it to a thread of its own and waiting for it cost a file's
    // thumbnail a tenth of its time.
    if (!startTimeLimit(files,
                        inputName + ": gave up after " +
                            QString::fromStdString(countText(timeLimit, nouns::second)),
                        timeLimit)) {
        emptyOutput(files);
        printError(inputName + ": cannot set the time limit: " + systemReason(errno));
        return exitFailed;
    }
    const QString failure = makeThumbnail(files, output, size);
    stopTimeLimit();
    if (!failure.isEmpty()) {
        emptyOutput(files);
        printError(inputName + ": " + failure);
        return exitFailed;
    }
    // A network file system may report a failed write only when it is closed.
    if (::close(files.output) != 0) {
        printError(inputName + ": cannot write " + displayPath(output) + ": " +
                   systemReason(errno));
        return exitFailed;
    }
    return exitWritten;
}
