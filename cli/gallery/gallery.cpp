#include "cli/gallery/gallery.h"

#include "cli/gallery/gallerypage.h"
#include "cli/jsonschema.h"
#include "cli/renderfile.h"
#include "files/descriptor.h"
#include "files/filecommit.h"
#include "files/filestamp.h"
#include "files/gamefilesearch.h"
#include "files/pathtext.h"
#include "files/systemreason.h"
#include "files/workqueue.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray imagesFolder = "images";
const QByteArray thumbnailsFolder = "thumbnails";
const QByteArray filesFolder = "files";
const QByteArray pageName = "index.html";
const QByteArray catalogueName = "catalogue.json";
const QByteArray stateName = ".orvindel-gallery-state.json";
const QByteArray lockName = ".orvindel-gallery.lock";
constexpr int thumbnailSize = 160;
constexpr int stateVersion = 2;
// A record of a gallery is some kilobytes per file; a state file larger than
// this is not one of ours, and everything is drawn again.
constexpr qint64 largestState = qint64(1) << 30;

// Where an entry lies in an EntryStore; offset -1: nowhere.
struct StoredEntry
{
    qint64 offset = -1;
    qint64 size = 0;
};

// The catalogue entries of a run, kept in a file without a name in OUTDIR
// (gone with the run, however it ends) rather than in memory, so that the
// memory of a gallery does not grow with its files. Several threads may put
// entries at once. Where no such file can be made, or one cannot be written,
// the entries stay in memory.
class EntryStore
{
public:
    explicit EntryStore(int folder)
        : fd(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600))
    {
    }

    // Where the entry went, or nowhere.
    StoredEntry put(const QByteArray &entry)
    {
        StoredEntry stored;
        if (fd.get() < 0 || entry.isEmpty())
            return stored;
        const qint64 offset = end.fetch_add(entry.size());
        for (qint64 done = 0; done < entry.size();) {
            const ssize_t wrote = ::pwrite(fd.get(), entry.constData() + done,
                                           size_t(entry.size() - done), off_t(offset + done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return stored;
            done += wrote;
        }
        stored.offset = offset;
        stored.size = entry.size();
        return stored;
    }

    // The entry put there; empty when it cannot be read back.
    QByteArray get(const StoredEntry &stored) const
    {
        QByteArray entry(stored.size, Qt::Uninitialized);
        for (qint64 done = 0; done < stored.size;) {
            const ssize_t got = ::pread(fd.get(), entry.data() + done, size_t(stored.size - done),
                                        off_t(stored.offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return QByteArray();
            done += got;
        }
        return entry;
    }

private:
    Descriptor fd;
    std::atomic<qint64> end{0};
};

// An entry in memory or in the store.
struct KeptEntry
{
    QByteArray bytes; // when not stored
    StoredEntry stored;
    const char *copySuffix = ".map"; // of its game file's copy, see copySuffixOf

    void keep(EntryStore &store, const QByteArray &entry)
    {
        stored = store.put(entry);
        bytes = stored.offset < 0 ? entry : QByteArray();
    }
    bool isEmpty() const { return bytes.isEmpty() && stored.offset < 0; }
    // Empty when it cannot be read back.
    QByteArray get(const EntryStore &store) const
    {
        return stored.offset < 0 ? bytes : store.get(stored);
    }
};

// Gathers what is written into a FileCommit a record at a time into writes of
// some tens of kilobytes. A failed write is the commit's reason.
class GatheredWrites
{
public:
    explicit GatheredWrites(FileCommit &into) : commit(into) {}
    void write(const QByteArray &bytes)
    {
        gathered += bytes;
        if (gathered.size() >= 65536)
            flush();
    }
    void flush()
    {
        commit.write(gathered);
        gathered.clear();
    }

private:
    FileCommit &commit;
    QByteArray gathered;
};

// The gallery's folders, opened once: OUTDIR as the user named it (a link to
// it is followed), the picture folders inside it never through a link.
struct Folders
{
    QByteArray path; // OUTDIR as given, for messages
    Descriptor top;
    Descriptor lock; // holds the gallery's lock while open
    Descriptor images;
    Descriptor thumbnails;
    Descriptor files; // the game files' copies; not open when there is no such folder

    QString display(const QByteArray &name) const { return displayPath(path + '/' + name); }
};

// What the last run left, as its state file says.
struct Drawn
{
    FileStamp stamp; // the game file when it was drawn
    QString name;    // its pictures: images/NAME.png and thumbnails/NAME.png
    KeptEntry entry; // its catalogue entry, checked against the catalogue's schema
};

struct Previous
{
    // Every picture name a run wrote, by file, whether it can be trusted or not.
    QHash<QString, QString> names;
    // The files whose pictures and entries are whole and drawn with the
    // settings of this run.
    QHash<QString, Drawn> drawn;
};

// One file of this run.
struct Item
{
    QByteArray path; // to open it by
    QString file;    // to show it by: in the catalogue and the state (see shownNames)
    QString printed; // to name it by in messages: its path as given
    FileStamp stamp;
    QString name;
    KeptEntry entry;
    QString reason; // non-empty: it failed, and why
    bool draw = false;
    QString download; // the place of its copy in OUTDIR, when it has one
};

// Everything that decides how a picture or an entry looks: a run with other
// settings draws every file again.
QString settingsOf(const GalleryOptions &options)
{
    QString settings = QStringLiteral("scale=") + QString::number(options.scale) +
                       QStringLiteral(" size=") + QString::number(options.size) +
                       QStringLiteral(" figures=") + QString::number(options.figures ? 1 : 0) +
                       QStringLiteral(" thumbnail=") + QString::number(thumbnailSize) +
                       QStringLiteral(" clear-corners");
    // The code page changes the texts of the catalogue, not the pictures.
    if (options.textEncoding != defaultTextEncoding)
        settings += QStringLiteral(" text=") + QString::fromLatin1(options.textEncoding);
    return settings;
}

QByteArray pictureFile(const QString &name)
{
    return name.toLatin1() + ".png";
}
QString imagePath(const QString &name)
{
    return QString::fromLatin1(imagesFolder + '/' + pictureFile(name));
}
QString thumbnailPath(const QString &name)
{
    return QString::fromLatin1(thumbnailsFolder + '/' + pictureFile(name));
}

// The suffixes of the game files' copies in files/, by kind and format, as the
// games name them: the 1998 game's scenarios and saved games, then the open
// engines' newer ones.
const char *const copySuffixes[] = {".map", ".sav", ".mapx", ".svx"};

// The suffix of the copy of a file with this catalogue entry.
const char *copySuffixOf(const QJsonObject &entry)
{
    const bool savedGame = entry.value(QStringLiteral("kind")) == QStringLiteral("saved game");
    const bool newer = entry.value(QStringLiteral("format")) == QStringLiteral("newer");
    return copySuffixes[(newer ? 2 : 0) + (savedGame ? 1 : 0)];
}

QByteArray copyFile(const QString &name, const char *suffix)
{
    return name.toLatin1() + suffix;
}

// The picture names this program makes (see pictureName): nothing else in the
// picture folders is ever replaced or removed.
bool isPictureName(const QString &name)
{
    static const QRegularExpression rule(
        QStringLiteral("^([A-Za-z0-9_-][A-Za-z0-9._-]{0,59})?-[0-9a-f]{12}$"));
    return rule.match(name).hasMatch();
}

// A picture name for the file that is safe in any file system and in a URL
// without escaping: the file's name reduced to plain letters, digits, '.', '-'
// and '_', never starting with '.', and a hash of its whole path, since files
// in different folders can share a name.
QString pictureName(const QString &file, const QSet<QString> &taken)
{
    QString stem = QFileInfo(file).fileName().left(60);
    for (QChar &c : stem)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '.' && c != '-' && c != '_')
            c = '_';
    if (stem.startsWith('.'))
        stem[0] = '_';
    for (int attempt = 0;; ++attempt) {
        const QByteArray key = file.toUtf8() + (attempt ? '#' + QByteArray::number(attempt) : "");
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(12));
        const QString name = stem + '-' + hash;
        if (!taken.contains(name))
            return name;
    }
}

// A game file as the search found it, with what its name is shown from.
struct Listed
{
    QByteArray path;         // to open it by
    QList<QByteArray> parts; // the path's names, without empty ones and "."
    int shownParts = 1;      // how many of the last parts its shown name has
    QString problem;
};

// The names of a path, without the empty ones (of "//" or a leading '/') and ".".
QList<QByteArray> pathParts(const QByteArray &path)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/'))
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    return parts;
}

