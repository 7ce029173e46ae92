#include "markdown/MarkdownInlineRenderer.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

namespace orvanta {

namespace {

// The parse follows CommonMark's inline algorithm: the text becomes a list of nodes (text,
// ready-made tags, line breaks) while delimiter runs and brackets are remembered on two stacks;
// a closing bracket resolves a link, and emphasis is matched last over the delimiter stack.
// Text nodes hold the reply's characters unescaped until the very end, where they are escaped
// as a whole, so nothing the reply wrote can become a tag.
//
// Every scan is linear in the text: a scan that could run ahead over text that later scans
// would cover again (a link's address, a code span's closing run, an autolink) either stops at
// a character that no other such scan passes, or asks an index of the text built once.

// `literal`: a stretch of the source shown as written (a picture, a long run of plain text),
// line endings as breaks. `resume`: no output, the place where rendering may start again.
enum class NodeKind { text, markup, lineBreak, literal, resume };

struct Node
{
    NodeKind kind;
    QString text;
    qsizetype start = 0; // literal
    qsizetype end = 0;
};

using Nodes = std::list<Node>;

// A run of "*", "_" or "~" that may open or close emphasis. The stack is a linked list over a
// vector: entries are only ever unlinked, so indices keep their source order.
struct Delimiter
{
    Nodes::iterator node;
    char16_t mark;
    qsizetype length;
    qsizetype originalLength;
    bool canOpen;
    bool canClose;
    qsizetype previous;
    qsizetype next;
};

struct Bracket
{
    Nodes::iterator node;
    bool image;
    qsizetype delimiterBottom; // delimiters from this index on lie inside the brackets
    qsizetype sourceStart;
};

struct InlineLink
{
    QString destination;
    qsizetype end; // just after the closing ")"
};

constexpr char32_t noCharacter = 0xFFFFFFFF;

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
           || (u >= 0x7B && u <= 0x7E);
}

// The start and the end of the text count as white space.
bool isWhitespace(char32_t c)
{
    return c == noCharacter || QChar::isSpace(c);
}

bool isPunctuation(char32_t c)
{
    if (c == noCharacter)
        return false;
    if (c < 0x80)
        return isAsciiPunctuation(QChar(char16_t(c)));
    return QChar::isPunct(c) || QChar::isSymbol(c);
}

bool isSpecial(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
    case u'`':
    case u'*':
    case u'_':
    case u'~':
    case u'[':
    case u'!':
    case u']':
    case u'<':
    case u'\r':
    case u'\n':
    case 0:
        return true;
    default:
        return false;
    }
}

void appendEscaped(QString &out, QStringView text)
{
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QStringView entity;
        switch (text.at(i).unicode()) {
        case u'&':
            entity = u"&amp;";
            break;
        case u'<':
            entity = u"&lt;";
            break;
        case u'>':
            entity = u"&gt;";
            break;
        case u'"':
            entity = u"&quot;";
            break;
        default:
            continue;
        }
        out += text.sliced(plainStart, i - plainStart);
        out += entity;
        plainStart = i + 1;
    }
    out += text.sliced(plainStart);
}

QString anchorTag(const QUrl &url)
{
    QString tag = QStringLiteral("<a href=\"");
    appendEscaped(tag, QString::fromLatin1(url.toEncoded()));
    tag += u"\">";
    return tag;
}

std::optional<QUrl> openableUrl(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!MarkdownInlineRenderer::isOpenableLink(url))
        return std::nullopt;
    return url;
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiLetter(c) || (c.unicode() >= u'0' && c.unicode() <= u'9');
}

bool isSchemeCharacter(QChar c)
{
    return isAsciiAlnum(c) || c == u'+' || c == u'.' || c == u'-';
}

bool isEmailLocalCharacter(QChar c)
{
    if (isAsciiAlnum(c))
        return true;
    switch (c.unicode()) {
    case u'.': case u'!': case u'#': case u'$': case u'%': case u'&': case u'\'':
    case u'*': case u'+': case u'/': case u'=': case u'?': case u'^': case u'_':
    case u'`': case u'{': case u'|': case u'}': case u'~': case u'-':
        return true;
    default:
        return false;
    }
}

bool isLinkSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Where a link's address stops without a closing parenthesis: controls and spaces.
bool isAddressStop(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7F;
}

} // namespace

