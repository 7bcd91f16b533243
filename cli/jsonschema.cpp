/*
 * Walks a JSON value and a schema together and answers yes or no, without saying which rule
 * failed. The entry point picks the whole schema or one named definition, and each keyword group
 * that meets a nested schema comes back through check one level deeper. On the way back up,
 * passing schemas hand their parent the names of the object members they looked at, which is what
 * unevaluatedProperties works from. Nothing in the class changes during a check; the names travel
 * in sets owned by the callers.
 */
#include "cli/jsonschema.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace {

// A schema of ours nests a few levels; a loop of $refs would not end.
constexpr int deepest = 64;

// JSON has a single number type, so 3.0 counts as an integer and 3.5, whose floor is 3, does not.
// Infinity equals its own floor, hence the separate test for finiteness.
bool isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::floor(number) == number;
}

bool hasType(const QJsonValue &value, const QString &type)
{
    if (type == QLatin1String("object"))
        return value.isObject();
    if (type == QLatin1String("array"))
        return value.isArray();
    if (type == QLatin1String("string"))
        return value.isString();
    if (type == QLatin1String("boolean"))
        return value.isBool();
    if (type == QLatin1String("null"))
        return value.isNull();
    if (type == QLatin1String("number"))
        return value.isDouble() && std::isfinite(value.toDouble());
    if (type == QLatin1String("integer"))
        return isInteger(value);
    // A type name outside these seven matches no value, so a misspelt type refuses instead of
    // letting everything through.
    return false;
}

// The keywords that say nothing about the value.
bool isAnnotation(const QString &keyword)
{
    // $defs belongs here because a definition constrains nothing until a $ref leads to it.
    static const QSet<QString> annotations{
        QStringLiteral("$schema"), QStringLiteral("$id"),         QStringLiteral("$defs"),
        QStringLiteral("title"),   QStringLiteral("description"), QStringLiteral("$comment")};
    return annotations.contains(keyword);
}

// Every keyword of the schema is one this class checks or one that says
// nothing about the value: a check it does not know is never taken for passed.
bool knowsEveryKeyword(const QJsonObject &schema)
{
    // A keyword added here also needs its check in one of the groups below, or it would pass
    // unchecked. Nested schemas are not searched here; each is held to this list when check
    // reaches it.
    static const QSet<QString> known{
        QStringLiteral("$ref"),     QStringLiteral("type"),
        QStringLiteral("enum"),     QStringLiteral("const"),
        QStringLiteral("required"), QStringLiteral("properties"),
        QStringLiteral("items"),    QStringLiteral("additionalProperties"),
        QStringLiteral("minimum"),  QStringLiteral("unevaluatedProperties"),
        QStringLiteral("maximum"),  QStringLiteral("minLength"),
        QStringLiteral("pattern"),  QStringLiteral("allOf"),
        QStringLiteral("anyOf"),    QStringLiteral("oneOf"),
        QStringLiteral("not"),      QStringLiteral("if"),
        QStringLiteral("then"),     QStringLiteral("else")};
    for (auto keyword = schema.begin(); keyword != schema.end(); ++keyword)
        if (!known.contains(keyword.key()) && !isAnnotation(keyword.key()))
            return false;
    return true;
}

// type, enum and const.
bool checkKind(const QJsonObject &schema, const QJsonValue &value)
{
    if (schema.contains(QStringLiteral("type"))) {
        const QJsonValue type = schema.value(QStringLiteral("type"));
        bool matches = false;
        // A list of types is a choice: ["string", "null"] takes a text or null.
        if (type.isArray()) {
            for (const QJsonValue &one : type.toArray())
                matches = matches || hasType(value, one.toString());
        } else {
            matches = hasType(value, type.toString());
        }
        if (!matches)
            return false;
    }
    if (schema.contains(QStringLiteral("enum")) &&
        !schema.value(QStringLiteral("enum")).toArray().contains(value))
        return false;
    // The presence test comes first because a const of null is a real constraint, while a missing
    // one is none.
    return !schema.contains(QStringLiteral("const")) ||
           schema.value(QStringLiteral("const")) == value;
}

