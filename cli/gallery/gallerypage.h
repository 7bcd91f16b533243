#ifndef ORVINDEL_CLI_GALLERY_GALLERYPAGE_H
#define ORVINDEL_CLI_GALLERY_GALLERYPAGE_H

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QVector>

// The catalogue of a gallery, {"files": [...]}, from its entries in order: each
// entry one JSON object, a file's --info object with its pictures or the
// {"file": ..., "error": ...} of a file that failed.
QByteArray catalogueDocument(const QVector<QByteArray> &entries);

// The copy of the catalogue that the page carries, made one entry at a time:
// {"files": [ROW, ...], "shapes": [[KEY, ...], ...]}. Each object of an entry,
// the entry itself included, becomes an array of its shape's number and its
// values in the order of that shape's keys, and each array an array of -1 and
// its items; so a gallery's keys are written once however many files it has.
// Its text is safe inside the page's <script> element as it comes.
class CompactCatalogue
{
public:
    // The start of the data, before the first row.
    QByteArray start() const;
    // The text of one more entry (an entry that is not a JSON object becomes
    // null).
    QByteArray row(const QByteArray &entry);
    // The end of the data, after the last row: the shapes.
    QByteArray end() const;

private:
    QByteArray compact(const class QJsonValue &value);

    QVector<QStringList> shapes;
    QHash<QString, int> shapeNumbers; // by the keys joined with '\n'
    int rows = 0;
};

// The gallery's index.html as the text before and after its catalogue's data:
// the page's markup, style and script, with the words its script writes the
// facts in (wordsTableJson), so that it works opened from disk as from any web
// server. False only when the program was built without its page.
bool galleryPageParts(QByteArray *head, QByteArray *tail);

// The whole page with the catalogue's entries inlined in the compact form.
// Empty only when the program was built without its page.
QByteArray galleryPage(const QByteArray &catalogue);

#endif