// The last surrogate without its partner from `from` on, or -1. The autolink patterns used to be
// regular expressions, and those find nothing in a text that is not valid UTF-16 from where they
// start: the scanners keep that answer.
qsizetype MarkdownInlineRenderer::lastStraySurrogate(QStringView text, qsizetype from)
{
    qsizetype last = -1;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            last = i;
    }
    return last;
}

namespace {

class InlineParser
{
public:
    // Renders `text` from `from`, which is 0 or a place an earlier rendering of the same text up
    // to there named as one where it may start again.
    InlineParser(QStringView text, qsizetype from)
        : m_text(text)
        , m_end(text.size())
        , m_start(from)
        , m_pos(from)
    {
        // A line ending at the very end would only add an empty line.
        while (m_end > 0 && (m_text.at(m_end - 1) == u'\n' || m_text.at(m_end - 1) == u'\r'))
            --m_end;
    }

    bool isEmpty() const { return m_end == 0; }

    // The rich text without the white-space span around it; `resume` gets the last place after
    // the start where rendering may start again and where its output begins in the body, or
    // (-1, -1).
    QString renderBody(std::pair<qsizetype, qsizetype> *resume = nullptr)
    {
        if (resume)
            *resume = {-1, -1};
        if (m_pos >= m_end)
            return {};
        parse();
        QString out;
        out.reserve((m_end - m_start) * 5 / 4 + 16);
        for (const Node &node : m_nodes) {
            switch (node.kind) {
            case NodeKind::text:
                appendEscaped(out, node.text);
                break;
            case NodeKind::markup:
                out += node.text;
                break;
            case NodeKind::lineBreak:
                out += u"<br />";
                break;
            case NodeKind::literal:
                appendLiteral(out, node.start, node.end);
                break;
            case NodeKind::resume:
                if (resume)
                    *resume = {node.start, out.size()};
                break;
            }
        }
        return out;
    }

private:
    void parse()
    {
        while (m_pos < m_end) {
            const QChar c = m_text.at(m_pos);
            switch (c.unicode()) {
            case u'\\':
                if (m_pos + 1 < m_end && isAsciiPunctuation(m_text.at(m_pos + 1))) {
                    m_pending += m_text.at(m_pos + 1);
                    m_pos += 2;
                } else {
                    m_pending += c;
                    ++m_pos;
                }
                break;
            case u'`':
                scanCodeSpan();
                break;
            case u'*':
            case u'_':
            case u'~':
                scanDelimiterRun(c.unicode());
                break;
            case u'[':
                pushBracket(false);
                break;
            case u'!':
                if (m_pos + 1 < m_end && m_text.at(m_pos + 1) == u'[') {
                    pushBracket(true);
                } else {
                    m_pending += c;
                    ++m_pos;
                }
                break;
            case u']':
                scanCloseBracket();
                break;
            case u'<':
                scanAutolink();
                break;
            case u'\r':
            case u'\n':
                m_pos += lineEndingLength(m_pos);
                pushLineBreak();
                break;
            case 0:
                m_pending += QChar(QChar::ReplacementCharacter);
                ++m_pos;
                break;
            default: {
                qsizetype end = m_pos + 1;
                while (end < m_end && !isSpecial(m_text.at(end)))
                    ++end;
                // Just after the run's last space, rendering may start again if nothing before
                // it waits for what follows.
                qsizetype space = end;
                while (space > m_pos && m_text.at(space - 1) != u' ')
                    --space;
                if (space > m_pos && space > m_start && space < m_end && mayResume(space)) {
                    appendRun(m_pos, space);
                    if (settled())
                        markResume(space);
                    appendRun(space, end);
                } else {
                    appendRun(m_pos, end);
                }
                m_pos = end;
            }
            }
        }
        flushText();
        processEmphasis(0, m_topOpenersBottom);
    }

    // The characters of a run without marks between `from` and `to`. A long run is written out
    // from the text itself rather than copied first.
    void appendRun(qsizetype from, qsizetype to)
    {
        if (to - from >= 1024) {
            flushText();
            m_nodes.push_back({NodeKind::literal, QString(), from, to});
        } else {
            m_pending += m_text.sliced(from, to - from);
        }
    }

    // Whether rendering could start again at `at` as far as the cheap tests tell: no bracket
    // open (a "](…)" further on could make it a link), nothing before that looked further than
    // the next space and found nothing (an unclosed code span, a link's address), and no
    // autolink before refused for a lone surrogate at or after it (the text there may change).
    bool mayResume(qsizetype at) const { return m_brackets.empty() && !m_neverResume && m_refusedFor < at; }

