// A verbatim copy of the inline renderer before its link, autolink and code-span scans were
// made linear: the reference the differential test holds the renderer to.
#include "ReferenceInlineRenderer.h"

#include "markdown/MarkdownInlineRenderer.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <array>
#include <list>
#include <optional>
#include <vector>

namespace orvanta::test {

namespace {

// The parse follows CommonMark's inline algorithm: the text becomes a list of nodes (text,
// ready-made tags, line breaks) while delimiter runs and brackets are remembered on two stacks;
// a closing bracket resolves a link, and emphasis is matched last over the delimiter stack.
// Text nodes hold the reply's characters unescaped until the very end, where they are escaped
// as a whole, so nothing the reply wrote can become a tag.

enum class NodeKind { text, markup, lineBreak };

// One piece of output, in source order: text is escaped on output, markup is emitted as it is, and
// lineBreak becomes <br />.
struct Node
{
    NodeKind kind;
    QString text;
};

using Nodes = std::list<Node>;

// A run of "*", "_" or "~" that may open or close emphasis. The stack is a linked list over a
// vector: entries are only ever unlinked, so indices keep their source order.
struct Delimiter
{
    // The text node holding the run's characters; a match chops characters from it and inserts
    // tags next to it.
    Nodes::iterator node;
    char16_t mark;
    // Characters still unmatched, while originalLength keeps the run's size for the multiple-of-3
    // rule and for the opener search slot.
    qsizetype length;
    qsizetype originalLength;
    bool canOpen;
    bool canClose;
    // Indices of the neighbouring live entries, -1 at either end; unlinking sets both to -1.
    qsizetype previous;
    qsizetype next;
};

// An opening [ or ![ waiting for its ]; when a link forms, its node becomes the anchor tag or is
// emptied.
struct Bracket
{
    Nodes::iterator node;
    bool image;
    // Cleared on earlier link brackets once a link closes, so a ] that meets one of them is text.
    bool active;
    qsizetype delimiterBottom; // delimiters from this index on lie inside the brackets
    // Index of the [ or ! in the text, from which a picture's whole source is copied back as
    // literal lines.
    qsizetype sourceStart;
};

struct InlineLink
{
    QString destination;
    qsizetype end; // just after the closing ")"
};

// Stands for the place before the start or past the end; it lies outside the Unicode range, so it
// never equals a real character.
constexpr char32_t noCharacter = 0xFFFFFFFF;

// Every printable ASCII character that is not a letter, a digit or a space.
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

// Beyond ASCII, symbols count as punctuation too, so flanking treats a currency sign like a comma.
bool isPunctuation(char32_t c)
{
    if (c == noCharacter)
        return false;
    if (c < 0x80)
        return isAsciiPunctuation(QChar(char16_t(c)));
    return QChar::isPunct(c) || QChar::isSymbol(c);
}

// Characters that end a plain run in parse's default branch; each has its own case there, so
// everything else is copied in whole slices.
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

// Copies unescaped stretches as slices and writes an entity for & < > and the double quote; the
// quote matters because the result also sits inside href="…".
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

// Uses the percent-encoded form, so a space or quote in the address becomes %20 or %22 before
// entity escaping; the caller adds the closing </a>.
QString anchorTag(const QUrl &url)
{
    QString tag = QStringLiteral("<a href=\"");
    appendEscaped(tag, QString::fromLatin1(url.toEncoded()));
    tag += u"\">";
    return tag;
}

// Tolerant parsing lets QUrl accept stray characters such as spaces, and isOpenableLink then
// decides.
std::optional<QUrl> openableUrl(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!MarkdownInlineRenderer::isOpenableLink(url))
        return std::nullopt;
    return url;
}

// A scheme of 2 to 32 characters starting with a letter, a colon, then anything but control
// characters, space and angle brackets, up to the closing >.
const QRegularExpression &uriAutolink()
{
    static const QRegularExpression pattern(QStringLiteral("<([A-Za-z][A-Za-z0-9+.\\-]{1,31}:[^\\x00-\\x20<>]*)>"));
    return pattern;
}

// A local part of the listed ASCII characters, then @, then dot-separated labels of at most 63
// letters, digits or inner hyphens.
const QRegularExpression &emailAutolink()
{
    static const QRegularExpression pattern(QStringLiteral(
        "<([a-zA-Z0-9.!#$%&'*+/=?^_`{|}~\\-]+@[a-zA-Z0-9](?:[a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?"
        "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?)*)>"));
    return pattern;
}

// Used once per text: render calls parse, which moves m_pos forward over m_text and appends nodes,
// and the nodes are then written out. m_pending collects plain characters and is flushed into a
// text node before any other node is pushed, so node order follows source order.
class InlineParser
{
public:
    // m_text is held by reference, so the string must outlive the parser; toRichText builds and
    // renders in one expression.
    explicit InlineParser(const QString &text)
        : m_text(text)
        , m_end(text.size())
    {
        // A line ending at the very end would only add an empty line.
        while (m_end > 0 && (m_text.at(m_end - 1) == u'\n' || m_text.at(m_end - 1) == u'\r'))
            --m_end;
    }