// The shown name of each file: its path inside the folder given on the command
// line, or, for a file given alone, its own name. Names that two files would
// share grow, one folder at a time, towards the start of their paths until they
// differ, so that each shows the shortest end of its path that tells it apart;
// never beyond what the path holds, so that no name starts with the machine's
// own folders unless it must. The rare names that the whole paths cannot tell
// apart (a/x.map and /a/x.map) get a number.
QStringList shownNames(std::vector<Listed> &files)
{
    const auto nameOf = [](const Listed &file) {
        return file.parts.mid(file.parts.size() - file.shownParts).join('/');
    };
    for (bool grown = true; grown;) {
        grown = false;
        QHash<QByteArray, int> count;
        for (const Listed &file : files)
            ++count[nameOf(file)];
        for (Listed &file : files)
            if (count.value(nameOf(file)) > 1 && file.shownParts < file.parts.size()) {
                ++file.shownParts;
                grown = true;
            }
    }
    QStringList names;
    QSet<QString> taken;
    for (const Listed &file : files)
        taken.insert(displayPath(nameOf(file)));
    QSet<QString> seen;
    for (const Listed &file : files) {
        const QString name = displayPath(nameOf(file));
        QString shown = name;
        // A number that no other file's name holds either.
        for (int number = 2; seen.contains(shown) || (shown != name && taken.contains(shown));
             ++number)
            shown = name + QStringLiteral(" (") + QString::number(number) + ')';
        seen.insert(shown);
        names.append(shown);
    }
    return names;
}

