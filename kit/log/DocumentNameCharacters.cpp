#include "log/DocumentNameCharacters.h"

#include <unicode/uniset.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <tuple>

namespace orvanta {

namespace {

icu::UnicodeSet propertySet(const char16_t *pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString(pattern), status);
    if (U_FAILURE(status))
        std::abort();   // ICU's own property names: this cannot fail
    return set;
}

void addAll(icu::UnicodeSet &set, std::u16string_view characters)
{
    for (const char16_t c : characters)
        set.add(c);
}

} // namespace

const DocumentNameCharacters &DocumentNameCharacters::instance()
{
    static const DocumentNameCharacters characters;
    return characters;
}

DocumentNameCharacters::DocumentNameCharacters()
{
    // ICU's regex engine: "\s" is White_Space, "\w" is [\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\u200c\u200d];
    // in a case-insensitive pattern each class is closed over case, a negated one before it is
    // negated.
    const icu::UnicodeSet space = propertySet(u"[\\p{WhiteSpace}]");
    const icu::UnicodeSet word = propertySet(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]");

    icu::UnicodeSet name(space);
    addAll(name, u"/:'\"`[]()");
    name.closeOver(USET_CASE_INSENSITIVE);
    name.complement();

    icu::UnicodeSet words(space);
    words.addAll(word);
    addAll(words, u"-._¿?¡!()");
    words.closeOver(USET_CASE_INSENSITIVE);

    icu::UnicodeSet before(space);
    addAll(before, u"'\"`[(");
    before.closeOver(USET_CASE_INSENSITIVE);

    for (const auto &[set, bit, above] : {std::tuple{&name, nameBit, &m_nameAbove},
                                          std::tuple{&words, wordsBit, &m_wordsAbove},
                                          std::tuple{&before, beforeBit, &m_beforeAbove}}) {
        for (int32_t r = 0; r < set->getRangeCount(); ++r) {
            const UChar32 first = set->getRangeStart(r);
            const UChar32 last = set->getRangeEnd(r);
            for (UChar32 c = first; c <= std::min<UChar32>(last, 0xFFFF); ++c)
                m_bmp[size_t(c)] |= bit;
            if (last > 0xFFFF)
                above->append({char32_t(std::max<UChar32>(first, 0x10000)), char32_t(last)});
        }
    }
}

bool DocumentNameCharacters::inRanges(char32_t c, const Ranges &ranges)
{
    const auto after = std::upper_bound(ranges.cbegin(), ranges.cend(), c,
                                        [](char32_t value, const auto &range) { return value < range.first; });
    return after != ranges.cbegin() && c <= (after - 1)->second;
}

} // namespace orvanta