    // Whether every emphasis mark so far is matched or can never be: the closers seen are
    // matched now (they would be, the same way, at the end), and no opener is left over that a
    // later closer could take.
    bool settled()
    {
        if (m_unmatchedCloser) {
            flushText();
            processEmphasis(0, m_topOpenersBottom, false);
            m_unmatchedCloser = false;
        }
        return m_lastDelimiter < 0;
    }

    void markResume(qsizetype at)
    {
        flushText();
        if (m_resume)
            m_nodes.erase(*m_resume);
        m_nodes.push_back({NodeKind::resume, QString(), at, at});
        m_resume = std::prev(m_nodes.end());
    }

    qsizetype lineEndingLength(qsizetype at) const
    {
        return m_text.at(at) == u'\r' && at + 1 < m_end && m_text.at(at + 1) == u'\n' ? 2 : 1;
    }

    Nodes::iterator pushNode(NodeKind kind, QString text = {})
    {
        flushText();
        m_nodes.push_back({kind, std::move(text)});
        return std::prev(m_nodes.end());
    }

    void flushText()
    {
        if (m_pending.isEmpty())
            return;
        m_nodes.push_back({NodeKind::text, std::move(m_pending)});
        m_pending = QString();
    }

    void pushLineBreak() { pushNode(NodeKind::lineBreak); }

