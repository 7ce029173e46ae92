#include "json/Json.h"

#include <QCborArray>
#include <QCborMap>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

namespace orvanta {

namespace {

constexpr int maxDepth = 512;

class Parser
{
public:
    Parser(const QByteArray &text, JsonNumbers numbers)
        : m_numbers(numbers)
        , m_begin(text.constData())
        , m_pos(text.constData())
        , m_end(text.constData() + text.size())
    {
        if (m_end - m_pos >= 3 && static_cast<unsigned char>(m_pos[0]) == 0xEF
            && static_cast<unsigned char>(m_pos[1]) == 0xBB && static_cast<unsigned char>(m_pos[2]) == 0xBF)
            m_pos += 3;
    }

    QCborValue parseDocument()
    {
        skipSpace();
        if (m_pos == m_end)
            fail(QStringLiteral("The given data was not valid JSON. (no value)"));
        QCborValue value = parseValue(0);
        skipSpace();
        if (m_pos != m_end)
            fail(QStringLiteral("The given data was not valid JSON. (garbage after the value at offset %1)")
                     .arg(offset()));
        return value;
    }

private:
    [[noreturn]] void fail(const QString &why) { throw DecodingError::dataCorrupted({}, why); }
    [[noreturn]] void failHere(const char *what)
    {
        fail(QStringLiteral("The given data was not valid JSON. (%1 at offset %2)")
                 .arg(QLatin1String(what))
                 .arg(offset()));
    }

    qsizetype offset() const { return m_pos - m_begin; }

    void skipSpace()
    {
        while (m_pos != m_end && (*m_pos == ' ' || *m_pos == '\t' || *m_pos == '\n' || *m_pos == '\r'))
            ++m_pos;
    }

    bool consumeLiteral(const char *literal)
    {
        const qsizetype n = qsizetype(std::strlen(literal));
        if (m_end - m_pos < n || std::memcmp(m_pos, literal, size_t(n)) != 0)
            return false;
        m_pos += n;
        return true;
    }

    QCborValue parseValue(int depth)
    {
        if (depth > maxDepth)
            failHere("too deeply nested");
        if (m_pos == m_end)
            failHere("unexpected end of data");
        switch (*m_pos) {
        case '{':
            return parseObject(depth + 1);
        case '[':
            return parseArray(depth + 1);
        case '"':
            return parseString();
        case 't':
            if (consumeLiteral("true"))
                return QCborValue(true);
            break;
        case 'f':
            if (consumeLiteral("false"))
                return QCborValue(false);
            break;
        case 'n':
            if (consumeLiteral("null"))
                return QCborValue(QCborValue::Null);
            break;
        default:
            if (*m_pos == '-' || (*m_pos >= '0' && *m_pos <= '9'))
                return parseNumber();
        }
        failHere("unexpected character");
    }

    QCborValue parseObject(int depth)
    {
        ++m_pos; // {
        // A repeated key keeps its first place and takes the last value, as QCborMap::insert
        // would; the index of keys is only built once the object is too large to search.
        QList<std::pair<QString, QCborValue>> members;
        QHash<QString, qsizetype> index;
        constexpr qsizetype searchable = 32;
        auto add = [&](QString key, QCborValue value) {
            qsizetype at = -1;
            if (index.isEmpty()) {
                for (qsizetype i = 0; i < members.size() && at < 0; ++i) {
                    if (members.at(i).first == key)
                        at = i;
                }
            } else {
                at = index.value(key, -1);
            }
            if (at >= 0) {
                members[at].second = std::move(value);
                return;
            }
            members.append({std::move(key), std::move(value)});
            if (!index.isEmpty()) {
                index.insert(members.last().first, members.size() - 1);
            } else if (members.size() > searchable) {
                for (qsizetype i = 0; i < members.size(); ++i)
                    index.insert(members.at(i).first, i);
            }
        };
        skipSpace();
        if (m_pos != m_end && *m_pos == '}') {
            ++m_pos;
            return QCborMap();
        }
        for (;;) {
            skipSpace();
            if (m_pos == m_end || *m_pos != '"')
                failHere("expected a key");
            QString key = parseString().toString();
            skipSpace();
            if (m_pos == m_end || *m_pos != ':')
                failHere("expected ':'");
            ++m_pos;
            skipSpace();
            add(std::move(key), parseValue(depth));
            skipSpace();
            if (m_pos == m_end)
                failHere("unterminated object");
            if (*m_pos == ',') {
                ++m_pos;
                continue;
            }
            if (*m_pos == '}') {
                ++m_pos;
                return jsonMapFromDistinctMembers(members);
            }
            failHere("expected ',' or '}'");
        }
    }

    QCborValue parseArray(int depth)
    {
        ++m_pos; // [
        QCborArray array;
        skipSpace();
        if (m_pos != m_end && *m_pos == ']') {
            ++m_pos;
            return array;
        }
        for (;;) {
            skipSpace();
            array.append(parseValue(depth));
            skipSpace();
            if (m_pos == m_end)
                failHere("unterminated array");
            if (*m_pos == ',') {
                ++m_pos;
                continue;
            }
            if (*m_pos == ']') {
                ++m_pos;
                return array;
            }
            failHere("expected ',' or ']'");
        }
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    char16_t parseHex4()
    {
        if (m_end - m_pos < 4)
            failHere("bad \\u escape");
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_pos[i]);
            if (digit < 0)
                failHere("bad \\u escape");
            value = value * 16 + digit;
        }
        m_pos += 4;
        return char16_t(value);
    }