// Every game file the inputs name, once, in the search's order, each with the
// part of its path that its shown name starts from.
std::vector<Listed> listFiles(const QList<QByteArray> &inputs)
{
    std::vector<Listed> files;
    QSet<QByteArray> listed;
    for (const QByteArray &input : inputs) {
        const int inputParts = int(pathParts(input).size());
        for (const FoundGameFile &found : findGameFiles({input})) {
            if (listed.contains(found.path))
                continue; // named twice, or found in two of the folders given
            listed.insert(found.path);
            Listed file;
            file.path = found.path;
            file.parts = pathParts(found.path);
            if (file.parts.isEmpty())
                file.parts.append(found.path); // "/" or ".": shown as given
            // Inside a folder: the names below it; a file given alone: its own.
            const int below = int(file.parts.size()) - inputParts;
            file.shownParts = found.path == input ? 1 : std::max(1, below);
            file.problem = found.problem;
            files.push_back(file);
        }
    }
    return files;
}

// The members of a catalogue entry in the order --info writes them, so that an
// entry taken from the state reads as it did when it was drawn.
int memberRank(const QString &key)
{
    static const QStringList order{"file",
                                   "kind",
                                   "mapSize",
                                   "climate",
                                   "colours",
                                   "figuresDrawn",
                                   "scenario",
                                   "city",
                                   "factsError",
                                   "image",
                                   "thumbnail",
                                   "download",
                                   "briefDescription",
                                   "startYear",
                                   "initialFunds",
                                   "romeSuppliesWheat",
                                   "requests",
                                   "invasions",
                                   "winCriteria",
                                   "rank",
                                   "culture",
                                   "prosperity",
                                   "peace",
                                   "favour",
                                   "playerName",
                                   "scenarioName",
                                   "year",
                                   "month",
                                   "population",
                                   "treasury",
                                   "taxRate",
                                   "ratings",
                                   "timeLimitYears",
                                   "survivalYears"};
    const qsizetype rank = order.indexOf(key);
    return rank < 0 ? int(order.size()) : int(rank);
}

// The value as compact JSON, the members of objects in memberRank's order.
QByteArray orderedJson(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
            return memberRank(a) < memberRank(b);
        });
        QByteArray json = "{";
        for (const QString &key : keys)
            json += (json.size() > 1 ? "," : "") + jsonString(key) + ':' +
                    orderedJson(object.value(key));
        return json + '}';
    }
    if (value.isArray()) {
        QByteArray json = "[";
        for (const QJsonValue &item : value.toArray())
            json += (json.size() > 1 ? "," : "") + orderedJson(item);
        return json + ']';
    }
    if (value.isString())
        return jsonString(value.toString());
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

const char *copySuffixOf(const QByteArray &entry)
{
    return copySuffixOf(QJsonDocument::fromJson(entry).object());
}

const JsonSchema &catalogueSchema()
{
    static const JsonSchema schema = [] {
        QFile file(QStringLiteral(":/schema/info.schema.json"));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return JsonSchema(QJsonDocument::fromJson(bytes).object());
    }();
    return schema;
}

// A whole number written as decimal digits, as the state keeps its numbers:
// false when the text is not one or does not fit.
bool parseWhole(const QJsonValue &value, qint64 *number)
{
    bool ok = false;
    *number = value.isString() ? value.toString().toLongLong(&ok) : 0;
    return ok;
}

// The catalogue entry of a complete record, checked against the catalogue's
// schema and against the record itself, and the suffix of its copy; empty
// when anything fails.
QByteArray checkedEntry(const QJsonObject &record, const QString &file, const QString &name,
                        const char **copySuffix)
{
    const QJsonValue entry = record.value(QStringLiteral("entry"));
    const QJsonObject object = entry.toObject();
    if (!catalogueSchema().accepts(entry, QStringLiteral("drawnFile")) ||
        object.value(QStringLiteral("file")).toString() != file ||
        object.value(QStringLiteral("image")).toString() != imagePath(name) ||
        object.value(QStringLiteral("thumbnail")).toString() != thumbnailPath(name))
        return QByteArray();
    *copySuffix = copySuffixOf(object);
    return orderedJson(entry);
}

