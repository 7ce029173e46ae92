#pragma once

#include "json/JsonNode.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <concepts>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace orvanta {

// How a type travels as JSON: `static T decode(const JsonNode&)` and
// `static QCborValue encode(const T&)`. Specialised below for the plain types; records get it
// from a field table (`jsonFields()`) or from their own `fromJson` / `toJson`.
template<typename T, typename Enable = void>
struct JsonCoding;

// Encodes the member `key` of an object (or "Index n" of an array), so that a value JSON has no
// form for is reported with the path that leads to it.
template<typename T>
QCborValue encodeMember(const QString &key, const T &value)
{
    try {
        return JsonCoding<T>::encode(value);
    } catch (const EncodingError &e) {
        QStringList path{key};
        path += e.codingPath();
        throw EncodingError(path, e.debugDescription());
    }
}

// Builds a JSON object for a record's `toJson`. Absent optionals are left out, never null.
class JsonObjectBuilder
{
public:
    template<typename T>
    void set(const QString &key, const T &value)
    {
        m_map.insert(key, encodeMember(key, value));
    }

    template<typename T>
    void setOptional(const QString &key, const std::optional<T> &value)
    {
        if (value)
            set(key, *value);
    }

    QCborMap map() const { return m_map; }

private:
    QCborMap m_map;
};

template<typename T>
struct IsOptional : std::false_type {};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template<typename T>
T JsonObject::required(const QString &key) const
{
    return JsonCoding<T>::decode(requiredMember(key));
}

template<typename T>
std::optional<T> JsonObject::optional(const QString &key) const
{
    const std::optional<JsonNode> node = member(key);
    if (!node || node->isNull())
        return std::nullopt;
    return JsonCoding<T>::decode(*node);
}

// ---- plain types --------------------------------------------------------------------------

template<>
struct JsonCoding<QString>
{
    static QString decode(const JsonNode &node) { return node.toString(); }
    static QCborValue encode(const QString &value) { return QCborValue(value); }
};

template<>
struct JsonCoding<qint64>
{
    static qint64 decode(const JsonNode &node) { return node.toInteger(); }
    static QCborValue encode(qint64 value) { return QCborValue(value); }
};

template<>
struct JsonCoding<int>
{
    static int decode(const JsonNode &node)
    {
        const qint64 value = node.toInteger();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            node.failCorrupted(QStringLiteral("Parsed JSON number <%1> does not fit in Int32.").arg(value));
        return int(value);
    }
    static QCborValue encode(int value) { return QCborValue(qint64(value)); }
};

template<>
struct JsonCoding<double>
{
    static double decode(const JsonNode &node) { return node.toDouble(); }
    // A double stays a double on the wire; non-finite values are refused when written.
    static QCborValue encode(double value) { return QCborValue(value); }
};

template<>
struct JsonCoding<bool>
{
    static bool decode(const JsonNode &node) { return node.toBool(); }
    static QCborValue encode(bool value) { return QCborValue(value); }
};

