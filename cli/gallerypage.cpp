#include "cli/gallerypage.h"

#include <QFile>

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
    const QByteArray marker = "@CATALOGUE@";
    const int at = int(page.indexOf(marker));
    if (at < 0)
        return QByteArray(); // the page is built into the program; a test sees to it
    // Inside a <script> element the browser looks for "</script" and "<!--" before
    // any JSON is parsed, so no '<' may stay literal; '>' and '&' go the same way
    // for good measure. Outside strings JSON has none of the three, and inside a
    // string \u003c is the same character to JSON.parse.
    QByteArray data = catalogue;
    data.replace('<', "\\u003c").replace('>', "\\u003e").replace('&', "\\u0026");
    return page.replace(at, int(marker.size()), data);
}
