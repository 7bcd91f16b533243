// orvindel-thumbnailer: the minimap of a Caesar 3 game file as a file manager's
// thumbnail. Desktops run it through share/thumbnailers/orvindel.thumbnailer as
//   orvindel-thumbnailer SIZE INPUT OUTPUT
// and show OUTPUT, a PNG that fits in SIZE x SIZE, transparent outside the
// diamond. A file that yields no minimap gets no thumbnail and a failure exit, so
// the desktop falls back to the type's icon.

#include "cli/thumbnailer/thumbnailimage.h"
#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"
#include "render/indexedimage.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int exitWritten = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

constexpr int largestSize = 4096;       // the largest thumbnail flavour is 1024
constexpr int defaultTimeLimit = 5;     // seconds; a real file takes milliseconds
constexpr qint64 scenarioSize = 211692; // every Caesar 3 scenario has exactly this size

struct Minimap
{
    std::unique_ptr<IndexedImage> image;
    QString reason; // why there is no image
};

void printError(const QString &message)
{
    const QByteArray text = QStringLiteral("orvindel-thumbnailer: %1\n").arg(message).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

// A .map claims every file of that name on the desktop, so a file read as a
// scenario must also have a scenario's size; otherwise a text file or another
// game's map whose bytes 4 to 7 happen to be zero would get a picture of noise.
Minimap readMinimap(const QString &path)
{
    Minimap minimap;
    GameFileReader reader(path);
    MinimapResult result = createMinimap(reader);
    minimap.image = std::move(result.image);
    if (!minimap.image) {
        minimap.reason = result.failureReason;
        if (minimap.reason.isEmpty())
            minimap.reason = QStringLiteral("not a readable Caesar 3 game file");
        return minimap;
    }
    const QFileInfo file(path);
    if (!result.map.savedGame && file.isFile() && file.size() != scenarioSize) {
        minimap.image.reset();
        minimap.reason = QStringLiteral("not a Caesar 3 scenario: it has %1 bytes, a scenario %2")
                             .arg(file.size())
                             .arg(scenarioSize);
    } else if (minimap.image->isNull()) {
        minimap.image.reset();
        minimap.reason =
            QStringLiteral("the map has no tiles (map size %1)").arg(result.map.mapSize);
    }
    return minimap;
}

// Writes the thumbnail into the file at path itself rather than replacing it.
// A thumbnail service creates OUTPUT, keeps it open, runs the thumbnailer and
// reads the PNG back through its own open file: a new file renamed over the
// name would leave it reading the empty original. The PNG is encoded in memory
// first, so only a failing disk can stop the write half-way, and then the file
// is removed rather than left half-written.
bool writeInPlace(const QImage &image, const QString &path, QString *why)
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    if (!image.save(&png, "png")) {
        *why = QStringLiteral("the PNG writer failed");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = file.errorString();
        return false;
    }
    const bool written = file.write(png.data()) == png.data().size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        file.remove();
        return false;
    }
    return true;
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvindel-thumbnailer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVINDEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the minimap of a Caesar 3 scenario or saved game as a PNG "
                       "thumbnail that fits in SIZE x SIZE pixels, transparent outside the map."));
    const QCommandLineOption timeLimitOption(
        QStringLiteral("time-limit"),
        QStringLiteral("Give up on a file after this many seconds (default %1).")
            .arg(defaultTimeLimit),
        QStringLiteral("SECONDS"), QString::number(defaultTimeLimit));
    parser.addOption(timeLimitOption);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("SIZE"),
        QStringLiteral("Largest width and height, 1 to %1.").arg(largestSize));
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("The game file."));
    parser.addPositionalArgument(QStringLiteral("OUTPUT"), QStringLiteral("The PNG to write."));
    parser.process(application);

    const QStringList arguments = parser.positionalArguments();
    int size = 0;
    int timeLimit = 0;
    QString usage;
    if (arguments.size() != 3)
        usage = QStringLiteral("expected SIZE INPUT OUTPUT");
    else if (!parseNumber(arguments[0], 1, largestSize, &size))
        usage = QStringLiteral("SIZE must be a whole number from 1 to %1, not '%2'")
                    .arg(largestSize)
                    .arg(arguments[0]);
    else if (!parseNumber(parser.value(timeLimitOption), 1, 3600, &timeLimit))
        usage = QStringLiteral("--time-limit must be a whole number of seconds from 1 to 3600");
    if (!usage.isEmpty()) {
        printError(usage + QStringLiteral("\nTry 'orvindel-thumbnailer --help' for more."));
        return exitUsage;
    }
    const QString input = arguments[1];
    const QString output = arguments[2];

    // The file is read on a thread of its own so that a file that never ends (a
    // pipe nobody writes, a stalled network mount) cannot hold the desktop's
    // thumbnail service: past the time limit the program leaves at once, with
    // nothing written, and without waiting for the blocked read.
    Minimap minimap;
    std::unique_ptr<QThread> reading(
        QThread::create([&minimap, &input] { minimap = readMinimap(input); }));
    reading->start();
    if (!reading->wait(QDeadlineTimer(qint64(timeLimit) * 1000))) {
        printError(QStringLiteral("%1: gave up after %2 seconds").arg(input).arg(timeLimit));
        std::_Exit(exitFailed);
    }

    if (!minimap.image) {
        printError(QStringLiteral("%1: %2").arg(input, minimap.reason));
        return exitFailed;
    }
    const QImage thumbnail = thumbnailImage(*minimap.image, size);
    QString why;
    if (thumbnail.isNull())
        why = QStringLiteral("not enough memory for the thumbnail");
    else if (!writeInPlace(thumbnail, output, &why))
        why = QStringLiteral("cannot write %1: %2").arg(output, why);
    if (!why.isEmpty()) {
        printError(QStringLiteral("%1: %2").arg(input, why));
        return exitFailed;
    }
    return exitWritten;
}