// ISO-8601 internet date-times in UTC with whole seconds and "Z" ("2026-03-05T14:07:09Z").
// Reading also takes an explicit offset, as any ISO-8601 reader would. An invalid date (the
// modification time of a file that has gone, say) has no such text and is refused: written as
// "" it would make the whole file unreadable at the next load.
template<>
struct JsonCoding<QDateTime>
{
    static QDateTime decode(const JsonNode &node)
    {
        const std::optional<QDateTime> value = fromText(node.toString());
        if (!value)
            node.failCorrupted(QStringLiteral("Expected date string to be ISO8601-formatted."));
        return *value;
    }
    static QCborValue encode(const QDateTime &value)
    {
        if (!value.isValid())
            throw EncodingError({}, QStringLiteral("Unable to encode an invalid date."));
        return QCborValue(value.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    }

    // The date a text stands for, in UTC, or nothing when it is no ISO-8601 date-time with a
    // zone. The form this layer writes is read without the general parser: a catalog holds
    // two per file.
    static std::optional<QDateTime> fromText(QStringView text)
    {
        if (std::optional<QDateTime> written = fromWrittenForm(text))
            return written;
        const bool hasZone = text.endsWith(QLatin1Char('Z')) || text.endsWith(QLatin1Char('z'))
            || (text.size() > 6 && (text.at(text.size() - 6) == QLatin1Char('+') || text.at(text.size() - 6) == QLatin1Char('-'))
                && text.at(text.size() - 3) == QLatin1Char(':'));
        const QDateTime value = QDateTime::fromString(text.toString(), Qt::ISODate);
        if (!hasZone || !value.isValid())
            return std::nullopt;
        return value.toUTC();
    }

private:
    // Exactly "yyyy-MM-ddTHH:mm:ssZ" with a valid date and an hour below 24; anything else (an
    // offset, a fraction, the hour 24) goes to the general parser.
    static std::optional<QDateTime> fromWrittenForm(QStringView text)
    {
        if (text.size() != 20 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u'T' || text.at(13) != u':'
            || text.at(16) != u':' || text.at(19) != u'Z')
            return std::nullopt;
        auto number = [&](qsizetype from, qsizetype digits) -> int {
            int value = 0;
            for (qsizetype i = from; i < from + digits; ++i) {
                const char16_t c = text.at(i).unicode();
                if (c < u'0' || c > u'9')
                    return -1;
                value = value * 10 + (c - u'0');
            }
            return value;
        };
        const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
        const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
        if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || second < 0)
            return std::nullopt;
        const QDate date(year, month, day);
        const QTime time(hour, minute, second);
        if (!date.isValid() || !time.isValid())
            return std::nullopt;
        return QDateTime(date, time, Qt::UTC);
    }
};

// Upper-case text without braces ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
template<>
struct JsonCoding<QUuid>
{
    static QUuid decode(const JsonNode &node)
    {
        const QUuid value = QUuid::fromString(node.toString());
        if (value.isNull() && node.toString() != QLatin1String("00000000-0000-0000-0000-000000000000"))
            node.failCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."));
        return value;
    }
    static QCborValue encode(const QUuid &value)
    {
        return QCborValue(value.toString(QUuid::WithoutBraces).toUpper());
    }
};

// Binary data travels as Base64 text.
template<>
struct JsonCoding<QByteArray>
{
    static QByteArray decode(const JsonNode &node)
    {
        auto result = QByteArray::fromBase64Encoding(node.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            node.failCorrupted(QStringLiteral("Encountered Data is not valid Base64."));
        return *result;
    }
    static QCborValue encode(const QByteArray &value) { return QCborValue(QString::fromLatin1(value.toBase64())); }
};

template<typename T>
struct JsonCoding<QList<T>>
{
    static QList<T> decode(const JsonNode &node)
    {
        QList<T> result;
        const QList<JsonNode> elements = node.toArray();
        result.reserve(elements.size());
        for (const JsonNode &element : elements)
            result.append(JsonCoding<T>::decode(element));
        return result;
    }
    static QCborValue encode(const QList<T> &value)
    {
        QCborArray array;
        for (const T &element : value)
            array.append(encodeMember(QStringLiteral("Index %1").arg(array.size()), element));
        return array;
    }
};

template<typename T>
struct JsonCoding<QMap<QString, T>>
{
    static QMap<QString, T> decode(const JsonNode &node)
    {
        QMap<QString, T> result;
        const JsonObject object = node.toObject();
        // Straight from the iterator: looking each key up again would cost n² for n members.
        for (auto it = object.map().begin(); it != object.map().end(); ++it) {
            const QString key = it.key().toString();
            QStringList path = object.codingPath();
            path.append(key);
            result.insert(key, JsonCoding<T>::decode(JsonNode(it.value(), std::move(path))));
        }
        return result;
    }
    static QCborValue encode(const QMap<QString, T> &value)
    {
        QList<std::pair<QString, QCborValue>> members;
        members.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it)
            members.append({it.key(), encodeMember(it.key(), it.value())});
        return jsonMapFromDistinctMembers(members);
    }
};

// ---- raw-text enumerations ----------------------------------------------------------------

