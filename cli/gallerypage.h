#ifndef ORVINDEL_CLI_GALLERYPAGE_H
#define ORVINDEL_CLI_GALLERYPAGE_H

#include <QByteArray>
#include <QVector>

// The catalogue of a gallery, {"files": [...]}, from its entries in order: each
// entry one JSON object, a file's --info object with its pictures or the
// {"file": ..., "error": ...} of a file that failed.
QByteArray catalogueDocument(const QVector<QByteArray> &entries);

// The gallery's index.html: the page's markup, style and script with the
// catalogue inlined, so that it works opened from disk as from any web server.
// Empty only when the program was built without its page.
QByteArray galleryPage(const QByteArray &catalogue);

#endif
