#pragma once

#include <QList>

#include <array>
#include <cstdint>
#include <utility>

namespace orvanta {

// The three character classes of the scrubber's document-name pattern, exactly as ICU's
// regular-expression engine reads them in a case-insensitive pattern:
//   name   [^\s\/\:\'\"\`\[\]\(\)]   a character of the name before its words
//   words  [\s\w\-\._¿?¡!()]          a character of the words that run up to the extension
//   before [\s\'\"\`\[\(]             what may stand before a name
// A lone surrogate is a code point of its own, as ICU reads UTF-16. Built once, read-only after.
class DocumentNameCharacters
{
public:
    static const DocumentNameCharacters &instance();

    bool isName(char32_t c) const { return has(c, nameBit, m_nameAbove); }
    bool isWords(char32_t c) const { return has(c, wordsBit, m_wordsAbove); }
    bool isBefore(char32_t c) const { return has(c, beforeBit, m_beforeAbove); }

private:
    DocumentNameCharacters();

    // Inclusive ranges of code points above U+FFFF, in order.
    using Ranges = QList<std::pair<char32_t, char32_t>>;

    static constexpr std::uint8_t nameBit = 1;
    static constexpr std::uint8_t wordsBit = 2;
    static constexpr std::uint8_t beforeBit = 4;

    bool has(char32_t c, std::uint8_t bit, const Ranges &above) const
    {
        return c <= 0xFFFF ? (m_bmp[c] & bit) != 0 : inRanges(c, above);
    }
    static bool inRanges(char32_t c, const Ranges &ranges);

    std::array<std::uint8_t, 0x10000> m_bmp{};
    Ranges m_nameAbove;
    Ranges m_wordsAbove;
    Ranges m_beforeAbove;
};

} // namespace orvanta
