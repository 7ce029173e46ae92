#include "markdown/TextTrim.h"

#include <algorithm>
#include <cstring>

namespace orvanta {

namespace {

template<typename Predicate>
QStringView trimmedBy(QStringView text, Predicate isTrimmed)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

bool TextTrim::isHorizontalSpace(QChar c)
{
    // Every space separator lies in the Basic Multilingual Plane, so one UTF-16 unit decides.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool TextTrim::isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringView TextTrim::horizontalSpace(QStringView text)
{
    return trimmedBy(text, isHorizontalSpace);
}

QStringView TextTrim::lineBreaks(QStringView text)
{
    return trimmedBy(text, isLineBreak);
}

qsizetype TextTrim::commonPrefixLength(QStringView a, QStringView b)
{
    // A growing reply compares its whole text after every change: memcmp over blocks finds the
    // block that differs many times faster than a loop over characters would.
    constexpr qsizetype block = 512;
    const qsizetype length = std::min(a.size(), b.size());
    qsizetype at = 0;
    while (at < length) {
        const qsizetype size = std::min(block, length - at);
        if (std::memcmp(a.utf16() + at, b.utf16() + at, size_t(size) * sizeof(char16_t)) != 0)
            break;
        at += size;
    }
    while (at < length && a.at(at) == b.at(at))
        ++at;
    return at;
}

} // namespace orvanta
