#include "cli/gallery/gallerypage.h"

#include "words/wordstable.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The CSP source of the text of the page's one element with this opening tag,
// e.g. 'sha256-...'; empty when the page has no such element.
QByteArray hashSource(const QByteArray &page, const QByteArray &opening, const QByteArray &closing)
{
    const qsizetype start = page.indexOf(opening);
    const qsizetype end = page.indexOf(closing, start);
    if (start < 0 || end < 0)
        return QByteArray();
    const QByteArray text = page.mid(start + opening.size(), end - start - opening.size());
    return "'sha256-" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64() +
           '\'';
}

// JSON text made safe inside a <script> element: there the browser looks for
// "</script" and "<!--" before any JSON is parsed, so no '<' may stay literal;
// '>' and '&' go the same way for good measure. Outside strings JSON has none
// of the three, and inside a string \u003c is the same character to JSON.parse.
QByteArray scriptSafe(QByteArray json)
{
    return json.replace('<', "\\u003c").replace('>', "\\u003e").replace('&', "\\u0026");
}

QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray catalogueDocument(const QVector<QByteArray> &entries)
{
    QByteArray document = "{\"files\":[";
    for (int i = 0; i < entries.size(); ++i)
        document += (i == 0 ? "\n" : ",\n") + entries[i];
    return document + (entries.isEmpty() ? "]}\n" : "\n]}\n");
}

QByteArray CompactCatalogue::start() const
{
    return "{\"files\":[";
}

QByteArray CompactCatalogue::compact(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QStringList keys = object.keys();
        const QString id = keys.join('\n');
        auto number = shapeNumbers.constFind(id);
        if (number == shapeNumbers.constEnd()) {
            number = shapeNumbers.insert(id, int(shapes.size()));
            shapes.append(keys);
        }
        QByteArray json = '[' + QByteArray::number(*number);
        for (const QString &key : keys)
            json += ',' + compact(object.value(key));
        return json + ']';
    }
    if (value.isArray()) {
        QByteArray json = "[-1";
        for (const QJsonValue &item : value.toArray())
            json += ',' + compact(item);
        return json + ']';
    }
    return jsonText(value);
}

QByteArray CompactCatalogue::row(const QByteArray &entry)
{
    const QJsonDocument document = QJsonDocument::fromJson(entry);
    const QByteArray text = document.isObject() ? compact(document.object()) : QByteArray("null");
    return scriptSafe((rows++ == 0 ? "\n" : ",\n") + text);
}

QByteArray CompactCatalogue::end() const
{
    QJsonArray list;
    for (const QStringList &keys : shapes)
        list.append(QJsonArray::fromStringList(keys));
    return scriptSafe((rows ? "\n]," : "],") + QByteArray("\"shapes\":") +
                      QJsonDocument(list).toJson(QJsonDocument::Compact) + "}\n");
}

bool galleryPageParts(QByteArray *head, QByteArray *tail)
{
    QFile file(QStringLiteral(":/gallery/gallerypage.html"));
    QByteArray page = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The page may run its own script and style and show the pictures beside it,
    // and nothing else: no text of a file can make it load from elsewhere or
    // send anything anywhere.
    const QByteArray script = hashSource(page, "<script>", "</script>");
    const QByteArray style = hashSource(page, "<style>", "</style>");
    const QByteArray policyMarker = "@POLICY@";
    const int policyAt = int(page.indexOf(policyMarker));
    if (script.isEmpty() || style.isEmpty() || policyAt < 0)
        return false; // the page is built into the program; a test sees to it
    page.replace(policyAt, int(policyMarker.size()),
                 "default-src 'none'; script-src " + script + "; style-src " + style +
                     "; img-src 'self'; base-uri 'none'; form-action 'none'");
    // The page's script writes the facts in the program's own words.
    const QByteArray wordsMarker = "@WORDS@";
    const qsizetype wordsAt = page.indexOf(wordsMarker);
    if (wordsAt < 0)
        return false;
    page.replace(wordsAt, wordsMarker.size(), QByteArray::fromStdString(wordsTableJson()));
    const QByteArray marker = "@CATALOGUE@";
    const qsizetype at = page.indexOf(marker);
    if (at < 0)
        return false;
    *head = page.left(at);
    *tail = page.mid(at + marker.size());
    return true;
}

QByteArray galleryPage(const QByteArray &catalogue)
{
    QByteArray head;
    QByteArray tail;
    if (!galleryPageParts(&head, &tail))
        return QByteArray();
    CompactCatalogue compact;
    QByteArray page = head + compact.start();
    const QJsonArray files = QJsonDocument::fromJson(catalogue).object().value("files").toArray();
    for (const QJsonValue &entry : files)
        page += compact.row(QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact));
    return page + compact.end() + tail;
}