// A number's minimum and maximum, a string's minLength and pattern.
bool checkBounds(const QJsonObject &schema, const QJsonValue &value)
{
    // Both bounds are inclusive: a minimum of 1 takes 1 and refuses 0.5. A value of another type
    // passes, as these keywords speak of numbers alone.
    if (value.isDouble()) {
        const double number = value.toDouble();
        const QJsonValue minimum = schema.value(QStringLiteral("minimum"));
        const QJsonValue maximum = schema.value(QStringLiteral("maximum"));
        if (!std::isfinite(number) || (minimum.isDouble() && number < minimum.toDouble()) ||
            (maximum.isDouble() && number > maximum.toDouble()))
            return false;
    }
    if (value.isString()) {
        const QString text = value.toString();
        // The length is counted in code points, not in QString's UTF-16 units: one emoji outside
        // the basic plane has size() 2 but counts as 1 here.
        const QJsonValue minLength = schema.value(QStringLiteral("minLength"));
        if (minLength.isDouble() && double(text.toUcs4().size()) < minLength.toDouble())
            return false;
        if (schema.contains(QStringLiteral("pattern"))) {
            // The match may lie anywhere in the text, so the pattern b takes "abc"; a pattern for
            // the whole text needs its own anchors. One that does not compile refuses every
            // string.
            const QRegularExpression pattern(schema.value(QStringLiteral("pattern")).toString());
            if (!pattern.isValid() || !pattern.match(text).hasMatch())
                return false;
        }
    }
    return true;
}

} // namespace

bool JsonSchema::accepts(const QJsonValue &value, const QString &definition) const
{
    QJsonValue schema = root;
    if (!definition.isEmpty()) {
        const QJsonObject definitions = root.value(QStringLiteral("$defs")).toObject();
        if (!definitions.contains(definition))
            return false;
        schema = definitions.value(definition);
    }
    // The top level has no parent to use these names, so they are dropped.
    QSet<QString> evaluated;
    return check(schema, value, &evaluated, 0);
}

bool JsonSchema::check(const QJsonValue &schema, const QJsonValue &value, QSet<QString> *evaluated,
                       int depth) const
{
    if (depth > deepest)
        return false;
    // The schema true takes any value and false takes none, which is how "additionalProperties":
    // false forbids extra members.
    if (schema.isBool())
        return schema.toBool();
    if (!schema.isObject())
        return false;
    // A fresh set keeps a failing schema's names from reaching the parent. It also means that
    // unevaluatedProperties inside a part of allOf does not see what the sibling parts looked at.
    QSet<QString> here;
    if (!checkObject(schema.toObject(), value, &here, depth))
        return false;
    // The properties a passing subschema looked at count as looked at by its
    // parent, for unevaluatedProperties.
    evaluated->unite(here);
    return true;
}

bool JsonSchema::checkObject(const QJsonObject &schema, const QJsonValue &value,
                             QSet<QString> *evaluated, int depth) const
{
    // In this order: unevaluatedProperties comes last, after every keyword
    // that may look at a property.
    return knowsEveryKeyword(schema) && checkReference(schema, value, evaluated, depth) &&
           checkKind(schema, value) && checkBounds(schema, value) &&
           checkItems(schema, value, depth) && checkProperties(schema, value, evaluated, depth) &&
           checkCombinations(schema, value, evaluated, depth) &&
           checkUnevaluated(schema, value, evaluated, depth);
}

bool JsonSchema::checkReference(const QJsonObject &schema, const QJsonValue &value,
                                QSet<QString> *evaluated, int depth) const
{
    // The keywords beside a $ref still apply: this group passing lets the later ones run.
    if (!schema.contains(QStringLiteral("$ref")))
        return true;
    const QString reference = schema.value(QStringLiteral("$ref")).toString();
    const QString prefix = QStringLiteral("#/$defs/");
    if (!reference.startsWith(prefix))
        return false;
    const QJsonObject definitions = root.value(QStringLiteral("$defs")).toObject();
    // What follows the prefix is one key of $defs, taken literally: "#/$defs/a/b" looks for a
    // definition named "a/b".
    const QString name = reference.mid(prefix.size());
    return definitions.contains(name) &&
           check(definitions.value(name), value, evaluated, depth + 1);
}