    QString render()
    {
        // Text that was empty or only line endings gives an empty string, not an empty span.
        if (m_end == 0)
            return {};
        parse();
        QString out = QStringLiteral("<span style=\"white-space:pre-wrap\">");
        // An estimate: a quarter more than the input for entities, plus room for the wrapper.
        out.reserve(m_end * 5 / 4 + 48);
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
            }
        }
        out += u"</span>";
        return out;
    }

private:
    // Emphasis is resolved after the whole scan, over the delimiters still live from index 0;
    // ranges inside links were resolved earlier by scanCloseBracket.
    void parse()
    {
        while (m_pos < m_end) {
            const QChar c = m_text.at(m_pos);
            switch (c.unicode()) {
            case u'\\':
                // Only ASCII punctuation can be escaped: "\*" gives *, while in "\a" the backslash
                // stays and the a is read next.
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
                // Copies up to the next special character in one slice; a ! ends the slice even
                // when it turns out to be plain.
                qsizetype end = m_pos + 1;
                while (end < m_end && !isSpecial(m_text.at(end)))
                    ++end;
                m_pending += QStringView(m_text).sliced(m_pos, end - m_pos);
                m_pos = end;
            }
            }
        }
        // Trailing plain text becomes a node, then every remaining delimiter is matched.
        flushText();
        processEmphasis(0);
    }

    qsizetype lineEndingLength(qsizetype at) const
    {
        return m_text.at(at) == u'\r' && at + 1 < m_end && m_text.at(at + 1) == u'\n' ? 2 : 1;
    }

    // The returned iterator stays valid while other nodes are inserted or erased elsewhere,
    // because std::list never moves its elements.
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
        // Backtick runs of other lengths are skipped whole, so in "` `` x ``` `` `" the single
        // opening run passes the runs of 2, 3 and 2 and matches only the last single backtick.
        qsizetype search = contentStart;
        while (true) {
            const qsizetype found = m_text.indexOf(u'`', search);
            if (found < 0 || found >= m_end) {
                // Without a match only the opening run becomes text, and scanning resumes right
                // after it, so later backticks can still open spans.
                m_pending += QStringView(m_text).sliced(m_pos, opening);
                m_pos = contentStart;
                return;
            }
            const qsizetype closing = runLength(found, u'`');
            if (closing == opening) {
                QStringView content = QStringView(m_text).sliced(contentStart, found - contentStart);
                // One space (or line ending) on both sides is padding, unless that is all there is.
                const auto isPadding = [](QChar c) { return c == u' ' || c == u'\n'; };
                // Example: "`` a`b ``" has content " a`b " and loses one space on each side, while
                // content made only of spaces keeps them all.
                if (content.size() >= 2 && isPadding(content.front()) && isPadding(content.back())
                    && std::any_of(content.begin(), content.end(), [](QChar c) { return c != u' ' && c != u'\n'; })) {
                    content = content.sliced(1, content.size() - 2);
                }
                pushNode(NodeKind::markup, QStringLiteral("<code>"));
                appendLines(content);
                pushNode(NodeKind::markup, QStringLiteral("</code>"));
                m_pos = found + closing;
                return;
            }
            search = found + closing;
        }
    }

    // Joins a surrogate pair into one code point so flanking sees the real character; a lone
    // surrogate is returned as it is.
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

    // Flanking follows CommonMark: a run is left-flanking when the next character is not white
    // space and is either not punctuation or follows white space or punctuation, and
    // right-flanking mirrors this. In "un*frigging*" the first * has letters on both sides, so it
    // can both open and close. The run always becomes a text node, but it joins the delimiter list
    // only when it can open or close.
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
        const Nodes::iterator node = pushNode(NodeKind::text, m_text.sliced(m_pos, length));
        m_pos += length;
        if (!canOpen && !canClose)
            return;
        // New entries go at the end of the vector and are linked after the current last one, so
        // list order is source order.
        const qsizetype index = qsizetype(m_delimiters.size());
        m_delimiters.push_back({node, mark, length, length, canOpen, canClose, m_lastDelimiter, -1});
        if (m_lastDelimiter >= 0)
            m_delimiters[m_lastDelimiter].next = index;
        m_lastDelimiter = index;
    }

    // The entry stays in the vector, so indices held by brackets and openersBottom stay valid;
    // removing the tail moves m_lastDelimiter back.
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

    // Indices rise with source order, so this unlinks exactly the delimiters at or after a given
    // point.
    void dropDelimitersFrom(qsizetype bottom)
    {
        while (m_lastDelimiter >= bottom)
            unlink(m_lastDelimiter);
    }

    static bool canPair(const Delimiter &opener, const Delimiter &closer)
    {
        if (opener.mark != closer.mark || !opener.canOpen)
            return false;
        // Tildes pair only runs of equal remaining length, so "~~x~" stays text.
        if (closer.mark == u'~')
            return opener.length == closer.length;
        // CommonMark's "multiple of 3" rule: *foo**bar* is one emphasis, not a mismatch.
        const bool eitherBothWays = opener.canClose || closer.canOpen;
        const qsizetype sum = opener.originalLength + closer.originalLength;
        // Example "*foo**bar*": the ** can open and close, 1 + 2 = 3 and neither length is a
        // multiple of 3, so it pairs with neither star, and the outer stars pair.
        return !(eitherBothWays && sum % 3 == 0 && !(opener.originalLength % 3 == 0 && closer.originalLength % 3 == 0));
    }

    static int markSlot(char16_t mark) { return mark == u'*' ? 0 : mark == u'_' ? 1 : 2; }

    // Matches closers with the nearest possible openers above `bottom`, innermost first, then
    // drops every delimiter above `bottom`.
    void processEmphasis(qsizetype bottom)
    {
        // Finds the first live delimiter at or above bottom by walking back from the tail.
        qsizetype current = -1;
        for (qsizetype i = m_lastDelimiter; i >= bottom; i = m_delimiters[i].previous)
            current = i;

        // Where the search for an opener of each kind may stop, so no run is looked at twice.
        std::array<qsizetype, 18> openersBottom;
        // One bound for each mark, for whether the closer can also open, and for the closer's
        // length mod 3 (3 × 2 × 3 = 18), because canPair depends only on these. Starting at bottom
        // - 1 lets the first search reach bottom itself.
        openersBottom.fill(bottom - 1);

        while (current >= 0) {
            Delimiter &closer = m_delimiters[current];
            if (!closer.canClose) {
                current = closer.next;
                continue;
            }
            // Example: a _ closer of length 4 that can also open gets slot 1·6 + 3 + 1 = 10.
            const int slot = markSlot(closer.mark) * 6 + (closer.canOpen ? 3 : 0) + int(closer.originalLength % 3);
            qsizetype openerIndex = closer.previous;
            while (openerIndex >= bottom && openerIndex > openersBottom[slot]
                   && !canPair(m_delimiters[openerIndex], closer)) {
                openerIndex = m_delimiters[openerIndex].previous;
            }
            // With no opener, later closers of this slot need not search below here again. A
            // closer that cannot open is dropped, and one that can open stays as a possible
            // opener.
            if (openerIndex < bottom || openerIndex <= openersBottom[slot]) {
                openersBottom[slot] = closer.previous;
                const qsizetype next = closer.next;
                if (!closer.canOpen)
                    unlink(current);
                current = next;
                continue;
            }

            Delimiter &opener = m_delimiters[openerIndex];
            // Tildes use the whole run. Otherwise two characters make <b> when both runs have two,
            // else one makes <i>. In "***both***" the first match uses 2, giving <b> inside, and
            // the leftover single stars give the outer <i>.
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

            // Delimiters between a matched pair can no longer match across it, so they are
            // unlinked.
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
        dropDelimitersFrom(bottom);
    }

    void pushBracket(bool image)
    {
        const qsizetype length = image ? 2 : 1;
        const Nodes::iterator node = pushNode(NodeKind::text, m_text.sliced(m_pos, length));
        // delimiterBottom is the vector size at this moment, so exactly the delimiters pushed
        // later lie inside the brackets.
        m_brackets.push_back({node, image, true, qsizetype(m_delimiters.size()), m_pos});
        m_pos += length;
    }

    void skipSpace(qsizetype &at) const
    {
        while (at < m_end && (m_text.at(at) == u' ' || m_text.at(at) == u'\t' || m_text.at(at) == u'\n'
                              || m_text.at(at) == u'\r'))
            ++at;
    }

    // "(address)" or "(address "title")" right after a closing bracket.
    std::optional<InlineLink> inlineLinkAt(qsizetype at) const
    {
        if (at >= m_end || m_text.at(at) != u'(')
            return std::nullopt;
        ++at;
        skipSpace(at);
        QString destination;
        // Angle form: anything but line endings and <, up to >, so spaces are allowed, as in "a
        // b".
        if (at < m_end && m_text.at(at) == u'<') {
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
            // Bare form stops at white space, at control characters and at an unbalanced ")": in
            // "A_(b))." the first ) balances the ( and the second ends the destination.
            int depth = 0;
            while (at < m_end) {
                const QChar c = m_text.at(at);
                if (c == u'\\' && at + 1 < m_end && isAsciiPunctuation(m_text.at(at + 1))) {
                    destination += m_text.at(at + 1);
                    at += 2;
                    continue;
                }
                if (c == u'(') {
                    ++depth;
                } else if (c == u')') {
                    if (depth == 0)
                        break;
                    --depth;
                } else if (c.unicode() <= 0x20 || c.unicode() == 0x7F) {
                    break;
                }
                destination += c;
                ++at;
            }
            if (depth != 0)
                return std::nullopt;
        }
        const qsizetype afterDestination = at;
        skipSpace(at);
        // A title needs white space before it; an unescaped ( inside a parenthesised title rejects
        // the link.
        if (at > afterDestination && at < m_end
            && (m_text.at(at) == u'"' || m_text.at(at) == u'\'' || m_text.at(at) == u'(')) {
            // A title is allowed and not shown.
            const QChar close = m_text.at(at) == u'(' ? QChar(u')') : m_text.at(at);
            ++at;
            while (true) {
                if (at >= m_end)
                    return std::nullopt;
                const QChar c = m_text.at(at);
                if (c == u'\\' && at + 1 < m_end && isAsciiPunctuation(m_text.at(at + 1))) {
                    at += 2;
                    continue;
                }
                ++at;
                if (c == close)
                    break;
                if (close == u')' && c == u'(')
                    return std::nullopt;
            }
            skipSpace(at);
        }
        if (at >= m_end || m_text.at(at) != u')')
            return std::nullopt;
        return InlineLink{destination, at + 1};
    }

    void scanCloseBracket()
    {
        // An inactive opener is popped too, so it is never tried again.
        if (m_brackets.empty() || !m_brackets.back().active) {
            if (!m_brackets.empty())
                m_brackets.pop_back();
            m_pending += u']';
            ++m_pos;
            return;
        }
        // Popped whether or not a link follows, so a failed "[x]" leaves its [ as text.
        const Bracket opener = m_brackets.back();
        m_brackets.pop_back();
        const std::optional<InlineLink> link = inlineLinkAt(m_pos + 1);
        if (!link) {
            // No reference definitions exist here, so "[x]" without an address is text.
            m_pending += u']';
            ++m_pos;
            return;
        }
        flushText();
        if (opener.image) {
            // A picture would be fetched from wherever the reply points: it is shown as written.
            dropDelimitersFrom(opener.delimiterBottom);
            m_nodes.erase(opener.node, m_nodes.end());
            appendLines(QStringView(m_text).sliced(opener.sourceStart, link->end - opener.sourceStart));
        } else {
            // Resolving emphasis inside the brackets now keeps any mark inside from pairing with
            // one outside.
            processEmphasis(opener.delimiterBottom);
            if (const std::optional<QUrl> url = openableUrl(link->destination)) {
                *opener.node = {NodeKind::markup, anchorTag(*url)};
                pushNode(NodeKind::markup, QStringLiteral("</a>"));
            } else {
                // With an address that cannot be opened, the emptied [ node leaves only the link
                // text, and the address is skipped by the jump to link->end.
                opener.node->text.clear();
            }
            // No link inside a link.
            for (Bracket &earlier : m_brackets) {
                if (!earlier.image)
                    earlier.active = false;
            }
        }
        m_pos = link->end;
    }

    // <https://example.com> and <name@example.com>.
    void scanAutolink()
    {
        // Both patterns are anchored at the <; the email form is tried only when the URI form
        // fails.
        QRegularExpressionMatch match = uriAutolink().match(m_text, m_pos, QRegularExpression::NormalMatch,
                                                            QRegularExpression::AnchorAtOffsetMatchOption);
        bool isEmail = false;
        if (!match.hasMatch()) {
            match = emailAutolink().match(m_text, m_pos, QRegularExpression::NormalMatch,
                                          QRegularExpression::AnchorAtOffsetMatchOption);
            isEmail = match.hasMatch();
        }
        if (!match.hasMatch() || match.capturedEnd(0) > m_end) {
            // Without a match the < is plain text, and scanning resumes right after it.
            m_pending += u'<';
            ++m_pos;
            return;
        }
        const QString address = match.captured(1);
        const std::optional<QUrl> url = openableUrl(isEmail ? QStringLiteral("mailto:") + address : address);
        if (url)
            pushNode(NodeKind::markup, anchorTag(*url));
        // With an address that cannot be opened, the brackets are still consumed and only the
        // address is shown as text.
        m_pending += address;
        if (url)
            pushNode(NodeKind::markup, QStringLiteral("</a>"));
        m_pos = match.capturedEnd(0);
    }

    const QString &m_text;
    // The scan limit after trailing line endings are trimmed; index checks use it rather than
    // m_text.size().
    qsizetype m_end;
    qsizetype m_pos = 0;
    // Plain characters not yet placed in a node.
    QString m_pending;
    Nodes m_nodes;
    std::vector<Delimiter> m_delimiters;
    // Tail of the live delimiter list, -1 when the list is empty.
    qsizetype m_lastDelimiter = -1;
    // Brackets still open, innermost last.
    std::vector<Bracket> m_brackets;
};

} // namespace

QString ReferenceInlineRenderer::toRichText(const QString &text)
{
    // Each call builds a fresh parser, so calls share no state.
    return InlineParser(text).render();
}

} // namespace orvanta::test
