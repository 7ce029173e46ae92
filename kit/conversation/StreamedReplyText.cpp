#include "conversation/StreamedReplyText.h"

#include "platform/GrowingText.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>

namespace orvanta {

namespace {

const QString contentLabel = QStringLiteral("CONTENT:");
const QString thinkEnd = QStringLiteral("</think>");
const QString contentKey = QStringLiteral("\"content\":");

// Where a marker's first occurrence may begin when `from` characters had already been
// searched without finding it.
qsizetype resumeSearch(const QString &marker, qsizetype from, qsizetype floor)
{
    return std::max(floor, from - (marker.size() - 1));
}

qsizetype firstNonSpace(const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (!text.at(i).isSpace())
            return i;
    }
    return -1;
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimSpacesAndTabs(QStringView text)
{
    while (!text.isEmpty() && isSpaceOrTab(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isSpaceOrTab(text.back()))
        text.chop(1);
    return text;
}

// The "content", else the "answer", of a text that is a whole JSON object, when not empty.
std::optional<QString> wholeAnswer(QStringView text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const char *key : {"content", "answer"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

// Appends text[from, limit) to `out` with \n and \" decoded, and returns where it stopped. The
// two escapes cannot overlap, so decoding them in one pass is the same as replacing every \n
// and then every \". A backslash whose partner lies at or past `limit` waits for more text,
// unless `limit` is the end.
qsizetype decodeEscapes(const QString &text, qsizetype from, qsizetype limit, bool atEnd, QString &out)
{
    qsizetype i = from;
    while (i < limit) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            if (i + 1 < limit) {
                const QChar next = text.at(i + 1);
                if (next == u'n' || next == u'"') {
                    out.append(next == u'n' ? QChar(u'\n') : next);
                    i += 2;
                    continue;
                }
            } else if (!atEnd) {
                break;
            }
        }
        out.append(c);
        ++i;
    }
    return i;
}

} // namespace

QString StreamedReplyText::clean(QStringView raw)
{
    const QStringView text = raw.trimmed();
    if (text.startsWith(u'{')) {
        if (std::optional<QString> answer = wholeAnswer(text))
            return *answer;
        const qsizetype key = text.indexOf(contentKey);
        if (key < 0)
            return {};
        QStringView rest = trimSpacesAndTabs(text.mid(key + contentKey.size()));
        if (!rest.startsWith(u'"'))
            return {};
        rest = rest.mid(1);
        if (rest.endsWith(u"\"}"))
            rest.chop(2);
        else if (rest.endsWith(u'"') || rest.endsWith(u'}'))
            rest.chop(1);
        QString result = rest.toString();
        result.replace(QLatin1String("\\n"), QLatin1String("\n"));
        result.replace(QLatin1String("\\\""), QLatin1String("\""));
        return result;
    }
    for (const QString &marker : {contentLabel, thinkEnd}) {
        const qsizetype at = text.indexOf(marker);
        if (at >= 0)
            return text.mid(at + marker.size()).trimmed().toString();
    }
    return text.toString();
}

StreamedReplyText::Edit StreamedReplyText::append(QStringView piece)
{
    if (piece.isEmpty())
        return {m_displaySize, {}};
    const qsizetype from = m_raw.size();
    GrowingText::append(m_raw, piece, m_longest);
    for (qsizetype i = m_raw.size() - 1; i >= from; --i) {
        if (!m_raw.at(i).isSpace()) {
            m_end = i + 1;
            break;
        }
    }
    qsizetype scanFrom = from;
    if (m_start < 0) {
        m_start = firstNonSpace(m_raw, from);
        if (m_start < 0)
            return {m_displaySize, {}};
        m_json = m_raw.at(m_start) == u'{';
        m_structureScanned = m_start;
        scanFrom = m_start;
    }
    Edit edit = m_json ? appendJson(scanFrom) : appendPlain(scanFrom);
    if (m_json) {
        m_display.truncate(edit.keep);
        m_display.append(edit.append);
    }
    m_displaySize = edit.keep + edit.append.size();
    return edit;
}

QStringView StreamedReplyText::display() const
{
    if (m_json)
        return m_display;
    // Plain text shows m_raw from its first shown character on (Edit: the shown part moves only
    // to a new start, and otherwise grows by what follows it).
    return m_shownStart < 0 ? QStringView() : QStringView(m_raw).mid(m_shownStart, m_displaySize);
}

StreamedReplyText::Edit StreamedReplyText::appendPlain(qsizetype from)
{
    if (m_contentLabel < 0)
        m_contentLabel = m_raw.indexOf(contentLabel, resumeSearch(contentLabel, from, m_start));
    if (m_contentLabel < 0 && m_thinkEnd < 0)
        m_thinkEnd = m_raw.indexOf(thinkEnd, resumeSearch(thinkEnd, from, m_start));

    const qsizetype shownFrom = m_contentLabel >= 0 ? m_contentLabel + contentLabel.size()
                              : m_thinkEnd >= 0     ? m_thinkEnd + thinkEnd.size()
                                                    : m_start;
    const auto shownText = [this] {
        return m_shownStart < 0 ? QString() : m_raw.mid(m_shownStart, m_end - m_shownStart);
    };
    if (shownFrom != m_shownFrom) {
        // A marker turned up: what is shown starts elsewhere (at most twice per reply).
        m_shownFrom = shownFrom;
        m_shownStart = firstNonSpace(m_raw, shownFrom);
        return {0, shownText()};
    }
    if (m_shownStart < 0) {
        m_shownStart = firstNonSpace(m_raw, std::max(shownFrom, from));
        return {0, shownText()};
    }
    // The shown text runs to the last character that is not white space, which only moves on.
    const qsizetype shownEnd = m_shownStart + m_displaySize;
    return {m_displaySize, m_raw.mid(shownEnd, m_end - shownEnd)};
}

StreamedReplyText::Edit StreamedReplyText::appendJson(qsizetype from)
{
    // Only text whose top-level object closes at its very end can decode as a whole: once
    // anything but white space follows the closing brace, it never will.
    if (m_closedAt < 0) {
        for (qsizetype i = m_structureScanned; i < m_raw.size(); ++i) {
            const QChar c = m_raw.at(i);
            if (m_inString) {
                if (m_escaped)
                    m_escaped = false;
                else if (c == u'\\')
                    m_escaped = true;
                else if (c == u'"')
                    m_inString = false;
            } else if (c == u'"') {
                m_inString = true;
            } else if (c == u'{' || c == u'[') {
                ++m_depth;
            } else if ((c == u'}' || c == u']') && --m_depth == 0) {
                m_closedAt = i;
                break;
            }
        }
        m_structureScanned = m_raw.size();
    }
    const bool whole = m_closedAt >= 0 && m_end == m_closedAt + 1;
    if (whole && !m_parsed) {
        m_parsed = true;
        m_wholeAnswer = wholeAnswer(QStringView(m_raw).mid(m_start, m_end - m_start));
    }

    const Edit content = advanceContentString(from);
    if (whole && m_wholeAnswer) {
        if (m_showingWhole)
            return {m_displaySize, {}};
        m_showingWhole = true;
        return {0, *m_wholeAnswer};
    }
    if (m_showingWhole) {
        m_showingWhole = false;
        return {0, contentDisplay()};
    }
    return content;
}

StreamedReplyText::Edit StreamedReplyText::advanceContentString(qsizetype from)
{
    if (m_contentKey < 0) {
        m_contentKey = m_raw.indexOf(contentKey, resumeSearch(contentKey, from, m_start));
        if (m_contentKey < 0)
            return {0, {}};
    }
    if (m_valueStart < 0) {
        // Earlier pieces after the key held only spaces and tabs.
        for (qsizetype i = std::max(m_contentKey + contentKey.size(), from); i < m_raw.size(); ++i) {
            if (!isSpaceOrTab(m_raw.at(i))) {
                m_valueStart = i;
                m_decodedUpTo = i + 1;
                break;
            }
        }
        if (m_valueStart < 0)
            return {0, {}};
    }
    if (m_raw.at(m_valueStart) != u'"')
        return {0, {}};

    // The last two characters of the trimmed text may yet be dropped as the closing quote and
    // brace; everything before them is final.
    const qsizetype kept = m_decoded.size();
    m_decodedUpTo = decodeEscapes(m_raw, m_decodedUpTo, m_end - 2, false, m_decoded);

    qsizetype valueEnd = m_end;
    const QStringView value = QStringView(m_raw).mid(m_valueStart + 1, m_end - m_valueStart - 1);
    if (value.endsWith(u"\"}"))
        valueEnd -= 2;
    else if (value.endsWith(u'"') || value.endsWith(u'}'))
        valueEnd -= 1;
    m_decodedTail.clear();
    decodeEscapes(m_raw, m_decodedUpTo, valueEnd, true, m_decodedTail);
    return {kept, m_decoded.mid(kept) + m_decodedTail};
}

} // namespace orvanta
