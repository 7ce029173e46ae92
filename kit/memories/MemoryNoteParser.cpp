#include "memories/MemoryNoteParser.h"

#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace orvanta {

namespace {

const QString defaultTitle = QStringLiteral("Sesión de Diálogo");
const QString userSpeaker = QStringLiteral("User");
const QString assistantSpeaker = QStringLiteral("Orvanta");

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Every newline character ends a line, so "\r\n" leaves an empty line between the two. The lines
// are views into `text`: a note is read without a copy of each of its lines.
std::vector<QStringView> splitLines(QStringView text)
{
    std::vector<QStringView> lines;
    lines.reserve(std::size_t(text.size() / 48 + 8));
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            lines.push_back(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    lines.push_back(text.sliced(start));
    return lines;
}

QStringView strip(QStringView text, QLatin1StringView characters)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text.at(begin)))
        ++begin;
    while (end > begin && characters.contains(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

QStringView spacesAndTabsTrimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

// The escapes of a YAML double-quoted scalar, the form the memory-note writer gives the title.
// Nothing when the value is not exactly one well-formed double-quoted scalar.
std::optional<QString> decodeDoubleQuoted(QStringView value)
{
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return std::nullopt;
    const qsizetype closing = value.size() - 1;
    // The usual title: nothing escaped, nothing to decode.
    const QStringView inner = value.sliced(1, closing - 1);
    if (!inner.contains(QLatin1Char('\\')) && !inner.contains(QLatin1Char('"')))
        return inner.toString();
    QString decoded;
    for (qsizetype i = 1; i < closing; ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('"'))
            return std::nullopt;
        if (c != QLatin1Char('\\')) {
            decoded += c;
            continue;
        }
        if (++i >= closing)
            return std::nullopt;   // the backslash escapes the closing quote
        int hexDigits = 0;
        switch (value.at(i).unicode()) {
        case u'0': decoded += QChar(0x00); break;
        case u'a': decoded += QChar(0x07); break;
        case u'b': decoded += QChar(0x08); break;
        case u't':
        case u'\t': decoded += QChar(0x09); break;
        case u'n': decoded += QChar(0x0A); break;
        case u'v': decoded += QChar(0x0B); break;
        case u'f': decoded += QChar(0x0C); break;
        case u'r': decoded += QChar(0x0D); break;
        case u'e': decoded += QChar(0x1B); break;
        case u' ': decoded += QChar(0x20); break;
        case u'"': decoded += QChar(0x22); break;
        case u'/': decoded += QChar(0x2F); break;
        case u'\\': decoded += QChar(0x5C); break;
        case u'N': decoded += QChar(0x85); break;
        case u'_': decoded += QChar(0xA0); break;
        case u'L': decoded += QChar(0x2028); break;
        case u'P': decoded += QChar(0x2029); break;
        case u'x': hexDigits = 2; break;
        case u'u': hexDigits = 4; break;
        case u'U': hexDigits = 8; break;
        default: return std::nullopt;
        }
        if (hexDigits == 0)
            continue;
        if (i + hexDigits >= closing)
            return std::nullopt;
        bool ok = false;
        const uint codePoint = value.sliced(i + 1, hexDigits).toUInt(&ok, 16);
        if (!ok || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return std::nullopt;
        decoded += QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1);
        i += hexDigits;
    }
    return decoded;
}

// The title of a "title:" line. A value in double quotes is read as YAML reads it, so that a
// title the writer escaped ("Say \"hi\"", "C:\\Users") comes back as written; any other value
// loses spaces and quote characters at both ends. Only the key is removed, never the same word
// inside the title.
std::optional<QString> titleValue(QStringView trimmedLine)
{
    const QStringView value = strip(trimmedLine.sliced(qsizetype(sizeof("title:") - 1)), QLatin1StringView(" "));
    std::optional<QString> decoded = decodeDoubleQuoted(value);
    QString title = decoded ? std::move(*decoded) : strip(value, QLatin1StringView(" \"'")).toString();
    if (title.isEmpty())
        return std::nullopt;
    return title;
}

// The value of a "created:" or "turns:" line: the line without any occurrence of its key,
// spaces and tabs trimmed.
QString keyValue(QStringView trimmedLine, const QString &key)
{
    QString value = trimmedLine.toString();
    value.remove(key);
    return spacesAndTabsTrimmed(value).toString();
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The number written with the ASCII digits of text[at, at + count), or -1 when any is no digit.
int digitsAt(QStringView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        if (!isAsciiDigit(text.at(i)))
            return -1;
        value = value * 10 + (text.at(i).unicode() - u'0');
    }
    return value;
}

// An internet date-time and nothing else: "2026-03-05T14:07:09Z" or "…+01:00", whole seconds.
std::optional<QDateTime> internetDateTime(QStringView text)
{
    // "YYYY-MM-DDTHH:MM:SS" and then "Z" or "±HH:MM".
    constexpr qsizetype stamp = 19;
    const bool zulu = text.size() == stamp + 1 && text.at(stamp) == QLatin1Char('Z');
    const bool offset = text.size() == stamp + 6
        && (text.at(stamp) == QLatin1Char('+') || text.at(stamp) == QLatin1Char('-')) && text.at(stamp + 3) == QLatin1Char(':');
    if (!zulu && !offset)
        return std::nullopt;
    if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') || text.at(10) != QLatin1Char('T')
        || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (offset) {
        const int offsetHours = digitsAt(text, stamp + 1, 2);
        const int offsetMinutes = digitsAt(text, stamp + 4, 2);
        if (offsetHours < 0 || offsetMinutes < 0 || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text.at(stamp) == QLatin1Char('-') ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

// A decimal integer with an optional sign, as a 64-bit count; nothing for anything else.
std::optional<qint64> decimalInteger(QStringView text)
{
    const qsizetype first = !text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-')) ? 1 : 0;
    if (first == text.size())
        return std::nullopt;
    for (qsizetype i = first; i < text.size(); ++i) {
        if (!isAsciiDigit(text.at(i)))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

const QString *speakerOfHeading(QStringView trimmed)
{
    if (trimmed.startsWith(QStringView(u"### **User**")) || trimmed.startsWith(QStringView(u"### **Usuario**")))
        return &userSpeaker;
    if (trimmed.startsWith(QStringView(u"### **Orvanta**")))
        return &assistantSpeaker;
    return nullptr;
}

bool isSkippedTranscriptLine(QStringView trimmed)
{
    return trimmed.startsWith(QStringView(u"## ")) || trimmed.startsWith(QStringView(u"# "))
        || trimmed.startsWith(QStringView(u"> "));
}

// Where the note's footer begins: the last "---" line after the last speaker heading. The writer
// closes the transcript with a rule and its links, and whatever is added by hand below them (a
// tag, a comment, a link) belongs no more to the last turn than they do. Any other rule (inside
// an earlier turn, or in the last turn above its closing rule) is text of its turn. The end of
// the note when no rule follows the last heading.
qsizetype footerStart(const std::vector<QStringView> &lines, qsizetype bodyStart)
{
    const qsizetype count = qsizetype(lines.size());
    for (qsizetype i = count - 1; i >= bodyStart; --i) {
        const QStringView trimmed = spacesAndTabsTrimmed(lines[std::size_t(i)]);
        if (trimmed == QStringView(u"---"))
            return i;
        if (speakerOfHeading(trimmed))
            break;
    }
    return count;
}

bool isConceptLine(QStringView trimmed)
{
    return trimmed.startsWith(QStringView(u"- [[")) && trimmed.endsWith(QStringView(u"]]"));
}

// The term of a concept line ("- [[Docker]]", trimmed): the line without any "- [[" and then
// without any "]]".
QString conceptTerm(QStringView trimmed)
{
    // The usual line: one opening, one closing, nothing of either inside.
    const QStringView inner = trimmed.sliced(4, trimmed.size() - 6);
    if (!inner.contains(QStringView(u"- [[")) && !inner.contains(QStringView(u"]]")) && !inner.endsWith(QLatin1Char(']')))
        return inner.toString();
    QString term = trimmed.toString();
    term.remove(QStringLiteral("- [[")).remove(QStringLiteral("]]"));
    return term;
}

} // namespace

QString MemoryNoteParser::canonical(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

ParsedMemoryContent MemoryNoteParser::parseMemoryContent(QStringView text, const QDateTime &fallbackDate, Turns keep)
{
    ParsedMemoryContent result{defaultTitle, fallbackDate, 0, {}, {}};
    qint64 frontMatterTurns = 0;
    qint64 parsedTurns = 0;
    const QString *speaker = nullptr;
    // The turn being read: its lines joined by line breaks, in a buffer that keeps its room
    // from one turn to the next.
    QString pending;
    pending.reserve(text.size());
    bool pendingLines = false;
    // Each concept once, as written: forms that differ only in how an accent is encoded are
    // joined only in the list of every note's concepts.
    auto addConcept = [&result](QStringView trimmed) {
        QString term = conceptTerm(trimmed);
        if (!term.isEmpty() && !result.concepts.contains(term))
            result.concepts.append(std::move(term));
    };

    auto closeTurn = [&] {
        if (speaker && pendingLines) {
            if (keep == Turns::All || parsedTurns == 0) {
                const QUuid id = keep == Turns::All ? QUuid::createUuid() : QUuid();
                const QStringView turn = QStringView(pending).trimmed();
                result.dialogTurns.append({id, *speaker, turn.toString()});
            }
            ++parsedTurns;
        }
        pending.resize(0);
        pendingLines = false;
    };

    const std::vector<QStringView> lines = splitLines(text);
    const qsizetype lineCount = qsizetype(lines.size());
    // Up to the first speaker heading, each "---" line opens or closes the front matter, wherever
    // it stands (a note may begin with a blank line or its title). From that heading on, a
    // "---" line belongs to a message, which the writer keeps as it was said.
    qsizetype bodyStart = 0;
    bool inFrontMatter = false;
    for (; bodyStart < lineCount; ++bodyStart) {
        const QStringView trimmed = spacesAndTabsTrimmed(lines[std::size_t(bodyStart)]);
        if (trimmed == QStringView(u"---")) {
            inFrontMatter = !inFrontMatter;
        } else if (inFrontMatter) {
            if (trimmed.startsWith(QStringView(u"title:"))) {
                if (std::optional<QString> title = titleValue(trimmed))
                    result.title = std::move(*title);
            } else if (trimmed.startsWith(QStringView(u"created:"))) {
                if (std::optional<QDateTime> date = internetDateTime(keyValue(trimmed, QStringLiteral("created:"))))
                    result.date = *date;
            } else if (trimmed.startsWith(QStringView(u"turns:"))) {
                if (std::optional<qint64> turns = decimalInteger(keyValue(trimmed, QStringLiteral("turns:"))))
                    frontMatterTurns = *turns;
            }
        } else if (speakerOfHeading(trimmed)) {
            break;
        } else if (isConceptLine(trimmed)) {
            addConcept(trimmed);
        }
        // Any other line before the first speaker: the note's heading, callout and sections.
    }
    const qsizetype bodyEnd = footerStart(lines, bodyStart);

    for (qsizetype index = bodyStart; index < bodyEnd; ++index) {
        const QStringView line = lines[std::size_t(index)];
        const QStringView trimmed = spacesAndTabsTrimmed(line);
        // Every marker the transcript knows begins with "-", "#" or ">": other lines are text.
        const char16_t first = trimmed.isEmpty() ? u'\0' : trimmed.front().unicode();
        // A concept line inside a turn is also part of the turn: go on.
        if (first == u'-' && isConceptLine(trimmed))
            addConcept(trimmed);

        if (const QString *heading = first == u'#' ? speakerOfHeading(trimmed) : nullptr) {
            closeTurn();
            speaker = heading;
            continue;
        }
        if ((first == u'#' || first == u'>') && isSkippedTranscriptLine(trimmed))
            continue;
        // Lines of turns whose text is not kept are only counted.
        if (keep == Turns::All || parsedTurns == 0) {
            if (pendingLines)
                pending += QLatin1Char('\n');
            pending += line;
        }
        pendingLines = true;
    }
    closeTurn();
    result.turns = frontMatterTurns != 0 ? frontMatterTurns : parsedTurns;
    return result;
}

} // namespace orvanta