    // Literal text that may span lines: line endings become line breaks.
    void appendLines(QStringView text)
    {
        qsizetype i = 0;
        while (i < text.size()) {
            const QChar c = text.at(i);
            if (c == u'\r' || c == u'\n') {
                i += (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ? 2 : 1;
                pushLineBreak();
            } else {
                m_pending += c.unicode() == 0 ? QChar(QChar::ReplacementCharacter) : c;
                ++i;
            }
        }
    }

    // What appendLines() would make of the source between `start` and `end`, written out.
    void appendLiteral(QString &out, qsizetype start, qsizetype end) const
    {
        qsizetype plainStart = start;
        const auto flush = [&](qsizetype upTo) { appendEscaped(out, QStringView(m_text).sliced(plainStart, upTo - plainStart)); };
        for (qsizetype i = start; i < end;) {
            const QChar c = m_text.at(i);
            if (c == u'\r' || c == u'\n') {
                flush(i);
                i += (c == u'\r' && i + 1 < end && m_text.at(i + 1) == u'\n') ? 2 : 1;
                out += u"<br />";
                plainStart = i;
            } else if (c.unicode() == 0) {
                flush(i);
                out += QChar(QChar::ReplacementCharacter);
                plainStart = ++i;
            } else {
                ++i;
            }
        }
        flush(end);
    }

    qsizetype runLength(qsizetype at, QChar mark) const
    {
        qsizetype end = at;
        while (end < m_end && m_text.at(end) == mark)
            ++end;
        return end - at;
    }

    // `code`: a run of backticks up to the next run of the same length; nothing inside is marked
    // up. Without a matching run the backticks are text.
    void scanCodeSpan()
    {
        const qsizetype opening = runLength(m_pos, u'`');
        const qsizetype contentStart = m_pos + opening;
        const qsizetype closing = nextBacktickRun(opening, contentStart);
        if (closing < 0) {
            // A closing run further on would make it code.
            m_neverResume = true;
            m_pending += m_text.sliced(m_pos, opening);
            m_pos = contentStart;
            return;
        }
        QStringView content = m_text.sliced(contentStart, closing - contentStart);
        // One space (or line ending) on both sides is padding, unless that is all there is.
        const auto isPadding = [](QChar c) { return c == u' ' || c == u'\n'; };
        if (content.size() >= 2 && isPadding(content.front()) && isPadding(content.back())
            && std::any_of(content.begin(), content.end(), [](QChar c) { return c != u' ' && c != u'\n'; })) {
            content = content.sliced(1, content.size() - 2);
        }
        pushNode(NodeKind::markup, QStringLiteral("<code>"));
        appendLines(content);
        pushNode(NodeKind::markup, QStringLiteral("</code>"));
        m_pos = closing + opening;
    }

    // The first run of exactly `length` backticks that starts at or after `from`, or -1. Runs
    // are whole (a run is never part of a longer one) and counted before the end of the text.
    // The parser asks with `from` only ever growing, so each length's list is walked once.
    qsizetype nextBacktickRun(qsizetype length, qsizetype from)
    {
        if (!m_backtickRunsIndexed) {
            m_backtickRunsIndexed = true;
            for (qsizetype i = m_start; i < m_end;) {
                if (m_text.at(i) != u'`') {
                    ++i;
                    continue;
                }
                const qsizetype run = runLength(i, u'`');
                m_backtickRuns[run].starts.push_back(i);
                i += run;
            }
        }
        const auto found = m_backtickRuns.find(length);
        if (found == m_backtickRuns.end())
            return -1;
        BacktickRuns &runs = found->second;
        while (runs.next < runs.starts.size() && runs.starts[runs.next] < from)
            ++runs.next;
        return runs.next < runs.starts.size() ? runs.starts[runs.next] : -1;
    }

    char32_t characterBefore(qsizetype at) const
    {
        if (at <= 0)
            return noCharacter;
        const QChar c = m_text.at(at - 1);
        if (c.isLowSurrogate() && at >= 2 && m_text.at(at - 2).isHighSurrogate())
            return QChar::surrogateToUcs4(m_text.at(at - 2), c);
        return c.unicode();
    }

    char32_t characterAt(qsizetype at) const
    {
        if (at >= m_end)
            return noCharacter;
        const QChar c = m_text.at(at);
        if (c.isHighSurrogate() && at + 1 < m_end && m_text.at(at + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_text.at(at + 1));
        return c.unicode();
    }

    void scanDelimiterRun(char16_t mark)
    {
        const qsizetype length = runLength(m_pos, mark);
        const char32_t before = characterBefore(m_pos);
        const char32_t after = characterAt(m_pos + length);
        const bool leftFlanking = !isWhitespace(after)
                                  && (!isPunctuation(after) || isWhitespace(before) || isPunctuation(before));
        const bool rightFlanking = !isWhitespace(before)
                                   && (!isPunctuation(before) || isWhitespace(after) || isPunctuation(after));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        if (mark == u'_') {
            // No emphasis inside a word with underscores (snake_case_names stay as they are).
            canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        } else if (mark == u'~' && length > 2) {
            canOpen = canClose = false;
        }
        const Nodes::iterator node = pushNode(NodeKind::text, m_text.sliced(m_pos, length).toString());
        m_pos += length;
        if (!canOpen && !canClose)
            return;
        m_unmatchedCloser = m_unmatchedCloser || canClose;
        const qsizetype index = qsizetype(m_delimiters.size());
        m_delimiters.push_back({node, mark, length, length, canOpen, canClose, m_lastDelimiter, -1});
        if (m_lastDelimiter >= 0)
            m_delimiters[m_lastDelimiter].next = index;
        m_lastDelimiter = index;
    }

    void unlink(qsizetype index)
    {
        Delimiter &d = m_delimiters[index];
        if (d.previous >= 0)
            m_delimiters[d.previous].next = d.next;
        if (d.next >= 0)
            m_delimiters[d.next].previous = d.previous;
        else
            m_lastDelimiter = d.previous;
        d.previous = d.next = -1;
    }

    void dropDelimitersFrom(qsizetype bottom)
    {
        while (m_lastDelimiter >= bottom)
            unlink(m_lastDelimiter);
    }

    static bool canPair(const Delimiter &opener, const Delimiter &closer)
    {
        if (opener.mark != closer.mark || !opener.canOpen)
            return false;
        if (closer.mark == u'~')
            return opener.length == closer.length;
        // CommonMark's "multiple of 3" rule: *foo**bar* is one emphasis, not a mismatch.
        const bool eitherBothWays = opener.canClose || closer.canOpen;
        const qsizetype sum = opener.originalLength + closer.originalLength;
        return !(eitherBothWays && sum % 3 == 0 && !(opener.originalLength % 3 == 0 && closer.originalLength % 3 == 0));
    }

    static int markSlot(char16_t mark) { return mark == u'*' ? 0 : mark == u'_' ? 1 : 2; }

    // Where the search for an opener of each kind of closer may stop, so no run is looked at
    // twice.
    struct OpenersBottom
    {
        explicit OpenersBottom(qsizetype bottom) { slots.fill(bottom - 1); }
        std::array<qsizetype, 18> slots;
        // Delimiters before this one have had their turn as closers.
        qsizetype firstUnseen = 0;
    };

    void processEmphasis(qsizetype bottom)
    {
        OpenersBottom openersBottom(bottom);
        processEmphasis(bottom, openersBottom);
    }

    // Matches closers with the nearest possible openers above `bottom`, innermost first, then,
    // when `last`, drops every delimiter above `bottom`. Closers take their turns in order, so
    // matching those seen so far now and the rest later, with the same `openersBottom`, matches
    // as one pass at the end would.
    void processEmphasis(qsizetype bottom, OpenersBottom &openersBottom, bool last = true)
    {
        qsizetype current = -1;
        for (qsizetype i = m_lastDelimiter; i >= std::max(bottom, openersBottom.firstUnseen); i = m_delimiters[i].previous)
            current = i;
        openersBottom.firstUnseen = qsizetype(m_delimiters.size());

        while (current >= 0) {
            Delimiter &closer = m_delimiters[current];
            if (!closer.canClose) {
                current = closer.next;
                continue;
            }
            const int slot = markSlot(closer.mark) * 6 + (closer.canOpen ? 3 : 0) + int(closer.originalLength % 3);
            qsizetype openerIndex = closer.previous;
            while (openerIndex >= bottom && openerIndex > openersBottom.slots[slot]
                   && !canPair(m_delimiters[openerIndex], closer)) {
                openerIndex = m_delimiters[openerIndex].previous;
            }
            if (openerIndex < bottom || openerIndex <= openersBottom.slots[slot]) {
                openersBottom.slots[slot] = closer.previous;
                const qsizetype next = closer.next;
                if (!closer.canOpen)
                    unlink(current);
                current = next;
                continue;
            }

            Delimiter &opener = m_delimiters[openerIndex];
            const qsizetype used = closer.mark == u'~' ? closer.length
                                   : (opener.length >= 2 && closer.length >= 2) ? 2
                                                                                : 1;
            const QString tag = closer.mark == u'~' ? QStringLiteral("s")
                                : used == 2         ? QStringLiteral("b")
                                                    : QStringLiteral("i");
            opener.length -= used;
            closer.length -= used;
            opener.node->text.chop(used);
            closer.node->text.remove(0, used);
            // Right after the opener's run and right before the closer's: later, outer matches
            // land outside these, so tags nest.
            m_nodes.insert(std::next(opener.node), {NodeKind::markup, u'<' + tag + u'>'});
            m_nodes.insert(closer.node, {NodeKind::markup, QStringLiteral("</") + tag + u'>'});

            for (qsizetype i = opener.next; i != current;) {
                const qsizetype next = m_delimiters[i].next;
                unlink(i);
                i = next;
            }
            if (opener.length == 0)
                unlink(openerIndex);
            if (closer.length == 0) {
                const qsizetype next = closer.next;
                unlink(current);
                current = next;
            }
        }
        if (last)
            dropDelimitersFrom(bottom);
    }

    void pushBracket(bool image)
    {
        // Brackets closed since the last link no longer count below the mark.
        m_linksClosedBelow = std::min(m_linksClosedBelow, qsizetype(m_brackets.size()));
        const qsizetype length = image ? 2 : 1;
        const Nodes::iterator node = pushNode(NodeKind::text, m_text.sliced(m_pos, length).toString());
        m_brackets.push_back({node, image, qsizetype(m_delimiters.size()), m_pos});
        m_pos += length;
    }

    void skipSpace(qsizetype &at) const
    {
        while (at < m_end && isLinkSpace(m_text.at(at)))
            ++at;
    }

    // skipSpace() from a place many failed links may share (the end of an address or a title):
    // each stretch of white space is walked once.
    qsizetype spaceEnd(qsizetype from)
    {
        const auto known = m_spaceEnds.find(from);
        if (known != m_spaceEnds.end())
            return known->second;
        qsizetype at = from;
        skipSpace(at);
        m_spaceEnds.emplace(from, at);
        return at;
    }

    // Backslash escapes pair up from the start of the text. Every scan below starts right after
    // a character that is not a backslash, so it pairs them the same way from where it starts.
    void indexParentheses()
    {
        if (m_parenthesesIndexed)
            return;
        m_parenthesesIndexed = true;
        qsizetype depth = 0;
        for (qsizetype i = m_start; i < m_end; ++i) {
            const QChar c = m_text.at(i);
            if (c == u'\\' && i + 1 < m_end && isAsciiPunctuation(m_text.at(i + 1))) {
                ++i;
                continue;
            }
            switch (c.unicode()) {
            case u'(':
                m_opens.push_back(i);
                ++depth;
                break;
            case u')':
                m_closes.push_back(i);
                // The depth before it, counted from the start of the text.
                m_closesAtDepth[depth].push_back(i);
                --depth;
                break;
            case u'"':
                m_doubleQuotes.push_back(i);
                break;
            case u'\'':
                m_singleQuotes.push_back(i);
                break;
            default:
                break;
            }
        }
    }

    static qsizetype countBefore(const std::vector<qsizetype> &positions, qsizetype at)
    {
        return qsizetype(std::lower_bound(positions.begin(), positions.end(), at) - positions.begin());
    }

    static qsizetype firstFrom(const std::vector<qsizetype> &positions, qsizetype at)
    {
        const auto found = std::lower_bound(positions.begin(), positions.end(), at);
        return found == positions.end() ? -1 : *found;
    }

    // Unmatched "(" minus ")" before `at`, escapes left out.
    qsizetype depthBefore(qsizetype at) const { return countBefore(m_opens, at) - countBefore(m_closes, at); }

    // The first character at or after `from` that ends an address written without "<…>": a
    // space or control, or the end. Asked with `from` only ever growing, so the text is walked
    // once.
    qsizetype addressStop(qsizetype from)
    {
        if (from <= m_addressStop && m_addressStopFrom <= from)
            return m_addressStop;
        qsizetype at = from;
        while (at < m_end && !isAddressStop(m_text.at(at)))
            ++at;
        m_addressStopFrom = from;
        m_addressStop = at;
        return at;
    }

    // The address's characters between `from` and `to`, escapes resolved.
    QString unescaped(qsizetype from, qsizetype to) const
    {
        QString out;
        out.reserve(to - from);
        for (qsizetype at = from; at < to; ++at) {
            const QChar c = m_text.at(at);
            if (c == u'\\' && at + 1 < m_end && isAsciiPunctuation(m_text.at(at + 1)))
                out += m_text.at(++at);
            else
                out += c;
        }
        return out;
    }

    // "(address)" or "(address "title")" right after a closing bracket.
    std::optional<InlineLink> inlineLinkAt(qsizetype at)
    {
        if (at >= m_end || m_text.at(at) != u'(')
            return std::nullopt;
        ++at;
        skipSpace(at);
        QString destination;
        // An address without "<…>": its source, read once the link is known to be one.
        qsizetype plainStart = -1;
        qsizetype plainEnd = -1;
        if (at < m_end && m_text.at(at) == u'<') {
            // Stops at the next "<" at the latest, where any other such address would begin.
            ++at;
            while (true) {
                if (at >= m_end)
                    return std::nullopt;
                const QChar c = m_text.at(at);
                if (c == u'>') {
                    ++at;
                    break;
                }
                if (c == u'\n' || c == u'\r' || c == u'<')
                    return std::nullopt;
                if (c == u'\\' && at + 1 < m_end && isAsciiPunctuation(m_text.at(at + 1))) {
                    destination += m_text.at(at + 1);
                    at += 2;
                    continue;
                }
                destination += c;
                ++at;
            }
        } else {
            // The address runs to the first ")" that closes nothing opened inside it, or to the
            // first space or control; parentheses inside must balance.
            indexParentheses();
            const qsizetype start = at;
            const qsizetype depth = depthBefore(start);
            qsizetype end = addressStop(start);
            const auto closers = m_closesAtDepth.find(depth);
            if (closers != m_closesAtDepth.end()) {
                const qsizetype close = firstFrom(closers->second, start);
                if (close >= 0 && close < end)
                    end = close;
            }
            if (depthBefore(end) != depth)
                return std::nullopt;
            at = end;
            plainStart = start;
            plainEnd = end;
        }
        const qsizetype afterDestination = at;
        at = spaceEnd(at);
        if (at > afterDestination && at < m_end
            && (m_text.at(at) == u'"' || m_text.at(at) == u'\'' || m_text.at(at) == u'(')) {
            // A title is allowed and not shown. It ends at its closing mark; "(…)" fails at an
            // unescaped "(" before that.
            indexParentheses();
            const QChar open = m_text.at(at);
            const qsizetype from = at + 1;
            qsizetype close = -1;
            if (open == u'"') {
                close = firstFrom(m_doubleQuotes, from);
            } else if (open == u'\'') {
                close = firstFrom(m_singleQuotes, from);
            } else {
                close = firstFrom(m_closes, from);
                const qsizetype reopen = firstFrom(m_opens, from);
                if (reopen >= 0 && (close < 0 || reopen < close))
                    return std::nullopt;
            }
            if (close < 0)
                return std::nullopt;
            at = spaceEnd(close + 1);
        }
        if (at >= m_end || m_text.at(at) != u')')
            return std::nullopt;
        if (plainStart >= 0)
            destination = unescaped(plainStart, plainEnd);
        return InlineLink{destination, at + 1};
    }

    // A link inside a link is not one: once a link closes, every open bracket below it that is
    // not a picture's stops opening links. Kept as a mark on the stack rather than a flag on
    // each bracket, so that a link does not walk the brackets below it.
    bool isActive(qsizetype index) const
    {
        return m_brackets[size_t(index)].image || index >= m_linksClosedBelow;
    }

    void scanCloseBracket()
    {
        m_linksClosedBelow = std::min(m_linksClosedBelow, qsizetype(m_brackets.size()));
        if (m_brackets.empty() || !isActive(qsizetype(m_brackets.size()) - 1)) {
            if (!m_brackets.empty())
                m_brackets.pop_back();
            m_pending += u']';
            ++m_pos;
            return;
        }
        const Bracket opener = m_brackets.back();
        m_brackets.pop_back();
        const std::optional<InlineLink> link = inlineLinkAt(m_pos + 1);
        if (!link) {
            // Its address or title may yet end further on.
            if (m_pos + 1 < m_end && m_text.at(m_pos + 1) == u'(')
                m_neverResume = true;
            // No reference definitions exist here, so "[x]" without an address is text.
            m_pending += u']';
            ++m_pos;
            return;
        }
        flushText();
        if (opener.image) {
            // A picture would be fetched from wherever the reply points: it is shown as written.
            // One node stands for its source, so a picture around pictures costs its length once.
            dropDelimitersFrom(opener.delimiterBottom);
            m_nodes.erase(opener.node, m_nodes.end());
            m_nodes.push_back({NodeKind::literal, QString(), opener.sourceStart, link->end});
        } else {
            processEmphasis(opener.delimiterBottom);
            if (const std::optional<QUrl> url = openableUrl(link->destination)) {
                *opener.node = {NodeKind::markup, anchorTag(*url)};
                pushNode(NodeKind::markup, QStringLiteral("</a>"));
            } else {
                opener.node->text.clear();
            }
            // No link inside a link.
            m_linksClosedBelow = qsizetype(m_brackets.size());
        }
        m_pos = link->end;
    }

    // <scheme:address>: a scheme of 2 to 32 letters, digits, "+", "." and "-" that starts with a
    // letter, a colon, then anything but controls, spaces, "<" and ">" up to ">". The end just
    // after the ">", or -1. Stops at the next "<" at the latest, where another would begin.
    qsizetype uriAutolinkEnd(qsizetype at) const
    {
        const qsizetype size = m_text.size();
        qsizetype i = at + 1;
        if (i >= size || !isAsciiLetter(m_text.at(i)))
            return -1;
        qsizetype schemeEnd = i + 1;
        while (schemeEnd < size && schemeEnd - i <= 32 && isSchemeCharacter(m_text.at(schemeEnd)))
            ++schemeEnd;
        const qsizetype schemeLength = schemeEnd - i;
        if (schemeLength < 2 || schemeLength > 32 || schemeEnd >= size || m_text.at(schemeEnd) != u':')
            return -1;
        for (qsizetype k = schemeEnd + 1; k < size; ++k) {
            const QChar c = m_text.at(k);
            if (c == u'>')
                return k + 1;
            if (c.unicode() <= 0x20 || c == u'<')
                return -1;
        }
        return -1;
    }

    // <local@domain>: the local part of letters, digits and .!#$%&'*+/=?^_`{|}~-, an "@", then
    // labels of 1 to 63 letters, digits and "-" (a letter or digit at both ends) joined by dots,
    // then ">". The end just after the ">", or -1.
    qsizetype emailAutolinkEnd(qsizetype at) const
    {
        const qsizetype size = m_text.size();
        qsizetype i = at + 1;
        while (i < size && isEmailLocalCharacter(m_text.at(i)))
            ++i;
        if (i == at + 1 || i >= size || m_text.at(i) != u'@')
            return -1;
        qsizetype labelStart = ++i;
        while (true) {
            qsizetype k = labelStart;
            while (k < size && (isAsciiAlnum(m_text.at(k)) || m_text.at(k) == u'-'))
                ++k;
            const qsizetype length = k - labelStart;
            if (length < 1 || length > 63 || !isAsciiAlnum(m_text.at(labelStart)) || !isAsciiAlnum(m_text.at(k - 1)))
                return -1;
            if (k < size && m_text.at(k) == u'.') {
                labelStart = k + 1;
                continue;
            }
            return k < size && m_text.at(k) == u'>' ? k + 1 : -1;
        }
    }

    // <https://example.com> and <name@example.com>.
    void scanAutolink()
    {
        if (m_lastStraySurrogate == -2)
            m_lastStraySurrogate = MarkdownInlineRenderer::lastStraySurrogate(m_text, m_start);
        qsizetype end = -1;
        bool isEmail = false;
        if (m_lastStraySurrogate < m_pos) {
            end = uriAutolinkEnd(m_pos);
            if (end < 0) {
                end = emailAutolinkEnd(m_pos);
                isEmail = end >= 0;
            }
        }
        if (m_lastStraySurrogate >= m_pos)
            m_refusedFor = std::max(m_refusedFor, m_lastStraySurrogate);
        if (end < 0 || end > m_end) {
            m_pending += u'<';
            ++m_pos;
            return;
        }
        const QString address = m_text.sliced(m_pos + 1, end - m_pos - 2).toString();
        const std::optional<QUrl> url = openableUrl(isEmail ? QStringLiteral("mailto:") + address : address);
        if (url)
            pushNode(NodeKind::markup, anchorTag(*url));
        m_pending += address;
        if (url)
            pushNode(NodeKind::markup, QStringLiteral("</a>"));
        m_pos = end;
    }

    QStringView m_text;
    qsizetype m_end;
    qsizetype m_start;
    qsizetype m_pos;
    QString m_pending;
    // The place where rendering may start again, when there is one.
    std::optional<Nodes::iterator> m_resume;
    // A closer came since the closers were last matched.
    bool m_unmatchedCloser = false;
    // Something looked past the end and found nothing: no place after it is one to start again.
    bool m_neverResume = false;
    // The lone surrogate that refused an autolink before it, or -1.
    qsizetype m_refusedFor = -1;
    OpenersBottom m_topOpenersBottom{0};
    Nodes m_nodes;
    std::vector<Delimiter> m_delimiters;
    qsizetype m_lastDelimiter = -1;
    std::vector<Bracket> m_brackets;
    // Non-picture brackets below this index no longer open links.
    qsizetype m_linksClosedBelow = 0;

    // Indexes of the text, built when first needed.
    struct BacktickRuns
    {
        std::vector<qsizetype> starts;
        size_t next = 0;
    };
    bool m_backtickRunsIndexed = false;
    std::unordered_map<qsizetype, BacktickRuns> m_backtickRuns;
    bool m_parenthesesIndexed = false;
    std::vector<qsizetype> m_opens;
    std::vector<qsizetype> m_closes;
    std::unordered_map<qsizetype, std::vector<qsizetype>> m_closesAtDepth;
    std::vector<qsizetype> m_doubleQuotes;
    std::vector<qsizetype> m_singleQuotes;
    std::unordered_map<qsizetype, qsizetype> m_spaceEnds;
    qsizetype m_addressStopFrom = 0;
    qsizetype m_addressStop = -1;
    qsizetype m_lastStraySurrogate = -2; // -2: not looked for yet
};

} // namespace

QString MarkdownInlineRenderer::toRichText(const QString &text)
{
    InlineParser parser(text, 0);
    if (parser.isEmpty())
        return {};
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + parser.renderBody() + QStringLiteral("</span>");
}

MarkdownInlineRenderer::Body MarkdownInlineRenderer::renderBody(QStringView text, qsizetype from)
{
    Body body;
    std::pair<qsizetype, qsizetype> resume;
    body.text = InlineParser(text, from).renderBody(&resume);
    body.resumeAt = resume.first;
    body.resumeOffset = resume.second;
    return body;
}

bool MarkdownInlineRenderer::isOpenableLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return false;
}

} // namespace orvanta
