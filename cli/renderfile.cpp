#include "cli/renderfile.h"

#include "cli/factsoutput.h"
#include "files/filecommit.h"
#include "files/heldgamefile.h"
#include "files/pathtext.h"
#include "files/pngfile.h"
#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"
#include "render/indexedimage.h"
#include "render/pngencoder.h"
#include "render/scaledimage.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>
#include <new>

#include <sys/stat.h>

QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    const QByteArray string = array.mid(1, array.size() - 2); // without the brackets
    // The writer escapes the controls below U+0020 only; DEL and the C1
    // controls (U+0080 to U+009F, 0xC2 0x80 to 0xC2 0x9F in UTF-8) get escapes
    // too, so that a line printed on a terminal cannot steer it. The text read
    // back is the same.
    QByteArray escaped;
    for (qsizetype i = 0; i < string.size(); ++i) {
        const auto byte = quint8(string[i]);
        const auto next = i + 1 < string.size() ? quint8(string[i + 1]) : 0;
        if (byte == 0x7F) {
            escaped += "\\u007f";
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escaped += "\\u00" + QByteArray::number(next, 16);
            ++i;
        } else {
            escaped += char(byte);
        }
    }
    return escaped;
}

namespace {

thread_local QString libraryMessage;

// The keys in a fixed, readable order (QJsonObject would sort them).
QByteArray infoLine(const QString &file, const MapFacts &facts, int colours,
                    const FileFacts &fileFacts)
{
    QByteArray line = "{\"file\":" + jsonString(file);
    line += ",\"kind\":" +
            jsonString(facts.savedGame ? QStringLiteral("saved game") : QStringLiteral("scenario"));
    // A file in the open engines' newer formats says so, with its versions.
    if (facts.newerFormat) {
        line += ",\"format\":\"newer\"";
        const struct
        {
            const char *key;
            qint32 version;
        } versions[] = {{"fileVersion", facts.fileVersion},
                        {"scenarioVersion", facts.scenarioVersion},
                        {"resourceVersion", facts.resourceVersion}};
        for (const auto &version : versions)
            if (version.version >= 0)
                line +=
                    ",\"" + QByteArray(version.key) + "\":" + QByteArray::number(version.version);
    }
    line += ",\"mapSize\":" + QByteArray::number(facts.mapSize);
    line += ",\"climate\":" + QByteArray::number(facts.climate);
    line += ",\"colours\":" + QByteArray::number(colours);
    if (facts.savedGame)
        line += ",\"figuresDrawn\":" + QByteArray::number(facts.figuresDrawn);
    return line + factsJsonMembers(fileFacts, facts.savedGame) + '}';
}

RenderResult failed(const QString &reason)
{
    RenderResult result;
    result.reason = reason;
    if (!libraryMessage.isEmpty())
        result.reason += QStringLiteral(" (%1)").arg(libraryMessage);
    return result;
}

// The modification time that the pictures of the game file get: its own as it
// was before the reading, so that a change made while it was drawn leaves the
// game file newer than its pictures (see isUpToDate). A time in the last
// second may yet be followed by more writes within the same tick of the file
// system's clock, so the pictures get a moment less and are drawn again next
// time. -1 for an input that is not a regular file: its pictures keep the
// time they are written.
qint64 pictureTime(const QByteArray &input)
{
    struct stat info;
    if (::stat(input.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    const qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000000;
    return now - modified < 1000000000 ? qMax(qint64(0), modified - 1) : modified;
}

// Encodes one picture of the minimap and writes it to the path, to the name
// inside the folder when one is given, or to standard output for "-"; the
// reason when that failed, else empty.
QString writePicture(const IndexedImage &picture, int folder, const QByteArray &path, bool nameFree,
                     qint64 modified, const RenderRequest &request)
{
    QString why;
    QByteArray png;
    if (!encodePng(picture, request.compression, &png, &why))
        return QStringLiteral("cannot encode the PNG: %1").arg(why);
    if (path == "-") {
        if (!writeToStandardOutput(png, &why))
            return QStringLiteral("cannot write to standard output: %1").arg(why);
        return QString();
    }
    // Every file of a run is made durable once, at its end (syncFileSystems).
    // A name that the run's plan saw free is not looked at again: on tmpfs
    // each look at a name not taken waits for the folder's lock while the
    // other workers add their files to it.
    const std::unique_ptr<FileCommit> file =
        folder >= 0
            ? std::make_unique<FileCommit>(folder, path, Durability::SyncLater)
            : std::make_unique<FileCommit>(path, Durability::SyncLater,
                                           nameFree ? TargetName::NotTaken : TargetName::Unknown);
    if (modified >= 0)
        file->setModified(modified);
    file->write(png);
    if (!file->commit(&why))
        return QStringLiteral("cannot write %1: %2").arg(displayPath(path), why);
    return QString();
}

RenderResult outOfMemory(const QString &reason)
{
    RenderResult result = failed(reason);
    result.outOfMemory = true;
    return result;
}

RenderResult render(const RenderRequest &request)
{
    const qint64 modified = pictureTime(request.input);
    HeldGameFile reader(request.input, InputKinds::Any);
    JobOptions options;
    options.drawFigures = request.figures;
    options.readFacts = request.info || request.describe;
    options.textEncoding = request.textEncoding.toStdString();
    const MinimapResult minimap = createMinimap(reader, options);
    const IndexedImage *image = minimap.image.get();
    if (!image) {
        const QString reason = QString::fromStdString(minimap.failureReason);
        return failed(reason.isEmpty() ? QStringLiteral("not a readable Caesar 3 game file")
                                       : reason);
    }
    const MapFacts &facts = minimap.map;
    if (image->isNull() && facts.mapSize > 0)
        return outOfMemory(QStringLiteral("not enough memory for the minimap"));
    if (image->isNull())
        return failed(QStringLiteral("the map has no tiles (map size %1): there is nothing "
                                     "to write")
                          .arg(facts.mapSize));

    if (!request.output.isEmpty()) {
        const IndexedImage picture = request.size > 0 ? fittedImage(*image, request.size)
                                                      : scaledImage(*image, request.scale);
        if (picture.isNull())
            return outOfMemory(request.size > 0
                                   ? QStringLiteral("not enough memory for the image")
                                   : QStringLiteral("not enough memory for the image at "
                                                    "scale %1")
                                         .arg(request.scale));
        const QString why = writePicture(picture, request.outputFolder, request.output,
                                         request.outputNameFree, modified, request);
        if (!why.isEmpty())
            return failed(why);
    }
    if (!request.thumbnail.isEmpty()) {
        // Transparent outside the diamond, as the file manager's thumbnails.
        const IndexedImage thumbnail =
            withClearCorners(fittedImage(*image, request.thumbnailSize), image->width());
        if (thumbnail.isNull())
            return outOfMemory(QStringLiteral("not enough memory for the image"));
        const QString why =
            writePicture(thumbnail, request.thumbnailFolder, QFile::encodeName(request.thumbnail),
                         false, modified, request);
        if (!why.isEmpty())
            return failed(why);
    }

    RenderResult result;
    result.ok = true;
    if (request.info)
        result.info =
            infoLine(displayPath(request.input), facts, image->colorCount(), minimap.facts);
    if (request.describe)
        result.description =
            describedFile(displayPath(request.input), facts, minimap.facts).toUtf8();
    if (options.readFacts)
        result.factsWarning = QString::fromStdString(minimap.facts.error);
    return result;
}

} // namespace

void noteLibraryMessage(const QString &message)
{
    libraryMessage = message;
}

RenderResult renderFile(const RenderRequest &request)
{
    libraryMessage.clear();
    try {
        return render(request);
    } catch (const std::bad_alloc &) {
        // Everything the file held has been released on the way out.
        return outOfMemory(QStringLiteral("not enough memory"));
    }
}