bool JsonSchema::checkItems(const QJsonObject &schema, const QJsonValue &value, int depth) const
{
    if (!value.isArray() || !schema.contains(QStringLiteral("items")))
        return true;
    const QJsonValue items = schema.value(QStringLiteral("items"));
    for (const QJsonValue &item : value.toArray()) {
        // An item's member names belong to another object than the one the caller tracks, so they
        // are not passed up.
        QSet<QString> inner;
        if (!check(items, item, &inner, depth + 1))
            return false;
    }
    return true;
}

bool JsonSchema::checkProperties(const QJsonObject &schema, const QJsonValue &value,
                                 QSet<QString> *evaluated, int depth) const
{
    if (!value.isObject())
        return true;
    const QJsonObject object = value.toObject();
    for (const QJsonValue &name : schema.value(QStringLiteral("required")).toArray())
        if (!object.contains(name.toString()))
            return false;
    const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
    // The loop follows the value's members, so a listed property that is absent passes unless
    // required names it. With properties {a}, no additionalProperties and the value {a, b}, a is
    // marked and b is left for unevaluatedProperties.
    for (auto member = object.begin(); member != object.end(); ++member) {
        QSet<QString> inner;
        if (properties.contains(member.key())) {
            if (!check(properties.value(member.key()), member.value(), &inner, depth + 1))
                return false;
            evaluated->insert(member.key());
        } else if (schema.contains(QStringLiteral("additionalProperties"))) {
            if (!check(schema.value(QStringLiteral("additionalProperties")), member.value(), &inner,
                       depth + 1))
                return false;
            evaluated->insert(member.key());
        }
    }
    return true;
}

bool JsonSchema::checkCombinations(const QJsonObject &schema, const QJsonValue &value,
                                   QSet<QString> *evaluated, int depth) const
{
    for (const QJsonValue &part : schema.value(QStringLiteral("allOf")).toArray())
        if (!check(part, value, evaluated, depth + 1))
            return false;
    if (schema.contains(QStringLiteral("anyOf"))) {
        bool any = false;
        // The check stands left of || so that every part runs even after one has passed; otherwise
        // the members seen by later passing parts would be missing from the set.
        for (const QJsonValue &part : schema.value(QStringLiteral("anyOf")).toArray())
            any = check(part, value, evaluated, depth + 1) || any;
        if (!any)
            return false;
    }
    if (schema.contains(QStringLiteral("oneOf"))) {
        int passing = 0;
        // Exactly one part has passed when this set is merged, so it holds that part's names
        // alone.
        QSet<QString> passed;
        for (const QJsonValue &part : schema.value(QStringLiteral("oneOf")).toArray())
            passing += check(part, value, &passed, depth + 1) ? 1 : 0;
        if (passing != 1)
            return false;
        evaluated->unite(passed);
    }
    if (schema.contains(QStringLiteral("not"))) {
        QSet<QString> ignored;
        if (check(schema.value(QStringLiteral("not")), value, &ignored, depth + 1))
            return false;
    }
    if (schema.contains(QStringLiteral("if"))) {
        // A failing condition refuses nothing: it selects else, and check then adds none of its
        // names. A missing branch passes.
        const bool condition =
            check(schema.value(QStringLiteral("if")), value, evaluated, depth + 1);
        const QString branch = condition ? QStringLiteral("then") : QStringLiteral("else");
        if (schema.contains(branch) && !check(schema.value(branch), value, evaluated, depth + 1))
            return false;
    }
    return true;
}

// Whatever no other keyword of this schema or its passing parts looked at.
bool JsonSchema::checkUnevaluated(const QJsonObject &schema, const QJsonValue &value,
                                  QSet<QString> *evaluated, int depth) const
{
    if (!value.isObject() || !schema.contains(QStringLiteral("unevaluatedProperties")))
        return true;
    const QJsonObject object = value.toObject();
    const QJsonValue rest = schema.value(QStringLiteral("unevaluatedProperties"));
    for (auto member = object.begin(); member != object.end(); ++member) {
        if (evaluated->contains(member.key()))
            continue;
        QSet<QString> inner;
        if (!check(rest, member.value(), &inner, depth + 1))
            return false;
        // Marked so that an enclosing schema's unevaluatedProperties does not judge the member
        // again.
        evaluated->insert(member.key());
    }
    return true;
}