// Specialise with `static QString typeName()` and `static QList<QPair<E, QString>> cases()`.
// A text that names no case fails, also in an optional field.
template<typename E>
struct JsonEnumCases;

template<typename E>
concept JsonEnum = std::is_enum_v<E> && requires {
    { JsonEnumCases<E>::typeName() } -> std::convertible_to<QString>;
    JsonEnumCases<E>::cases();
};

template<typename E>
QString jsonEnumText(E value)
{
    for (const auto &[candidate, text] : JsonEnumCases<E>::cases()) {
        if (candidate == value)
            return text;
    }
    return {};
}

// The case whose raw text is exactly `text` (capitals included), or nothing.
template<JsonEnum E>
std::optional<E> jsonEnumFromText(const QString &text)
{
    for (const auto &[value, name] : JsonEnumCases<E>::cases()) {
        if (name == text)
            return value;
    }
    return std::nullopt;
}

// Every case, in declaration order.
template<JsonEnum E>
QList<E> jsonEnumAllCases()
{
    QList<E> result;
    for (const auto &entry : JsonEnumCases<E>::cases())
        result.append(entry.first);
    return result;
}

template<JsonEnum E>
struct JsonCoding<E>
{
    static E decode(const JsonNode &node)
    {
        const QString text = node.toString();
        if (const std::optional<E> value = jsonEnumFromText<E>(text))
            return *value;
        node.failCorrupted(QStringLiteral("Cannot initialize %1 from invalid String value %2")
                               .arg(JsonEnumCases<E>::typeName(), text));
    }
    static QCborValue encode(E value) { return QCborValue(jsonEnumText(value)); }
};

// ---- records ------------------------------------------------------------------------------

// A record with hand-written coding: `static T fromJson(const JsonObject&)` and
// `void toJson(JsonObjectBuilder&) const`.
template<typename T>
concept JsonRecord = requires(const JsonObject &object, const T &value, JsonObjectBuilder &builder) {
    { T::fromJson(object) } -> std::same_as<T>;
    value.toJson(builder);
};

template<JsonRecord T>
struct JsonCoding<T>
{
    static T decode(const JsonNode &node) { return T::fromJson(node.toObject()); }
    static QCborValue encode(const T &value)
    {
        JsonObjectBuilder builder;
        value.toJson(builder);
        return builder.map();
    }
};

// A record described by a field table: `static constexpr auto jsonFields()` returning a tuple
// of `jsonField("key", &Record::member)`. A std::optional member is optional (absent or null
// reads as nothing, nothing is written when absent); every other member is required.
template<typename Record, typename Member>
struct JsonField
{
    const char16_t *key;
    Member Record::*member;
};

template<typename Record, typename Member>
constexpr JsonField<Record, Member> jsonField(const char16_t *key, Member Record::*member)
{
    return {key, member};
}

template<typename T>
concept JsonFieldRecord = requires { T::jsonFields(); };

template<JsonFieldRecord T>
struct JsonCoding<T>
{
    static T decode(const JsonNode &node)
    {
        const JsonObject object = node.toObject();
        T record{};
        std::apply([&](const auto &...field) { (read(object, record, field), ...); }, T::jsonFields());
        return record;
    }

    static QCborValue encode(const T &record)
    {
        JsonObjectBuilder builder;
        std::apply([&](const auto &...field) { (write(builder, record, field), ...); }, T::jsonFields());
        return builder.map();
    }

private:
    template<typename Member>
    static void read(const JsonObject &object, T &record, const JsonField<T, Member> &field)
    {
        const QString key = QString::fromUtf16(field.key);
        if constexpr (IsOptional<Member>::value)
            record.*(field.member) = object.optional<typename Member::value_type>(key);
        else
            record.*(field.member) = object.required<Member>(key);
    }

    template<typename Member>
    static void write(JsonObjectBuilder &builder, const T &record, const JsonField<T, Member> &field)
    {
        const QString key = QString::fromUtf16(field.key);
        if constexpr (IsOptional<Member>::value)
            builder.setOptional(key, record.*(field.member));
        else
            builder.set(key, record.*(field.member));
    }
};

} // namespace orvanta
