/*
 * Wraps ICU's regex engine behind Qt types. The constructor compiles the pattern once. Each
 * matcher() call builds its own state, which aliases the caller's UTF-16 text and owns an ICU
 * matcher with no stack limit. next() walks the matches from the text's start; firstIn() and at()
 * each set a transparent, non-anchoring region first, so a following next() starts over. matches()
 * and replaceAll() drive next() to the end, and replaceAll() fills in each "$n" through
 * Match::captured. After compilation, ICU errors surface as std::bad_alloc.
 */
#include "platform/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <new>
#include <stdexcept>

namespace orvanta {

namespace {

const UChar *units(const QString &text)
{
    // QString stores UTF-16 and UChar is a 16-bit unit, so the buffer is passed on as it is.
    return reinterpret_cast<const UChar *>(text.utf16());
}

// Runtime failures of a matcher with an unlimited stack leave only memory exhaustion.
void check(UErrorCode status)
{
    if (U_FAILURE(status))
        throw std::bad_alloc();
}

} // namespace

struct IcuRegex::Compiled
{
    std::unique_ptr<icu::RegexPattern> pattern;
};

struct IcuRegex::Matcher::State
{
    // A read-only alias of the caller's text: nothing is copied.
    icu::UnicodeString input;
    std::unique_ptr<icu::RegexMatcher> matcher;
    qsizetype length = 0;
    bool iterating = false;

    Match current() const
    {
        UErrorCode status = U_ZERO_ERROR;
        Match match;
        match.start = matcher->start(status);
        match.end = matcher->end(status);
        const int32_t count = matcher->groupCount();
        match.groups.reserve(count);
        for (int32_t g = 1; g <= count; ++g)
            match.groups.append({matcher->start(g, status), matcher->end(g, status)});
        // One status is shared by every start and end call and checked once, after all the groups
        // are read.
        check(status);
        return match;
    }

    // A region with the text beyond it still visible, and ^ and $ kept for the real ends.
    void setRegion(qsizetype from, qsizetype to)
    {
        UErrorCode status = U_ZERO_ERROR;
        matcher->region(int64_t(from), int64_t(to), status);
        matcher->useTransparentBounds(true);
        matcher->useAnchoringBounds(false);
        check(status);
        // Clearing the flag makes the next next() reset the matcher, which also restores the whole
        // text as its region.
        iterating = false;
    }
};

IcuRegex::IcuRegex(const QString &pattern, Case matching)
    : m_compiled(std::make_unique<Compiled>())
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    const uint32_t flags = matching == Case::insensitive ? UREGEX_CASE_INSENSITIVE : 0;
    const icu::UnicodeString source(units(pattern), int32_t(pattern.size()));
    m_compiled->pattern.reset(icu::RegexPattern::compile(source, flags, where, status));
    // Both a failing status and a null pattern count as rejection; the offset ICU gives goes into
    // the message.
    if (U_FAILURE(status) || !m_compiled->pattern) {
        throw std::invalid_argument("ICU rejects the pattern " + pattern.toStdString() + ": " + u_errorName(status)
                                    + " at offset " + std::to_string(where.offset));
    }
}

IcuRegex::~IcuRegex() = default;

IcuRegex::Matcher IcuRegex::matcher(const QString &text) const
{
    auto state = std::make_unique<Matcher::State>();
    state->input.setTo(false, units(text), int32_t(text.size()));
    state->length = text.size();
    UErrorCode status = U_ZERO_ERROR;
    state->matcher.reset(m_compiled->pattern->matcher(state->input, status));
    check(status);
    // Deep backtracking on a long text must not turn into "no match": let the stack grow.
    state->matcher->setStackLimit(0, status);
    check(status);
    return Matcher(std::move(state));
}

IcuRegex::Matcher::Matcher(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

IcuRegex::Matcher::~Matcher() = default;
IcuRegex::Matcher::Matcher(Matcher &&) noexcept = default;
IcuRegex::Matcher &IcuRegex::Matcher::operator=(Matcher &&) noexcept = default;

std::optional<IcuRegex::Match> IcuRegex::Matcher::next()
{
    State &s = *m_state;
    // The matcher is reset only on the first next() and after firstIn or at, so consecutive calls
    // continue past the previous match.
    if (!s.iterating) {
        s.matcher->reset();
        s.iterating = true;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool found = s.matcher->find(status);
    check(status);
    if (!found)
        return std::nullopt;
    return s.current();
}

std::optional<IcuRegex::Match> IcuRegex::Matcher::firstIn(qsizetype from, qsizetype to)
{
    State &s = *m_state;
    // An empty or reversed range, or one that reaches past the text, finds nothing without calling
    // ICU.
    if (from < 0 || from >= to || to > s.length)
        return std::nullopt;
    s.setRegion(from, to);
    UErrorCode status = U_ZERO_ERROR;
    const bool found = s.matcher->find(status);
    check(status);
    if (!found)
        return std::nullopt;
    Match match = s.current();
    // A pattern that can match empty may match at `to` itself, the region's end; the range is
    // half-open, so that match is refused.
    if (match.start >= to)
        return std::nullopt;
    return match;
}

std::optional<IcuRegex::Match> IcuRegex::Matcher::at(qsizetype at)
{
    State &s = *m_state;
    // `at` may equal the length, where only a pattern that can match empty succeeds.
    if (at < 0 || at > s.length)
        return std::nullopt;
    s.setRegion(at, s.length);
    UErrorCode status = U_ZERO_ERROR;
    // lookingAt requires the match to begin at the region's start, which setRegion has just made
    // `at`.
    const bool found = s.matcher->lookingAt(status);
    check(status);
    if (!found)
        return std::nullopt;
    return s.current();
}

QStringView IcuRegex::Match::captured(const QString &text, int group) const
{
    // Group 0 is the whole match. A group number past the list reads as {-1, -1}, so it captures
    // nothing, like a group that took no part.
    const auto [from, to] = group == 0 ? std::pair{start, end} : groups.value(group - 1, {-1, -1});
    if (from < 0)
        return {};
    return QStringView(text).mid(from, to - from);
}

QList<IcuRegex::Match> IcuRegex::matches(const QString &text) const
{
    QList<Match> found;
    Matcher m = matcher(text);
    while (std::optional<Match> match = m.next())
        found.append(*std::move(match));
    return found;
}

QString IcuRegex::expand(const QString &replacement, const QString &text, const Match &match)
{
    QString out;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        // Only one digit is read: "$12" is group 1 followed by "2", and a "$" without a digit
        // after it is copied as it is.
        if (c == QLatin1Char('$') && i + 1 < replacement.size() && replacement.at(i + 1).isDigit()) {
            out += match.captured(text, replacement.at(i + 1).digitValue());
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString IcuRegex::replaceAll(const QString &text, const QString &replacement) const
{
    Matcher m = matcher(text);
    std::optional<Match> match = m.next();
    // Returning early gives the text back without building a copy.
    if (!match)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copiedUpTo = 0;
    for (; match; match = m.next()) {
        out += QStringView(text).mid(copiedUpTo, match->start - copiedUpTo);
        out += expand(replacement, text, *match);
        // copiedUpTo follows the last match's end, so each stretch between matches is copied once,
        // in order.
        copiedUpTo = match->end;
    }
    out += QStringView(text).mid(copiedUpTo);
    return out;
}

} // namespace orvanta
