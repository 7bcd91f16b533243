#ifndef ORVINDEL_CLI_JSONSCHEMA_H
#define ORVINDEL_CLI_JSONSCHEMA_H

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>

// Holds JSON values to a JSON Schema (draft 2020-12) of this program's own: the
// keywords its schemas use ($ref to "#/$defs/...", type, enum, const, required,
// properties, additionalProperties, unevaluatedProperties, items, minimum,
// maximum, minLength, pattern, allOf, anyOf, oneOf, not, if/then/else). A
// schema with any other keyword that constrains a value accepts nothing, so
// that a check this class does not know is never taken for passed.
class JsonSchema
{
public:
    explicit JsonSchema(const QJsonObject &schema) : root(schema) {}

    // Whether the value holds to the definition "#/$defs/NAME" of the schema, or
    // to the whole schema when the name is empty. False when there is no such
    // definition.
    bool accepts(const QJsonValue &value, const QString &definition = QString()) const;

private:
    bool check(const QJsonValue &schema, const QJsonValue &value, QSet<QString> *evaluated,
               int depth) const;
    bool checkObject(const QJsonObject &schema, const QJsonValue &value, QSet<QString> *evaluated,
                     int depth) const;
    // The keywords that look into other schemas, each group on its own.
    bool checkReference(const QJsonObject &schema, const QJsonValue &value,
                        QSet<QString> *evaluated, int depth) const;
    bool checkItems(const QJsonObject &schema, const QJsonValue &value, int depth) const;
    bool checkProperties(const QJsonObject &schema, const QJsonValue &value,
                         QSet<QString> *evaluated, int depth) const;
    bool checkCombinations(const QJsonObject &schema, const QJsonValue &value,
                           QSet<QString> *evaluated, int depth) const;
    bool checkUnevaluated(const QJsonObject &schema, const QJsonValue &value,
                          QSet<QString> *evaluated, int depth) const;

    QJsonObject root;
};

#endif
