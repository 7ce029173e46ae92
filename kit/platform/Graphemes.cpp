#include "platform/Graphemes.h"

#include <QTextBoundaryFinder>

namespace orvanta {

namespace {

// Below U+0300 each code unit is a character of its own, except CR LF: every combining mark,
// joiner, prepended or spacing mark, Hangul jamo and regional indicator lies above. So text made
// only of such code units needs no boundary analysis, which would otherwise look at the whole
// text however little of it is wanted.
bool isSimpleUnit(QChar c)
{
    return c.unicode() < 0x300 && c != QLatin1Char('\r');
}

} // namespace

qsizetype Graphemes::count(const QString &text)
{
    if (text.isEmpty())
        return 0;
    if (std::all_of(text.cbegin(), text.cend(), isSimpleUnit))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

QString Graphemes::prefix(const QString &text, qsizetype n)
{
    if (n <= 0)
        return {};
    // The first n characters and the one after them: that one decides whether the n-th ends there.
    const qsizetype window = std::min(text.size(), n + 1);
    if (std::all_of(text.cbegin(), text.cbegin() + window, isSimpleUnit))
        return text.left(n);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < n) {
        position = finder.toNextBoundary();
        if (position == -1)
            return text;
        ++seen;
    }
    return text.left(position);
}

} // namespace orvanta
