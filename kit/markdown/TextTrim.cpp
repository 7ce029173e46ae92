#include "markdown/TextTrim.h"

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

} // namespace orvanta
