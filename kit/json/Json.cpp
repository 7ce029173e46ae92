#include "json/Json.h"

#include "json/JsonReader.h"

#include <QCborArray>
#include <QCborMap>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvanta {

namespace {


// Plain string order is code-point order. UTF-16 code units sort the same way except that
// surrogates (the halves of characters beyond U+FFFF) fall below U+E000–U+FFFF: lift them above.
char16_t codePointRank(char16_t unit)
{
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

bool codePointLess(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return codePointRank(x) < codePointRank(y);
    }
    return a.size() < b.size();
}

class Writer
{
public:
    explicit Writer(JsonStyle style)
        : m_pretty(style == JsonStyle::prettySorted)
    {
    }

    QByteArray finish() { return std::move(m_out); }

    void write(const QCborValue &value, int indent)
    {
        switch (value.type()) {
        case QCborValue::Integer:
            m_out += QByteArray::number(value.toInteger());
            return;
        case QCborValue::Double:
            writeDouble(value.toDouble());
            return;
        case QCborValue::True:
            m_out += "true";
            return;
        case QCborValue::False:
            m_out += "false";
            return;
        case QCborValue::Null:
            m_out += "null";
            return;
        case QCborValue::String:
            writeString(value.toString());
            return;
        case QCborValue::Array:
            writeArray(value.toArray(), indent);
            return;
        case QCborValue::Map:
            writeMap(value.toMap(), indent);
            return;
        default:
            throw EncodingError(m_path, QStringLiteral("JSON has no form for this value."));
        }
    }

private:
    void newline(int indent)
    {
        if (!m_pretty)
            return;
        m_out += '\n';
        m_out.append(QByteArray(indent * 2, ' '));
    }

    void writeDouble(double d)
    {
        if (!std::isfinite(d)) {
            throw EncodingError(m_path, std::isnan(d) ? QStringLiteral("Unable to encode Double.nan directly in JSON.")
                                                      : QStringLiteral("Unable to encode Double.infinity directly in JSON."));
        }
        char buffer[64];
        const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
        Q_UNUSED(ec);
        QByteArray text(buffer, ptr - buffer);
        // Keep doubles doubles: 1.0 must not come back as the integer 1.
        if (!text.contains('.') && !text.contains('e'))
            text += ".0";
        m_out += text;
    }

    void writeString(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        m_out += '"';
        // Runs of bytes that need no escape are copied whole: a long text (a reply of megabytes
        // in the history) costs a scan and a copy, not an append per byte.
        const char *const data = utf8.constData();
        const qsizetype size = utf8.size();
        qsizetype run = 0;
        for (qsizetype at = 0; at < size; ++at) {
            const auto u = static_cast<unsigned char>(data[at]);
            if (u >= 0x20 && u != '"' && u != '\\')
                continue;
            m_out.append(data + run, at - run);
            run = at + 1;
            switch (u) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            case '\b': m_out += "\\b"; break;
            case '\f': m_out += "\\f"; break;
            default: {
                static const char hex[] = "0123456789abcdef";
                m_out += "\\u00";
                m_out += hex[u >> 4];
                m_out += hex[u & 0xF];
            }
            }
        }
        m_out.append(data + run, size - run);
        m_out += '"';
    }

    void writeArray(const QCborArray &array, int indent)
    {
        m_out += '[';
        if (array.isEmpty()) {
            m_out += ']';
            return;
        }
        qsizetype index = 0;
        for (const QCborValue &element : array) {
            if (index > 0)
                m_out += ',';
            newline(indent + 1);
            m_path.append(QStringLiteral("Index %1").arg(index));
            write(element, indent + 1);
            m_path.removeLast();
            ++index;
        }
        newline(indent);
        m_out += ']';
    }

    void writeMap(const QCborMap &map, int indent)
    {
        m_out += '{';
        if (map.isEmpty()) {
            m_out += '}';
            return;
        }
        QList<QPair<QString, QCborValue>> members;
        members.reserve(map.size());
        for (auto it = map.begin(); it != map.end(); ++it)
            members.append({it.key().toString(), it.value()});
        if (m_pretty) {
            std::stable_sort(members.begin(), members.end(),
                             [](const auto &a, const auto &b) { return codePointLess(a.first, b.first); });
        }
        bool first = true;
        for (const auto &[key, value] : std::as_const(members)) {
            if (!first)
                m_out += ',';
            first = false;
            newline(indent + 1);
            writeString(key);
            m_out += m_pretty ? " : " : ":";
            m_path.append(key);
            write(value, indent + 1);
            m_path.removeLast();
        }
        newline(indent);
        m_out += '}';
    }

    bool m_pretty;
    QByteArray m_out;
    QStringList m_path;
};

} // namespace

QCborValue Json::parse(const QByteArray &text, JsonNumbers numbers)
{
    JsonReader reader(text, numbers);
    QCborValue value = reader.readValue();
    reader.finish();
    return value;
}

QByteArray Json::write(const QCborValue &value, JsonStyle style)
{
    Writer writer(style);
    writer.write(value, 0);
    return writer.finish();
}

} // namespace orvanta
