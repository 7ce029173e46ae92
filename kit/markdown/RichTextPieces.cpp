#include "markdown/RichTextPieces.h"

#include "platform/Graphemes.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvanta {

namespace {

// One token of a body: a tag, an entity or a run of text (each of its UTF-16 units shows as one
// character).
struct Token
{
    enum class Kind { text, entity, lineBreak, open, close };
    Kind kind;
    qsizetype length;
};

// How many of the first `limit` units of `run` come before its first '<' or '&', both looked for
// in one pass: escaped text has an entity every few characters, and looking for either alone as
// far as the limit made each of its short runs cost the whole limit. Eight units at a time
// where SSE2 is (every x86-64 has it), so that prose costs no more than the library searches.
qsizetype textRunLength(const char16_t *run, qsizetype limit)
{
    qsizetype length = 0;
#if defined(__SSE2__)
    const __m128i tag = _mm_set1_epi16(u'<');
    const __m128i entity = _mm_set1_epi16(u'&');
    for (; length + 8 <= limit; length += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(run + length));
        const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, tag), _mm_cmpeq_epi16(units, entity)));
        if (found != 0)
            return length + std::countr_zero(unsigned(found)) / 2;
    }
#endif
    while (length < limit && run[length] != u'<' && run[length] != u'&')
        ++length;
    return length;
}

Token tokenAt(QStringView body, qsizetype at)
{
    const QChar c = body.at(at);
    if (c == u'<') {
        const qsizetype end = body.indexOf(u'>', at);
        const qsizetype length = end < 0 ? body.size() - at : end + 1 - at;
        const QStringView tag = body.sliced(at, length);
        if (tag == RichTextPieces::lineBreak)
            return {Token::Kind::lineBreak, length};
        return {tag.startsWith(u"</") ? Token::Kind::close : Token::Kind::open, length};
    }
    if (c == u'&') {
        // A few units (&quot; is the longest written), looked at one by one: a library search
        // costs more to set up than that, once per entity.
        qsizetype end = at + 1;
        while (end < body.size() && body.at(end) != u';')
            ++end;
        return {Token::Kind::entity, end < body.size() ? end + 1 - at : body.size() - at};
    }
    // Text up to the next tag or entity: a paragraph of megabytes is mostly text, and is walked a
    // run at a time rather than a unit at a time. A run is looked for only so far ahead: a walk
    // that stops early (offsetAfter) costs what it walks, not what follows.
    return {Token::Kind::text, textRunLength(body.utf16() + at, std::min<qsizetype>(body.size() - at, 1024))};
}

// The opening tags in `tags`, outermost first.
std::vector<QStringView> tagsOf(QStringView tags)
{
    std::vector<QStringView> open;
    for (qsizetype at = 0; at < tags.size();) {
        const Token token = tokenAt(tags, at);
        open.push_back(tags.sliced(at, token.length));
        at += token.length;
    }
    return open;
}

void follow(std::vector<QStringView> &open, QStringView body)
{
    for (qsizetype at = 0; at < body.size();) {
        const Token token = tokenAt(body, at);
        if (token.kind == Token::Kind::open)
            open.push_back(body.sliced(at, token.length));
        else if (token.kind == Token::Kind::close && !open.empty())
            open.pop_back();
        at += token.length;
    }
}

QString closingTag(QStringView openTag)
{
    // "<a href=…>" → "</a>", "<code>" → "</code>".
    qsizetype nameEnd = 1;
    while (nameEnd < openTag.size() && openTag.at(nameEnd) != u' ' && openTag.at(nameEnd) != u'>')
        ++nameEnd;
    return QStringLiteral("</") + openTag.sliced(1, nameEnd - 1).toString() + u'>';
}

} // namespace

QString RichTextPieces::piece(QStringView openTags, QStringView body)
{
    std::vector<QStringView> open = tagsOf(openTags);
    follow(open, body);
    QString piece;
    piece.reserve(opening.size() + openTags.size() + body.size() + closing.size() + 16 * qsizetype(open.size()));
    piece += opening;
    piece += openTags;
    piece += body;
    for (auto tag = open.rbegin(); tag != open.rend(); ++tag)
        piece += closingTag(*tag);
    piece += closing;
    return piece;
}

QString RichTextPieces::openTagsAfter(QStringView openTags, QStringView body)
{
    std::vector<QStringView> open = tagsOf(openTags);
    follow(open, body);
    QString tags;
    for (QStringView tag : open)
        tags += tag;
    return tags;
}

qsizetype RichTextPieces::shownLength(QStringView body)
{
    qsizetype shown = 0;
    for (qsizetype at = 0; at < body.size();) {
        const Token token = tokenAt(body, at);
        if (token.kind == Token::Kind::text)
            shown += token.length;
        else if (token.kind != Token::Kind::open && token.kind != Token::Kind::close)
            ++shown;
        at += token.length;
    }
    return shown;
}

qsizetype RichTextPieces::offsetAfter(QStringView body, qsizetype shown)
{
    qsizetype at = 0;
    while (shown > 0 && at < body.size()) {
        const Token token = tokenAt(body, at);
        if (token.kind == Token::Kind::text) {
            const qsizetype taken = std::min(shown, token.length);
            shown -= taken;
            at += taken;
            continue;
        }
        shown -= token.kind == Token::Kind::open || token.kind == Token::Kind::close ? 0 : 1;
        at += token.length;
    }
    return at;
}

QString RichTextPieces::shownText(QStringView body)
{
    QString shown;
    shown.reserve(body.size());
    for (qsizetype at = 0; at < body.size();) {
        const Token token = tokenAt(body, at);
        switch (token.kind) {
        case Token::Kind::text:
            shown += body.sliced(at, token.length);
            break;
        case Token::Kind::lineBreak:
            shown += QChar(QChar::LineSeparator);
            break;
        case Token::Kind::entity: {
            const QStringView entity = body.sliced(at, token.length);
            shown += entity == u"&amp;" ? u'&' : entity == u"&lt;" ? u'<' : entity == u"&gt;" ? u'>' : entity == u"&quot;" ? u'"' : QChar(QChar::ReplacementCharacter);
            break;
        }
        case Token::Kind::open:
        case Token::Kind::close:
            break;
        }
        at += token.length;
    }
    return shown;
}

std::vector<qsizetype> RichTextPieces::roughCuts(QStringView shown, qsizetype within)
{
    std::vector<qsizetype> cuts;
    GraphemeBoundaries graphemes(shown);
    qsizetype start = 0;
    while (shown.size() - start > within) {
        const qsizetype limit = start + within;
        qsizetype cut = -1;
        // A line break or a space in the last eighth, between two characters.
        for (qsizetype at = limit; at > limit - within / 8 && at > start; --at) {
            const QChar before = shown.at(at - 1);
            if ((before == QChar(QChar::LineSeparator) || before == u' ') && graphemes.isBoundary(at)) {
                cut = at;
                break;
            }
        }
        if (cut < 0)
            cut = graphemes.atOrBefore(limit);
        // A character longer than a stretch (a letter under thousands of accents) is cut at a
        // code point: nothing else keeps the stretch within its length.
        if (cut <= start) {
            cut = limit;
            if (shown.at(cut - 1).isHighSurrogate())
                --cut;
        }
        cuts.push_back(cut);
        start = cut;
    }
    cuts.push_back(shown.size());
    return cuts;
}

} // namespace orvanta
