#ifndef ORVINDEL_TESTS_INLINEDCATALOGUE_H
#define ORVINDEL_TESTS_INLINEDCATALOGUE_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The text of the catalogue that a gallery page carries inside its
// <script type="application/json" id="catalogue"> element; empty without one.
inline QByteArray inlinedCatalogueText(const QByteArray &page)
{
    const QByteArray opening = "<script type=\"application/json\" id=\"catalogue\">";
    const qsizetype start = page.indexOf(opening);
    if (start < 0)
        return QByteArray();
    const qsizetype from = start + opening.size();
    return page.mid(from, page.indexOf("</script>", from) - from);
}

// A value of the compact form as JSON again: an array that starts with a
// shape's number is an object with that shape's keys, one that starts with -1
// an array of the rest.
inline QJsonValue expandedValue(const QJsonValue &value, const QJsonArray &shapes)
{
    if (!value.isArray())
        return value;
    const QJsonArray array = value.toArray();
    const int first = array.isEmpty() ? -2 : array.first().toInt(-2);
    QJsonArray items;
    for (qsizetype i = 1; i < array.size(); ++i)
        items.append(expandedValue(array.at(i), shapes));
    if (first == -1)
        return items;
    const QJsonArray keys =
        first >= 0 && first < shapes.size() ? shapes.at(first).toArray() : QJsonArray();
    if (first < 0 || keys.size() != items.size())
        return QJsonValue(QStringLiteral("not of the compact form"));
    QJsonObject object;
    for (qsizetype i = 0; i < keys.size(); ++i)
        object.insert(keys.at(i).toString(), items.at(i));
    return object;
}

// The files of the catalogue that a gallery page carries, as catalogue.json
// gives them.
inline QJsonArray inlinedCatalogueFiles(const QByteArray &page)
{
    const QJsonObject data = QJsonDocument::fromJson(inlinedCatalogueText(page)).object();
    const QJsonArray shapes = data.value(QStringLiteral("shapes")).toArray();
    QJsonArray files;
    for (const QJsonValue &row : data.value(QStringLiteral("files")).toArray())
        files.append(expandedValue(row, shapes));
    return files;
}

#endif
