#include "cli/renderfile.h"

#include "cli/factsoutput.h"
#include "gamefile/gamefilereader.h"
#include "job/minimapjob.h"
#include "render/indexedimage.h"
#include "render/pngfile.h"
#include "render/scaledimage.h"

#include <QJsonArray>
#include <QJsonDocument>

QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // without the brackets
}

namespace {

// The keys in a fixed, readable order (QJsonObject would sort them).
QByteArray infoLine(const QString &file, const MapFacts &facts, int colours,
                    const FileFacts &fileFacts)
{
    QByteArray line = "{\"file\":" + jsonString(file);
    line += ",\"kind\":" +
            jsonString(facts.savedGame ? QStringLiteral("saved game") : QStringLiteral("scenario"));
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
    return result;
}

// Writes one picture of the minimap; the reason when that failed, else empty.
QString writePicture(const QImage &picture, const QString &path, PngCompression compression)
{
    if (picture.isNull())
        return QStringLiteral("not enough memory for the image");
    QString why;
    if (!savePng(picture, path, &why, compression))
        return QStringLiteral("cannot write %1: %2").arg(path, why);
    return QString();
}

} // namespace

RenderResult renderFile(const RenderRequest &request)
{
    GameFileReader reader(request.input);
    JobOptions options;
    options.drawFigures = request.figures;
    options.readFacts = request.info || request.describe;
    options.textEncoding = request.textEncoding;
    const MinimapResult minimap = createMinimap(reader, options);
    const IndexedImage *image = minimap.image.get();
    if (!image) {
        const QString &reason = minimap.failureReason;
        return failed(reason.isEmpty() ? QStringLiteral("not a readable Caesar 3 game file")
                                       : reason);
    }
    const MapFacts &facts = minimap.map;
    if (image->isNull())
        return failed(QStringLiteral("the map has no tiles (map size %1): there is nothing "
                                     "to write")
                          .arg(facts.mapSize));

    if (!request.output.isEmpty()) {
        const QImage picture = request.size > 0 ? fittedImage(*image, request.size)
                                                : scaledImage(*image, request.scale);
        const QString why = writePicture(picture, request.output, request.compression);
        if (!why.isEmpty())
            return failed(why);
    }
    if (!request.thumbnail.isEmpty()) {
        const QString why = writePicture(fittedImage(*image, request.thumbnailSize),
                                         request.thumbnail, request.compression);
        if (!why.isEmpty())
            return failed(why);
    }

    RenderResult result;
    result.ok = true;
    if (request.info)
        result.info = infoLine(request.input, facts, image->colorCount(), minimap.facts);
    if (request.describe)
        result.description = describedFile(request.input, facts, minimap.facts).toUtf8();
    if (options.readFacts)
        result.factsWarning = minimap.facts.error;
    return result;
}
