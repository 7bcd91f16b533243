#include "cli/gallerypage.h"

#include <QCryptographicHash>
#include <QFile>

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

} // namespace

QByteArray catalogueDocument(const QVector<QByteArray> &entries)
{
    QByteArray document = "{\"files\":[";
    for (int i = 0; i < entries.size(); ++i)
        document += (i == 0 ? "\n" : ",\n") + entries[i];
    return document + (entries.isEmpty() ? "]}\n" : "\n]}\n");
}

QByteArray galleryPage(const QByteArray &catalogue)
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
        return QByteArray(); // the page is built into the program; a test sees to it
    page.replace(policyAt, int(policyMarker.size()),
                 "default-src 'none'; script-src " + script + "; style-src " + style +
                     "; img-src 'self'; base-uri 'none'; form-action 'none'");
    const QByteArray marker = "@CATALOGUE@";
    const int at = int(page.indexOf(marker));
    if (at < 0)
        return QByteArray();
    // Inside a <script> element the browser looks for "</script" and "<!--" before
    // any JSON is parsed, so no '<' may stay literal; '>' and '&' go the same way
    // for good measure. Outside strings JSON has none of the three, and inside a
    // string \u003c is the same character to JSON.parse.
    QByteArray data = catalogue;
    data.replace('<', "\\u003c").replace('>', "\\u003e").replace('&', "\\u0026");
    return page.replace(at, int(marker.size()), data);
}