    QCborValue parseString()
    {
        ++m_pos; // opening quote
        QString out;
        const char *runStart = m_pos;
        auto flushRun = [&](const char *runEnd) {
            if (runEnd == runStart)
                return;
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString piece = decoder(QByteArrayView(runStart, runEnd - runStart));
            if (decoder.hasError())
                failHere("invalid UTF-8 in a string");
            out += piece;
        };
        while (m_pos != m_end) {
            const char c = *m_pos;
            if (c == '"') {
                flushRun(m_pos);
                ++m_pos;
                return QCborValue(out);
            }
            if (static_cast<unsigned char>(c) < 0x20)
                failHere("unescaped control character in a string");
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            flushRun(m_pos);
            ++m_pos;
            if (m_pos == m_end)
                break;
            const char e = *m_pos++;
            switch (e) {
            case '"': out += QLatin1Char('"'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '/': out += QLatin1Char('/'); break;
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'u': {
                char16_t unit = parseHex4();
                if (QChar::isHighSurrogate(unit) && m_end - m_pos >= 6 && m_pos[0] == '\\' && m_pos[1] == 'u') {
                    const char *save = m_pos;
                    m_pos += 2;
                    const char16_t low = parseHex4();
                    if (QChar::isLowSurrogate(low)) {
                        out += QChar(unit);
                        out += QChar(low);
                        break;
                    }
                    m_pos = save;
                }
                // A lone surrogate has no character; keep the text readable instead of failing.
                out += QChar::isSurrogate(unit) ? QChar(QChar::ReplacementCharacter) : QChar(unit);
                break;
            }
            default:
                --m_pos;
                failHere("bad escape");
            }
            runStart = m_pos;
        }
        failHere("unterminated string");
    }

    QCborValue parseNumber()
    {
        const char *start = m_pos;
        bool integral = true;
        if (*m_pos == '-')
            ++m_pos;
        if (m_pos == m_end)
            failHere("bad number");
        if (*m_pos == '0') {
            ++m_pos;
        } else if (*m_pos >= '1' && *m_pos <= '9') {
            while (m_pos != m_end && *m_pos >= '0' && *m_pos <= '9')
                ++m_pos;
        } else {
            failHere("bad number");
        }
        if (m_pos != m_end && *m_pos == '.') {
            integral = false;
            ++m_pos;
            if (m_pos == m_end || !(*m_pos >= '0' && *m_pos <= '9'))
                failHere("bad number");
            while (m_pos != m_end && *m_pos >= '0' && *m_pos <= '9')
                ++m_pos;
        }
        if (m_pos != m_end && (*m_pos == 'e' || *m_pos == 'E')) {
            integral = false;
            ++m_pos;
            if (m_pos != m_end && (*m_pos == '+' || *m_pos == '-'))
                ++m_pos;
            if (m_pos == m_end || !(*m_pos >= '0' && *m_pos <= '9'))
                failHere("bad number");
            while (m_pos != m_end && *m_pos >= '0' && *m_pos <= '9')
                ++m_pos;
        }
        if (integral) {
            qint64 value = 0;
            const auto [ptr, ec] = std::from_chars(start, m_pos, value);
            if (ec == std::errc() && ptr == m_pos)
                return QCborValue(value);
            // Too large for 64 bits: it can still be read as a double.
        }
        double value = 0;
        const auto [ptr, ec] = std::from_chars(start, m_pos, value);
        if (ec == std::errc::result_out_of_range && ptr == m_pos && m_numbers == JsonNumbers::outOfRangeKept)
            return QCborValue(outOfRange(start, m_pos));
        if (ec != std::errc() || ptr != m_pos || !std::isfinite(value))
            fail(QStringLiteral("Number %1 is not representable as a 64-bit value.")
                     .arg(QString::fromLatin1(start, m_pos - start)));
        return QCborValue(value);
    }

    // A well-formed number beyond a double's range: infinite when it is too large, zero when
    // it is too small, with its sign. Which of the two follows from the power of ten of its
    // first significant digit, which for such a number is far from zero.
    static double outOfRange(const char *begin, const char *end)
    {
        const bool negative = *begin == '-';
        const char *p = negative ? begin + 1 : begin;
        qint64 power = -1;          // of the first significant digit, before the exponent
        bool seenSignificant = false;
        bool afterPoint = false;
        for (; p != end && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                afterPoint = true;
            } else if (!seenSignificant && *p == '0') {
                if (afterPoint)
                    --power;
            } else if (!seenSignificant) {
                seenSignificant = true;
                if (!afterPoint)
                    power = 0;
            } else if (!afterPoint) {
                ++power;
            }
        }
        qint64 exponent = 0;
        if (p != end) {
            ++p;
            const bool negativeExponent = *p == '-';
            if (*p == '+' || *p == '-')
                ++p;
            for (; p != end && exponent < (qint64(1) << 40); ++p)
                exponent = exponent * 10 + (*p - '0');
            if (negativeExponent)
                exponent = -exponent;
        }
        const double magnitude = power + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }

    const JsonNumbers m_numbers;
    const char *m_begin;
    const char *m_pos;
    const char *m_end;
};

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
        m_out += '"';
        const QByteArray utf8 = s.toUtf8();
        for (const char c : utf8) {
            const auto u = static_cast<unsigned char>(c);
            switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            case '\b': m_out += "\\b"; break;
            case '\f': m_out += "\\f"; break;
            default:
                if (u < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    m_out += "\\u00";
                    m_out += hex[u >> 4];
                    m_out += hex[u & 0xF];
                } else {
                    m_out += c;
                }
            }
        }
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
    return Parser(text, numbers).parseDocument();
}

QByteArray Json::write(const QCborValue &value, JsonStyle style)
{
    Writer writer(style);
    writer.write(value, 0);
    return writer.finish();
}

} // namespace orvanta
