#include "cli/gallery.h"

#include "cli/filestamp.h"
#include "cli/gallerypage.h"
#include "cli/gamefilesearch.h"
#include "cli/renderfile.h"
#include "gamefile/pathtext.h"
#include "render/filecommit.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace {

const QString imagesFolder = QStringLiteral("images");
const QString thumbnailsFolder = QStringLiteral("thumbnails");
const QString stateName = QStringLiteral(".orvindel-gallery-state.json");
constexpr int thumbnailSize = 160;
constexpr int stateVersion = 1;

// What the last run drew for one file, as kept in the state file.
struct Drawn
{
    FileStamp stamp;  // the game file when it was drawn
    QString name;     // its pictures: images/NAME.png and thumbnails/NAME.png
    QByteArray entry; // its catalogue entry
};

// One file of this run.
struct Item
{
    QByteArray path; // to open it by
    QString file;    // to name it by: in the catalogue, the state and messages
    FileStamp stamp;
    QString name;
    QByteArray entry;
    QString reason; // non-empty: it failed, and why
    bool draw = false;
};

// Everything that decides how a picture or an entry looks: a run with other
// settings draws every file again.
QString settingsOf(const GalleryOptions &options)
{
    QString settings = QStringLiteral("scale=%1 size=%2 figures=%3 thumbnail=%4")
                           .arg(options.scale)
                           .arg(options.size)
                           .arg(options.figures ? 1 : 0)
                           .arg(thumbnailSize);
    // The code page changes the texts of the catalogue, not the pictures.
    if (options.textEncoding != "windows-1252")
        settings += QStringLiteral(" text=") + QString::fromLatin1(options.textEncoding);
    return settings;
}

QString imagePath(const QString &name)
{
    return imagesFolder + '/' + name + QStringLiteral(".png");
}
QString thumbnailPath(const QString &name)
{
    return thumbnailsFolder + '/' + name + QStringLiteral(".png");
}

// A picture name for the file that is safe in any file system and in a URL
// without escaping: the file's name reduced to plain letters, digits, '.', '-'
// and '_', and a hash of its whole path, since files in different folders can
// share a name.
QString pictureName(const QString &file, const QSet<QString> &taken)
{
    QString stem = QFileInfo(file).fileName().left(60);
    for (QChar &c : stem)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '.' && c != '-' && c != '_')
            c = '_';
    for (int attempt = 0;; ++attempt) {
        const QByteArray key = file.toUtf8() + (attempt ? '#' + QByteArray::number(attempt) : "");
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(12));
        const QString name = stem + '-' + hash;
        if (!taken.contains(name))
            return name;
    }
}

// The state file of the last run with the same settings, by file; empty when
// there is none or it cannot be read, so that everything is drawn again.
QHash<QString, Drawn> readState(const QString &path, const QString &settings)
{
    QHash<QString, Drawn> drawn;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return drawn;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    if (state.value(QStringLiteral("version")).toInt() != stateVersion ||
        state.value(QStringLiteral("settings")).toString() != settings)
        return drawn;
    for (const QJsonValue &value : state.value(QStringLiteral("files")).toArray()) {
        const QJsonObject record = value.toObject();
        Drawn entry;
        entry.stamp.exists = true;
        entry.stamp.size = qint64(record.value(QStringLiteral("size")).toDouble(-1));
        entry.stamp.modified = record.value(QStringLiteral("modified")).toString().toLongLong();
        entry.name = record.value(QStringLiteral("name")).toString();
        entry.entry = record.value(QStringLiteral("entry")).toString().toUtf8();
        // A name that is not one this program makes could lead outside the folder.
        const bool plainName =
            !entry.name.isEmpty() && !entry.name.contains('/') && !entry.name.startsWith('.');
        if (plainName && QJsonDocument::fromJson(entry.entry).isObject())
            drawn.insert(record.value(QStringLiteral("file")).toString(), entry);
    }
    return drawn;
}

QByteArray stateDocument(const QString &settings, const std::vector<Item> &items)
{
    QJsonArray files;
    for (const Item &item : items) {
        if (!item.reason.isEmpty())
            continue; // a file that failed is tried again next time
        files.append(QJsonObject{
            {QStringLiteral("file"), item.file},
            {QStringLiteral("size"), double(item.stamp.size)},
            // Nanoseconds do not fit a JSON number exactly.
            {QStringLiteral("modified"), QString::number(item.stamp.modified)},
            {QStringLiteral("name"), item.name},
            {QStringLiteral("entry"), QString::fromUtf8(item.entry)},
        });
    }
    const QJsonObject state{{QStringLiteral("version"), stateVersion},
                            {QStringLiteral("settings"), settings},
                            {QStringLiteral("files"), files}};
    return QJsonDocument(state).toJson(QJsonDocument::Indented);
}

// The --info object of a drawn file, named as the gallery names it, with the
// places of its pictures added. The object starts with "file", then "kind"; a
// quote inside the file's JSON string is escaped, so the first `,"kind":` ends it.
QByteArray entryWithPictures(const QByteArray &info, const QString &file, const QString &name)
{
    const int kind = int(info.indexOf(",\"kind\":"));
    QByteArray entry = "{\"file\":" + jsonString(file) + info.mid(kind);
    entry.chop(1); // the closing brace
    return entry + ",\"image\":" + jsonString(imagePath(name)) +
           ",\"thumbnail\":" + jsonString(thumbnailPath(name)) + '}';
}

QByteArray failureEntry(const QString &file, const QString &reason)
{
    return "{\"file\":" + jsonString(file) + ",\"error\":" + jsonString(reason) + '}';
}

