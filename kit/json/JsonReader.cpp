#include "json/JsonReader.h"

#include "json/JsonNode.h"

#include <QCborArray>
#include <QCborMap>
#include <QHash>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvanta {

namespace {

constexpr int maxDepth = 512;

} // namespace

JsonReader::JsonReader(const QByteArray &text, JsonNumbers numbers)
    : m_numbers(numbers)
    , m_begin(text.constData())
    , m_pos(text.constData())
    , m_end(text.constData() + text.size())
{
    if (m_end - m_pos >= 3 && static_cast<unsigned char>(m_pos[0]) == 0xEF
        && static_cast<unsigned char>(m_pos[1]) == 0xBB && static_cast<unsigned char>(m_pos[2]) == 0xBF)
        m_pos += 3;
}

void JsonReader::fail(const QString &why) const
{
    throw DecodingError::dataCorrupted({}, why);
}

void JsonReader::failHere(const char *what) const
{
    fail(QStringLiteral("The given data was not valid JSON. (%1 at offset %2)")
             .arg(QLatin1String(what))
             .arg(offset()));
}

qsizetype JsonReader::offset() const { return m_pos - m_begin; }

void JsonReader::skipSpace()
{
    while (m_pos != m_end && (*m_pos == ' ' || *m_pos == '\t' || *m_pos == '\n' || *m_pos == '\r'))
        ++m_pos;
}

bool JsonReader::consumeLiteral(const char *literal)
{
    const qsizetype n = qsizetype(std::strlen(literal));
    if (m_end - m_pos < n || std::memcmp(m_pos, literal, size_t(n)) != 0)
        return false;
    m_pos += n;
    return true;
}

QCborValue JsonReader::parseValue(int depth)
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
    case '"': {
        QString text;
        parseStringInto(text);
        return QCborValue(text);
    }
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

QCborValue JsonReader::parseObject(int depth)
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
        QString key;
        parseStringInto(key);
        skipSpace();
        if (m_pos == m_end || *m_pos != ':')
            failHere("expected ':'");
        ++m_pos;
        skipSpace();
        if (depth == 1 && m_taken && key == m_takenKey) {
            if (m_pos != m_end && *m_pos == '"') {
                QByteArray text;
                parseStringInto(text);
                *m_taken = std::move(text);
            } else {
                parseValue(depth);
                m_taken->reset();
            }
        } else {
            add(std::move(key), parseValue(depth));
        }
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

QCborValue JsonReader::parseArray(int depth)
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

int JsonReader::hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char16_t JsonReader::parseHex4()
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

namespace {

// Where a string's text goes: a QString, or UTF-8 bytes.
void appendAscii(QString &out, QByteArrayView run) { out.append(QLatin1StringView(run)); }
void appendAscii(QByteArray &out, QByteArrayView run) { out.append(run); }
void appendText(QString &out, const QString &text) { out += text; }
void appendText(QByteArray &out, const QString &text) { out += text.toUtf8(); }
void appendChar(QString &out, QChar c) { out += c; }
void appendChar(QByteArray &out, QChar c) { out += char(c.unicode()); }   // ASCII only

} // namespace

void JsonReader::parseStringInto(QString &out)
{
    parseString(out);
}

void JsonReader::parseStringInto(QByteArray &out)
{
    parseString(out);
}