// The stamp of a complete record; false when a number is missing, is not
// whole or does not fit.
bool recordStamp(const QJsonObject &record, FileStamp *stamp)
{
    stamp->exists = true;
    if (!parseWhole(record.value(QStringLiteral("size")), &stamp->size) || stamp->size < 0 ||
        !parseWhole(record.value(QStringLiteral("modified")), &stamp->modified) ||
        !parseWhole(record.value(QStringLiteral("changed")), &stamp->changed))
        return false;
    bool ok = false;
    const QJsonValue inodeValue = record.value(QStringLiteral("inode"));
    stamp->inode = inodeValue.isString() ? inodeValue.toString().toULongLong(&ok) : 0;
    return ok;
}

// Splits a state document, as it is read, into the records of its "files"
// array, each handed on whole as its own JSON text, and the rest of the
// document with that array left empty: a gallery of many files is never held
// as one document. Text that is not JSON gives records and a rest that do not
// parse, which the reader then distrusts.
class StateScanner
{
public:
    explicit StateScanner(std::function<void(const QByteArray &)> handle)
        : onRecord(std::move(handle))
    {
    }

    void add(const char *bytes, qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i)
            add(bytes[i]);
    }

    const QByteArray &rest() const { return outside; }

private:
    void add(char c)
    {
        const bool inRecord = inFiles && depth >= 3;
        QByteArray &text = inRecord ? record : outside;
        if (inFiles && !inRecord && c != ']' && c != '{' && c != '[')
            return; // between records, or a record that is not an object
        if (inString) {
            text.append(c);
            if (!inRecord && depth == 1)
                lastString.append(c);
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"') {
                inString = false;
                if (!inRecord && depth == 1)
                    lastString.chop(1);
            }
            return;
        }
        if (c == '"') {
            inString = true;
            if (!inRecord && depth == 1)
                lastString.clear();
        }
        if (c == '{' || c == '[') {
            if (depth == 1 && c == '[' && lastString == "files") {
                outside.append("[]");
                inFiles = true;
                ++depth;
                return;
            }
            ++depth;
            if (inFiles && depth == 3)
                record.clear();
            (inFiles && depth >= 3 ? record : outside).append(c);
            return;
        }
        if (c == '}' || c == ']') {
            --depth;
            if (inFiles && depth == 1) {
                inFiles = false;
                return;
            }
            text.append(c);
            if (inFiles && depth == 2) {
                onRecord(record);
                record.clear();
            }
            return;
        }
        text.append(c);
    }

    std::function<void(const QByteArray &)> onRecord;
    QByteArray outside;
    QByteArray record;
    QByteArray lastString; // the last string of the outer object: a key, when a value follows
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool inFiles = false;
};

// Reads a small regular file in the folder, never through a link at the name,
// into the scanner piece by piece; false with errno set when it cannot.
bool scanInFolder(int folder, const QByteArray &name, StateScanner *scanner)
{
    const Descriptor fd(::openat(folder, name.constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode) || status.st_size > largestState) {
        errno = EINVAL;
        return false;
    }
    qint64 total = 0;
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        total += got;
        if (total > largestState) {
            errno = EFBIG;
            return false;
        }
        scanner->add(buffer.data(), got);
    }
}

// What the state file of the last run says. Every record gives the picture
// name it wrote, so that its pictures can be replaced or removed; only a
// complete one written with the same settings, whose numbers and entry hold,
// lets its file be kept without drawing it again. Anything else draws the
// file again, and a state that cannot be read draws everything again.
Previous readState(int folder, const QString &settings, EntryStore &store)
{
    Previous previous;
    // The records are taken one at a time as the file is read; whether their
    // settings are this run's is known only once the whole file is.
    QSet<QString> names;
    StateScanner scanner([&](const QByteArray &text) {
        const QJsonObject record = QJsonDocument::fromJson(text).object();
        const QString file = record.value(QStringLiteral("file")).toString();
        const QString name = record.value(QStringLiteral("name")).toString();
        // A name that is not one this program makes could lead anywhere; one
        // that two files claim belongs to the first.
        if (file.isEmpty() || !isPictureName(name) || names.contains(name) ||
            previous.names.contains(file))
            return;
        names.insert(name);
        previous.names.insert(file, name);
        Drawn drawn;
        drawn.name = name;
        if (!recordStamp(record, &drawn.stamp))
            return;
        const QByteArray entry = checkedEntry(record, file, name, &drawn.entry.copySuffix);
        if (entry.isEmpty())
            return;
        drawn.entry.keep(store, entry);
        previous.drawn.insert(file, drawn);
    });
    if (!scanInFolder(folder, stateName, &scanner))
        return Previous();
    const QJsonObject state = QJsonDocument::fromJson(scanner.rest()).object();
    const int version = state.value(QStringLiteral("version")).toInt();
    // The names of the first form are still this program's pictures.
    if (version != 1 && version != stateVersion)
        return Previous();
    const bool sameSettings =
        version == stateVersion && state.value(QStringLiteral("settings")).toString() == settings;
    if (!sameSettings)
        previous.drawn.clear();
    return previous;
}