QString writeWhole(const QString &path, const QByteArray &bytes)
{
    QString why;
    if (!commitFile(bytes, QFile::encodeName(path), Durability::SyncLater, &why))
        return QStringLiteral("cannot write %1: %2").arg(path, why);
    return QString();
}

// Makes what was written in the folder and its picture folders durable, all
// files at once.
QString syncFolder(const QDir &folder, const QString &what)
{
    QString why;
    QList<QByteArray> places;
    for (const QString &file : {QStringLiteral("index.html"), imagePath(QStringLiteral("any")),
                                thumbnailPath(QStringLiteral("any"))})
        places.append(QFile::encodeName(folder.filePath(file)));
    if (!syncFileSystems(places, &why))
        return QStringLiteral("cannot make the %1 durable: %2").arg(what, why);
    return QString();
}

// Draws the items marked for it, several at once.
void drawItems(std::vector<Item> &items, const GalleryOptions &options, const QDir &folder)
{
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, options.jobs));
    for (Item &item : items) {
        if (!item.draw)
            continue;
        RenderRequest request;
        request.input = item.path;
        request.output = QFile::encodeName(folder.filePath(imagePath(item.name)));
        request.scale = options.scale;
        request.size = options.size;
        request.figures = options.figures;
        request.compression = options.compression;
        request.textEncoding = options.textEncoding;
        request.info = true;
        request.thumbnail = folder.filePath(thumbnailPath(item.name));
        request.thumbnailSize = thumbnailSize;
        Item *target = &item; // each task writes to its own item only
        pool.start([request, target] {
            const RenderResult result = renderFile(request);
            if (result.ok)
                target->entry = entryWithPictures(result.info, target->file, target->name);
            else
                target->reason = result.reason;
        });
    }
    pool.waitForDone();
}

} // namespace

GalleryResult buildGallery(const GalleryOptions &options)
{
    GalleryResult result;
    const QDir folder(options.folder);
    for (const QString &sub : {QString(), imagesFolder, thumbnailsFolder}) {
        const QString path = sub.isEmpty() ? options.folder : folder.filePath(sub);
        if (!QDir().mkpath(path)) {
            result.error = QStringLiteral("cannot create the folder %1").arg(path);
            return result;
        }
    }
    const QString settings = settingsOf(options);
    const QHash<QString, Drawn> previous = readState(folder.filePath(stateName), settings);

    // Names stay with their files from run to run; new files get names that no
    // file of the last run holds, so that no picture is drawn over another's.
    QSet<QString> taken;
    for (const Drawn &drawn : previous)
        taken.insert(drawn.name);
    std::vector<Item> items;
    QSet<QByteArray> listed;
    for (const FoundGameFile &found : findGameFiles(options.inputs)) {
        if (listed.contains(found.path))
            continue; // named twice, or found in two of the folders given
        listed.insert(found.path);
        Item item;
        item.path = found.path;
        item.file = displayPath(found.path);
        if (!found.problem.isEmpty()) {
            item.reason = found.problem;
            items.push_back(item);
            continue;
        }
        item.stamp = fileStamp(item.path);
        const auto last = previous.constFind(item.file);
        if (last != previous.constEnd()) {
            item.name = last->name;
            item.draw = last->stamp != item.stamp ||
                        !QFileInfo::exists(folder.filePath(imagePath(item.name))) ||
                        !QFileInfo::exists(folder.filePath(thumbnailPath(item.name)));
            item.entry = last->entry;
        } else {
            item.name = pictureName(item.file, taken);
            taken.insert(item.name);
            item.draw = true;
        }
        items.push_back(item);
    }

    drawItems(items, options, folder);
    // The pictures are on the disk before any page that shows them.
    result.error = syncFolder(folder, QStringLiteral("pictures"));
    if (!result.error.isEmpty())
        return result;

    QSet<QString> kept;
    QVector<QByteArray> entries;
    for (const Item &item : items) {
        if (item.reason.isEmpty()) {
            kept.insert(item.name);
            entries.append(item.entry);
            ++(item.draw ? result.drawn : result.kept);
        } else {
            entries.append(failureEntry(item.file, item.reason));
            result.failures.append({item.file, item.reason});
            // A file can fail after its first picture was written.
            if (!item.name.isEmpty()) {
                QFile::remove(folder.filePath(imagePath(item.name)));
                QFile::remove(folder.filePath(thumbnailPath(item.name)));
            }
        }
    }
    result.files = int(entries.size());

    const QByteArray catalogue = catalogueDocument(entries);
    const QByteArray page = galleryPage(catalogue);
    if (page.isEmpty()) {
        result.error = QStringLiteral("this build of the program has no gallery page");
        return result;
    }
    for (const auto &[name, bytes] : {std::pair{QStringLiteral("catalogue.json"), catalogue},
                                      std::pair{QStringLiteral("index.html"), page},
                                      std::pair{stateName, stateDocument(settings, items)}}) {
        result.error = writeWhole(folder.filePath(name), bytes);
        if (!result.error.isEmpty())
            return result;
    }
    result.error = syncFolder(folder, QStringLiteral("page and catalogue"));
    if (!result.error.isEmpty())
        return result;

    // Only now that the page no longer shows them: the pictures of files that are
    // gone or failed this time.
    for (const Drawn &drawn : previous) {
        if (kept.contains(drawn.name))
            continue;
        QFile::remove(folder.filePath(imagePath(drawn.name)));
        QFile::remove(folder.filePath(thumbnailPath(drawn.name)));
    }
    return result;
}