template<typename Out>
void JsonReader::parseString(Out &out)
{
    ++m_pos; // opening quote
    out.resize(0);
    const char *runStart = m_pos;
    bool ascii = true;
    // Runs of plain ASCII, most of what the app's files hold, need no decoder.
    auto flushRun = [&](const char *runEnd) {
        if (runEnd == runStart)
            return;
        const QByteArrayView run(runStart, runEnd - runStart);
        if (ascii) {
            appendAscii(out, run);
            return;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString piece = decoder(run);
        if (decoder.hasError())
            failHere("invalid UTF-8 in a string");
        appendText(out, piece);
        ascii = true;
    };
    while (m_pos != m_end) {
        const char c = *m_pos;
        if (c == '"') {
            flushRun(m_pos);
            ++m_pos;
            return;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            failHere("unescaped control character in a string");
        if (c != '\\') {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            ++m_pos;
            continue;
        }
        flushRun(m_pos);
        ++m_pos;
        if (m_pos == m_end)
            break;
        const char e = *m_pos++;
        switch (e) {
        case '"': appendChar(out, QLatin1Char('"')); break;
        case '\\': appendChar(out, QLatin1Char('\\')); break;
        case '/': appendChar(out, QLatin1Char('/')); break;
        case 'b': appendChar(out, QLatin1Char('\b')); break;
        case 'f': appendChar(out, QLatin1Char('\f')); break;
        case 'n': appendChar(out, QLatin1Char('\n')); break;
        case 'r': appendChar(out, QLatin1Char('\r')); break;
        case 't': appendChar(out, QLatin1Char('\t')); break;
        case 'u': {
            char16_t unit = parseHex4();
            if (QChar::isHighSurrogate(unit) && m_end - m_pos >= 6 && m_pos[0] == '\\' && m_pos[1] == 'u') {
                const char *save = m_pos;
                m_pos += 2;
                const char16_t low = parseHex4();
                if (QChar::isLowSurrogate(low)) {
                    const QChar pair[] = {QChar(unit), QChar(low)};
                    appendText(out, QString(pair, 2));
                    break;
                }
                m_pos = save;
            }
            // A lone surrogate has no character; keep the text readable instead of failing.
            appendText(out, QString(QChar::isSurrogate(unit) ? QChar(QChar::ReplacementCharacter) : QChar(unit)));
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

QCborValue JsonReader::parseNumber()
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
double JsonReader::outOfRange(const char *begin, const char *end)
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


QCborValue JsonReader::readValue()
{
    skipSpace();
    if (m_pos == m_end && m_open.empty())
        fail(QStringLiteral("The given data was not valid JSON. (no value)"));
    return parseValue(int(m_open.size()));
}

QCborValue JsonReader::readWholeTakingRootString(QStringView key, std::optional<QByteArray> &taken)
{
    taken.reset();
    m_takenKey = key;
    m_taken = &taken;
    try {
        QCborValue value = readValue();
        finish();
        m_taken = nullptr;
        return value;
    } catch (...) {
        m_taken = nullptr;
        taken.reset();
        throw;
    }
}

void JsonReader::finish()
{
    skipSpace();
    if (m_pos != m_end)
        fail(QStringLiteral("The given data was not valid JSON. (garbage after the value at offset %1)").arg(offset()));
}

JsonReader::Token JsonReader::peek()
{
    skipSpace();
    if (m_pos == m_end)
        failHere("unexpected end of data");
    switch (*m_pos) {
    case '{':
        return Token::object;
    case '[':
        return Token::array;
    case '"':
        return Token::string;
    case 't':
    case 'f':
        return Token::boolean;
    case 'n':
        return Token::null;
    default:
        if (*m_pos == '-' || (*m_pos >= '0' && *m_pos <= '9'))
            return Token::number;
    }
    failHere("unexpected character");
}

void JsonReader::beginObject()
{
    skipSpace();
    if (m_pos == m_end || *m_pos != '{')
        failHere("expected '{'");
    if (int(m_open.size()) > maxDepth)
        failHere("too deeply nested");
    ++m_pos;
    m_open.push_back(true);
}

bool JsonReader::nextKey(QString &key)
{
    skipSpace();
    if (m_pos == m_end)
        failHere("unterminated object");
    if (*m_pos == '}') {
        ++m_pos;
        m_open.pop_back();
        return false;
    }
    if (!m_open.back()) {
        if (*m_pos != ',')
            failHere("expected ',' or '}'");
        ++m_pos;
        skipSpace();
    }
    m_open.back() = false;
    if (m_pos == m_end || *m_pos != '"')
        failHere("expected a key");
    parseStringInto(key);
    skipSpace();
    if (m_pos == m_end || *m_pos != ':')
        failHere("expected ':'");
    ++m_pos;
    return true;
}

void JsonReader::readString(QString &out)
{
    skipSpace();
    if (m_pos == m_end || *m_pos != '"')
        failHere("expected a string");
    parseStringInto(out);
}

QCborValue JsonReader::readNumber()
{
    skipSpace();
    if (m_pos == m_end || !(*m_pos == '-' || (*m_pos >= '0' && *m_pos <= '9')))
        failHere("expected a number");
    return parseNumber();
}

} // namespace orvanta