// A record of a file whose pictures and entry are whole, on one line. The
// numbers as decimal text: nanoseconds and inodes do not fit a JSON number
// exactly.
QByteArray completeRecord(const Item &item, const QByteArray &entry)
{
    return "{\"file\":" + jsonString(item.file) + ",\"name\":" + jsonString(item.name) +
           ",\"size\":\"" + QByteArray::number(item.stamp.size) + "\",\"modified\":\"" +
           QByteArray::number(item.stamp.modified) + "\",\"changed\":\"" +
           QByteArray::number(item.stamp.changed) + "\",\"inode\":\"" +
           QByteArray::number(item.stamp.inode) + "\",\"entry\":" + entry + '}';
}

// Writes the state to leave, whole or not at all, a record at a time:
// complete records for the files whose pictures and entries are whole (all of
// them from `complete`), and the bare names of pictures that are being drawn
// or are still to be removed (`pending`, file by name), which the next run
// draws again or removes.
QString writeState(const Folders &folders, const EntryStore &store, const QString &settings,
                   const std::vector<const Item *> &complete,
                   const QHash<QString, QString> &pending)
{
    FileCommit commit(folders.top.get(), stateName, Durability::SyncEachFile);
    GatheredWrites writes(commit);
    bool first = true;
    const auto add = [&](const QByteArray &record) {
        writes.write((first ? "\n" : ",\n") + record);
        first = false;
    };
    writes.write("{\"version\":" + QByteArray::number(stateVersion) +
                 ",\"settings\":" + jsonString(settings) + ",\"files\":[");
    for (const Item *item : complete) {
        const QByteArray entry = item->entry.get(store);
        // An entry that cannot be read back leaves the bare name: drawn again.
        add(entry.isEmpty() ? "{\"file\":" + jsonString(item->file) +
                                  ",\"name\":" + jsonString(item->name) + '}'
                            : completeRecord(*item, entry));
    }
    QStringList pendingNames = pending.keys();
    pendingNames.sort();
    for (const QString &name : pendingNames)
        add("{\"file\":" + jsonString(pending.value(name)) + ",\"name\":" + jsonString(name) + '}');
    writes.write(first ? "]}\n" : "\n]}\n");
    writes.flush();
    QString why;
    if (!commit.commit(&why))
        return QStringLiteral("cannot write ") + folders.display(stateName) + QStringLiteral(": ") +
               why;
    return QString();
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

// Makes what was written in the gallery's folders durable, each file system
// once.
QString syncFolders(const Folders &folders, const QString &what)
{
    QSet<dev_t> synced;
    for (const Descriptor *folder :
         {&folders.images, &folders.thumbnails, &folders.files, &folders.top}) {
        struct stat status;
        if (folder->get() < 0)
            continue;
        if (::fstat(folder->get(), &status) == 0 && synced.contains(status.st_dev))
            continue;
        synced.insert(status.st_dev);
        if (::syncfs(folder->get()) != 0)
            return QStringLiteral("cannot make the ") + what + QStringLiteral(" durable: ") +
                   systemReason(errno);
    }
    return QString();
}

// Creates each folder of the path that is missing, by its exact bytes; the
// last one's failure is found when it is opened.
void makePath(const QByteArray &path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash >= 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0777);
    ::mkdir(path.constData(), 0777);
}

// Why `name` in the folder could not be opened: a link is named as one.
QString openFailure(const Folders &folders, int folder, const QByteArray &name, int error)
{
    struct stat status;
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode))
        return folders.display(name) +
               QStringLiteral(" is a symbolic link: the gallery follows no link inside its folder");
    return QStringLiteral("cannot open ") + folders.display(name) + QStringLiteral(": ") +
           systemReason(error);
}

