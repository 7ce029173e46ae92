/*
 * Finds character boundaries, answering without ICU wherever the two code units around a position
 * are both below U+0300 and are not a CR followed by LF. Only when that test cannot decide is
 * ICU's character break iterator opened; it is opened at most once per object, and the Iterator
 * holder's destructor closes it. Graphemes counts characters and measures prefixes by stepping
 * forward with after() from 0. When every unit is plain and none is a CR, the count is simply the
 * text's length.
 */
#include "platform/Graphemes.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <stdexcept>

namespace orvanta {

namespace {

// Below U+0300 each code unit is a character of its own, except CR LF: every combining mark,
// joiner, prepended or spacing mark, Hangul jamo, regional indicator and surrogate lies above.
// Between two such units there is always a boundary, which settles almost all of most texts
// without asking ICU.
bool isPlainUnit(char16_t c)
{
    return c < 0x300;
}

} // namespace

struct GraphemeBoundaries::Iterator
{
    UBreakIterator *handle = nullptr;
    ~Iterator()
    {
        if (handle)
            ubrk_close(handle);
    }
};

GraphemeBoundaries::GraphemeBoundaries(QStringView text)
    : m_text(text)
{
}

GraphemeBoundaries::~GraphemeBoundaries() = default;

bool GraphemeBoundaries::plainBetween(qsizetype position) const
{
    // Callers pass only 0 < position < size, so both neighbours exist.
    const char16_t before = m_text.at(position - 1).unicode();
    const char16_t next = m_text.at(position).unicode();
    return isPlainUnit(before) && isPlainUnit(next) && !(before == u'\r' && next == u'\n');
}

GraphemeBoundaries::Iterator &GraphemeBoundaries::iterator()
{
    if (!m_iterator) {
        auto made = std::make_unique<Iterator>();
        UErrorCode status = U_ZERO_ERROR;
        // The root rules: character boundaries do not depend on the language.
        made->handle = ubrk_open(UBRK_CHARACTER, "", m_text.utf16(), int32_t(m_text.size()), &status);
        // m_iterator is set only on success, so after a throw a later call tries to open the
        // iterator again.
        if (U_FAILURE(status) || !made->handle)
            throw std::runtime_error(std::string("ICU character break iterator: ") + u_errorName(status));
        m_iterator = std::move(made);
    }
    return *m_iterator;
}

bool GraphemeBoundaries::isBoundary(qsizetype position)
{
    if (position <= 0 || position >= m_text.size())
        return true;
    if (plainBetween(position))
        return true;
    return ubrk_isBoundary(iterator().handle, int32_t(position)) != 0;
}

qsizetype GraphemeBoundaries::after(qsizetype position)
{
    if (position < 0)
        return 0;
    // The last unit's following boundary is always the end, so ICU is not asked.
    if (position + 1 >= m_text.size())
        return m_text.size();
    // Example: in "ab", after(0) finds both units plain and returns 1 without opening ICU.
    if (plainBetween(position + 1) && isBoundary(position))
        return position + 1;
    const int32_t next = ubrk_following(iterator().handle, int32_t(position));
    return next == UBRK_DONE ? m_text.size() : next;
}

qsizetype GraphemeBoundaries::before(qsizetype position)
{
    if (position > m_text.size())
        return m_text.size();
    // Position 1 has only 0 before it.
    if (position <= 1)
        return 0;
    if (plainBetween(position - 1) && isBoundary(position))
        return position - 1;
    const int32_t previous = ubrk_preceding(iterator().handle, int32_t(position));
    return previous == UBRK_DONE ? 0 : previous;
}

qsizetype GraphemeBoundaries::atOrBefore(qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    // Clamping first means a position past the end gives the length, which isBoundary reports as a
    // boundary.
    return isBoundary(position) ? position : before(position);
}

qsizetype Graphemes::count(QStringView text)
{
    // CR is excluded because CR LF is one character: "a\r\n" is three units but two characters.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isPlainUnit(c.unicode()) && c != u'\r'; }))
        return text.size();
    GraphemeBoundaries boundaries(text);
    qsizetype n = 0;
    for (qsizetype at = 0; at < text.size(); at = boundaries.after(at))
        ++n;
    return n;
}

qsizetype Graphemes::prefixLength(QStringView text, qsizetype n)
{
    if (n <= 0)
        return 0;
    GraphemeBoundaries boundaries(text);
    qsizetype at = 0;
    // The loop stops at the end, so asking for more characters than the text has gives its whole
    // length.
    for (qsizetype seen = 0; seen < n && at < text.size(); ++seen)
        at = boundaries.after(at);
    return at;
}

QString Graphemes::prefix(const QString &text, qsizetype n)
{
    return text.left(prefixLength(text, n));
}

} // namespace orvanta