// Opens (creating it when missing) a picture folder inside OUTDIR, never
// through a link.
QString openSubfolder(const Folders &folders, const QByteArray &name, Descriptor *opened)
{
    if (::mkdirat(folders.top.get(), name.constData(), 0777) != 0 && errno != EEXIST)
        return QStringLiteral("cannot create the folder ") + folders.display(name) +
               QStringLiteral(": ") + systemReason(errno);
    Descriptor fd(::openat(folders.top.get(), name.constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return openFailure(folders, folders.top.get(), name, errno);
    opened->take(fd);
    return QString();
}

// Takes the gallery's lock, a file of its own in OUTDIR, for the whole run: a
// second run on the same gallery stops at once instead of drawing over the
// first one's files.
QString lockGallery(Folders *folders)
{
    Descriptor fd(::openat(folders->top.get(), lockName.constData(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                           0666));
    if (fd.get() < 0)
        return openFailure(*folders, folders->top.get(), lockName, errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return folders->display(lockName) +
               QStringLiteral(" is not a regular file: the gallery cannot be locked");
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return QStringLiteral("another run is writing the gallery in ") +
                   displayPath(folders->path) + QStringLiteral(" (it holds ") +
                   folders->display(lockName) + QStringLiteral("); try again when it is done");
        return QStringLiteral("cannot lock ") + folders->display(lockName) + QStringLiteral(": ") +
               systemReason(errno);
    }
    folders->lock.take(fd);
    return QString();
}

QString openFolders(const QByteArray &path, bool withFiles, Folders *folders)
{
    folders->path = path;
    makePath(path);
    // OUTDIR itself may be a link, as a ~/public_html often is: it is resolved
    // here, once, and everything after goes relative to what was opened.
    Descriptor top(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.get() < 0)
        return QStringLiteral("cannot create the folder ") + displayPath(path) +
               QStringLiteral(": ") + systemReason(errno);
    folders->top.take(top);
    QString error = lockGallery(folders);
    if (error.isEmpty())
        error = openSubfolder(*folders, imagesFolder, &folders->images);
    if (error.isEmpty())
        error = openSubfolder(*folders, thumbnailsFolder, &folders->thumbnails);
    if (error.isEmpty() && withFiles) {
        error = openSubfolder(*folders, filesFolder, &folders->files);
    } else if (error.isEmpty()) {
        // Only to remove the copies of an earlier run; none is made.
        Descriptor files(::openat(folders->top.get(), filesFolder.constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        folders->files.take(files);
    }
    return error;
}

// Whether the name is there as a regular file (a link is not one).
bool haveRegularFile(int folder, const QByteArray &name)
{
    struct stat status;
    return ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}
bool havePicture(int folder, const QString &name)
{
    return haveRegularFile(folder, pictureFile(name));
}

// Removes the game file's copies of this name, of every kind but the kept one.
void removeCopies(const Folders &folders, const QString &name, const char *keep = nullptr)
{
    if (folders.files.get() < 0 || !isPictureName(name))
        return;
    for (const char *suffix : copySuffixes)
        if (suffix != keep)
            ::unlinkat(folders.files.get(), copyFile(name, suffix).constData(), 0);
}

// The name without its copy's suffix when it is a copy's name, else empty.
QString copiedPictureName(const QString &target)
{
    for (const char *suffix : copySuffixes)
        if (target.endsWith(QLatin1String(suffix)))
            return target.chopped(qsizetype(std::strlen(suffix)));
    return QString();
}

void removePictures(const Folders &folders, const QString &name)
{
    if (!isPictureName(name))
        return;
    ::unlinkat(folders.images.get(), pictureFile(name).constData(), 0);
    ::unlinkat(folders.thumbnails.get(), pictureFile(name).constData(), 0);
    removeCopies(folders, name);
}

// Removes what a killed run left of the files it was writing: the temporary
// files (".NAME.xxxxxxxx") of the gallery's own names, never anything else.
void removeLeftovers(int folder, bool pictures, bool copies = false)
{
    if (folder < 0)
        return;
    static const QRegularExpression temporary(QStringLiteral("^\\.(.+)\\.[a-z0-9]{8}$"));
    DIR *listing = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!listing)
        return;
    QList<QByteArray> leftovers;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        const QRegularExpressionMatch match = temporary.match(QString::fromLatin1(name));
        if (!match.hasMatch())
            continue;
        const QString target = match.captured(1);
        const bool ours =
            copies ? isPictureName(copiedPictureName(target))
            : pictures
                ? target.endsWith(QLatin1String(".png")) && isPictureName(target.chopped(4))
                : target == QLatin1String(pageName) || target == QLatin1String(catalogueName) ||
                      target == QLatin1String(stateName);
        struct stat status;
        if (ours && ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode))
            leftovers.append(name);
    }
    ::closedir(listing);
    for (const QByteArray &name : leftovers)
        ::unlinkat(folder, name.constData(), 0);
}

// Copies the game file of a drawn item into files/, whole or not at all, with
// its modification time; the copies of the other kinds go. Only a regular file
// is copied: a pipe or a device has given its bytes to the drawing already.
// The reason when the copy could not be made, else empty.
QString copyGameFile(const Folders &folders, Item &item)
{
    const QByteArray name = copyFile(item.name, item.entry.copySuffix);
    removeCopies(folders, item.name, item.entry.copySuffix);
    const Descriptor input(
        ::open(item.path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (input.get() < 0 || ::fstat(input.get(), &status) != 0)
        return QStringLiteral("cannot copy ") + item.printed + QStringLiteral(": ") +
               systemReason(errno);
    if (!S_ISREG(status.st_mode))
        return QString();
    QString why;
    FileCommit copy(folders.files.get(), name, Durability::SyncLater);
    copy.setModified(qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(input.get(), buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return QStringLiteral("cannot copy ") + item.printed + QStringLiteral(": ") +
                   systemReason(errno);
        if (got == 0 || !copy.write(buffer.left(got)))
            break;
    }
    if (!copy.commit(&why))
        return QStringLiteral("cannot write ") + folders.display(filesFolder + '/' + name) +
               QStringLiteral(": ") + why;
    item.download = QString::fromLatin1(filesFolder + '/' + name);
    return QString();
}

// Draws the items marked for it, several at once on the work queue.
void drawItems(std::vector<Item> &items, const GalleryOptions &options, const Folders &folders,
               EntryStore &store)
{
    WorkQueueTasks tasks;
    // Each task writes to its own item only.
    tasks.run = [&](int i) {
        Item &item = items[size_t(i)];
        if (!item.draw)
            return WorkOutcome::Done;
        RenderRequest request(options);
        request.input = item.path;
        request.outputFolder = folders.images.get();
        request.output = pictureFile(item.name);
        request.info = true;
        request.thumbnailFolder = folders.thumbnails.get();
        request.thumbnail = QString::fromLatin1(pictureFile(item.name));
        request.thumbnailSize = thumbnailSize;
        const RenderResult result = renderFile(request);
        if (result.ok) {
            const QByteArray entry = entryWithPictures(result.info, item.file, item.name);
            item.entry.copySuffix = copySuffixOf(entry);
            item.entry.keep(store, entry);
            item.reason.clear(); // a try beside others may have run out of memory
        } else {
            item.reason = result.reason;
        }
        return result.outOfMemory ? WorkOutcome::OutOfMemory : WorkOutcome::Done;
    };
    tasks.ready = [&](int i, bool outOfMemory) {
        Item &item = items[size_t(i)];
        if (outOfMemory && item.reason.isEmpty())
            item.reason = QStringLiteral("not enough memory");
    };
    runWorkQueue(int(items.size()), options.jobs, bytesToDraw(options.scale, options.size), tasks);
}

// OUTDIR and its folders, open, without what a killed run left behind; the
// reason when they cannot be had.
QString openCleanFolders(const GalleryOptions &options, Folders *folders)
{
    const QString error = openFolders(options.folder, options.withFiles, folders);
    if (!error.isEmpty())
        return error;
    removeLeftovers(folders->top.get(), false);
    removeLeftovers(folders->images.get(), true);
    removeLeftovers(folders->thumbnails.get(), true);
    removeLeftovers(folders->files.get(), true, true);
    return QString();
}

// Every file of the run, with its picture name and whether it is drawn again.
// Names stay with their files from run to run; new files get names that no
// file of the last run holds, so that no picture is drawn over another's.
std::vector<Item> itemsOf(const GalleryOptions &options, const Folders &folders,
                          const Previous &previous)
{
    QSet<QString> taken;
    for (const QString &name : previous.names)
        taken.insert(name);
    std::vector<Item> items;
    std::vector<Listed> found = listFiles(options.inputs);
    const QStringList shown = shownNames(found);
    for (std::size_t i = 0; i < found.size(); ++i) {
        Item item;
        item.path = found[i].path;
        item.file = shown[int(i)];
        item.printed = displayPath(found[i].path);
        if (!found[i].problem.isEmpty()) {
            item.reason = found[i].problem;
            items.push_back(item);
            continue;
        }
        item.stamp = fileStamp(item.path);
        const auto last = previous.drawn.constFind(item.file);
        if (last != previous.drawn.constEnd() && last->stamp == item.stamp &&
            havePicture(folders.images.get(), last->name) &&
            havePicture(folders.thumbnails.get(), last->name)) {
            item.name = last->name;
            item.entry = last->entry;
        } else {
            item.name = previous.names.value(item.file);
            if (item.name.isEmpty()) {
                item.name = pictureName(item.file, taken);
                taken.insert(item.name);
            }
            item.draw = true;
        }
        items.push_back(item);
    }
    return items;
}

// Every picture name of the last run and of this one, by file, until its
// pictures are known to be whole or are removed; `unchanged` gets the items
// kept as they were, whose pictures are whole.
QHash<QString, QString> pendingPictures(const Previous &previous, const std::vector<Item> &items,
                                        std::vector<const Item *> *unchanged)
{
    QHash<QString, QString> pending;
    for (auto name = previous.names.begin(); name != previous.names.end(); ++name)
        pending.insert(name.value(), name.key());
    for (const Item &item : items) {
        if (!item.name.isEmpty())
            pending.insert(item.name, item.file);
        if (item.reason.isEmpty() && !item.draw) {
            unchanged->push_back(&item);
            pending.remove(item.name);
        }
    }
    return pending;
}

// The copies of the files drawn now, and of those kept whose copy is not
// there yet (the first run with --with-files).
void copyGameFiles(const Folders &folders, std::vector<Item> &items)
{
    for (Item &item : items) {
        if (!item.reason.isEmpty())
            continue;
        const QByteArray copy = copyFile(item.name, item.entry.copySuffix);
        if (!item.draw && haveRegularFile(folders.files.get(), copy))
            item.download = QString::fromLatin1(filesFolder + '/' + copy);
        else
            item.reason = copyGameFile(folders, item);
    }
}

// The catalogue and the page, written as the entries are made: neither is
// ever held whole. Each item that is whole goes into `complete` and out of
// `pending`; the counts and failures into `result`. The reason when either
// file could not be written.
QString writePageAndCatalogue(const Folders &folders, const EntryStore &store,
                              std::vector<Item> &items, QHash<QString, QString> *pending,
                              std::vector<const Item *> *complete, GalleryResult *result)
{
    QByteArray pageHead;
    QByteArray pageTail;
    if (!galleryPageParts(&pageHead, &pageTail))
        return QStringLiteral("this build of the program has no gallery page");
    FileCommit catalogue(folders.top.get(), catalogueName, Durability::SyncLater);
    FileCommit page(folders.top.get(), pageName, Durability::SyncLater);
    GatheredWrites catalogueWrites(catalogue);
    GatheredWrites pageWrites(page);
    CompactCatalogue compact;
    catalogueWrites.write("{\"files\":[");
    pageWrites.write(pageHead + compact.start());
    for (Item &item : items) {
        QByteArray entry = item.reason.isEmpty() ? item.entry.get(store) : QByteArray();
        if (item.reason.isEmpty() && entry.isEmpty())
            item.reason = QStringLiteral("its entry could not be read back from the gallery's "
                                         "temporary file");
        if (item.reason.isEmpty()) {
            complete->push_back(&item);
            pending->remove(item.name);
            if (!item.download.isEmpty()) {
                entry.chop(1); // the closing brace
                entry += ",\"download\":" + jsonString(item.download) + '}';
            }
            ++(item.draw ? result->drawn : result->kept);
        } else {
            entry = failureEntry(item.file, item.reason);
            result->failures.append({item.printed, item.reason});
        }
        catalogueWrites.write((result->files == 0 ? "\n" : ",\n") + entry);
        pageWrites.write(compact.row(entry));
        ++result->files;
    }
    catalogueWrites.write(result->files == 0 ? "]}\n" : "\n]}\n");
    catalogueWrites.flush();
    pageWrites.write(compact.end() + pageTail);
    pageWrites.flush();
    for (auto &[name, commit] :
         {std::pair<const QByteArray &, FileCommit &>{catalogueName, catalogue},
          std::pair<const QByteArray &, FileCommit &>{pageName, page}}) {
        QString why;
        if (!commit.commit(&why))
            return QStringLiteral("cannot write ") + folders.display(name) + QStringLiteral(": ") +
                   why;
    }
    return QString();
}

} // namespace

GalleryResult buildGallery(const GalleryOptions &options)
{
    GalleryResult result;
    Folders folders;
    result.error = openCleanFolders(options, &folders);
    if (!result.error.isEmpty())
        return result;
    const QString settings = settingsOf(options);
    EntryStore store(folders.top.get());
    const Previous previous = readState(folders.top.get(), settings, store);
    std::vector<Item> items = itemsOf(options, folders, previous);
    std::vector<const Item *> unchanged;
    QHash<QString, QString> pending = pendingPictures(previous, items, &unchanged);
    // Before any picture is drawn, the state says that the pictures being drawn
    // are not to be trusted: a run killed on the way leaves a gallery that the
    // next run draws again, whatever the settings.
    if (std::any_of(items.begin(), items.end(), [](const Item &item) { return item.draw; })) {
        result.error = writeState(folders, store, settings, unchanged, pending);
        if (!result.error.isEmpty())
            return result;
    }

    drawItems(items, options, folders, store);
    if (options.withFiles)
        copyGameFiles(folders, items);
    // The pictures are on the disk before any page that shows them.
    result.error = syncFolders(folders, QStringLiteral("pictures"));
    if (!result.error.isEmpty())
        return result;
    std::vector<const Item *> complete;
    result.error = writePageAndCatalogue(folders, store, items, &pending, &complete, &result);
    if (!result.error.isEmpty())
        return result;
    result.error = syncFolders(folders, QStringLiteral("page and catalogue"));
    if (!result.error.isEmpty())
        return result;

    // Only now that the page no longer shows them: the pictures of files that
    // are gone or failed this time (a file can fail after its first picture was
    // written). Then the state, which no longer needs their names.
    for (auto name = pending.begin(); name != pending.end(); ++name)
        removePictures(folders, name.key());
    if (!options.withFiles)
        for (const Item *item : complete)
            removeCopies(folders, item->name);
    result.error = writeState(folders, store, settings, complete, {});
    return result;
}
