#include "markdown/RichTextPieces.h"

#include "platform/Graphemes.h"

#include <QStringView>

#include <vector>

namespace orvanta {

namespace {

constexpr QStringView opening = u"<span style=\"white-space:pre-wrap\">";
constexpr QStringView closing = u"</span>";
constexpr QStringView lineBreak = u"<br />";

// Where a piece may end: only between two characters as a reader sees them (graphemes), so that
// an emoji family, a flag or a letter with its accents never falls apart over two rows.
class CutPlaces
{
public:
    explicit CutPlaces(QStringView body)
        : m_boundaries(body)
    {
    }

    bool mayCutBefore(qsizetype at) { return m_boundaries.isBoundary(at); }

private:
    GraphemeBoundaries m_boundaries;
};

// Whether nothing but the ends of marks follows: a cut there would leave an empty piece.
bool onlyClosingTagsFrom(QStringView body, qsizetype at)
{
    while (at < body.size()) {
        if (!body.sliced(at).startsWith(u"</"))
            return false;
        const qsizetype end = body.indexOf(u'>', at);
        if (end < 0)
            return false;
        at = end + 1;
    }
    return true;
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

QStringList RichTextPieces::split(const QString &richText, Limits limits)
{
    const QStringView whole(richText);
    if (!whole.startsWith(opening) || !whole.endsWith(closing))
        return {richText};
    const QStringView body = whole.sliced(opening.size(), whole.size() - opening.size() - closing.size());
    const qsizetype forced = limits.within + limits.within / 8;
    CutPlaces places(body);

    QStringList pieces;
    std::vector<QStringView> open;         // the marks open at the current place, outermost first
    QString reopen;                        // the marks open where the current piece began
    qsizetype pieceStart = 0;
    qsizetype shown = 0;                   // characters of the current piece
    qsizetype lineShown = 0;               // of its current line
    // Just after the last space of the current line of the piece, and the marks open there: a
    // line that runs on without spaces past the forced length is cut there rather than inside
    // a word.
    qsizetype afterSpace = -1;
    std::vector<QStringView> openAfterSpace;

    const auto cut = [&](qsizetype end, qsizetype next) {
        QString piece = opening.toString() + reopen + body.sliced(pieceStart, end - pieceStart).toString();
        for (auto tag = open.rbegin(); tag != open.rend(); ++tag)
            piece += closingTag(*tag);
        piece += closing;
        pieces.append(std::move(piece));
        reopen.clear();
        for (QStringView tag : open)
            reopen += tag;
        pieceStart = next;
        shown = 0;
        lineShown = 0;
        afterSpace = -1;
    };

    qsizetype at = 0;
    while (at < body.size()) {
        const QChar c = body.at(at);
        if (c == u'<') {
            const qsizetype end = body.indexOf(u'>', at);
            if (end < 0)
                return {richText};
            const QStringView tag = body.sliced(at, end + 1 - at);
            at = end + 1;
            if (tag == lineBreak) {
                if (shown >= limits.lineBreakAfter && !onlyClosingTagsFrom(body, at)) {
                    cut(at - lineBreak.size(), at);
                } else {
                    ++shown;
                    lineShown = 0;
                    afterSpace = -1;
                }
            } else if (tag.startsWith(u"</")) {
                if (!open.empty())
                    open.pop_back();
            } else {
                open.push_back(tag);
            }
            continue;
        }
        if (lineShown >= forced) {
            if (afterSpace > pieceStart) {
                // Back to the last space: the characters after it go to the next piece.
                open = openAfterSpace;
                at = afterSpace;
                cut(at, at);
                continue;
            }
            if (places.mayCutBefore(at)) {
                cut(at, at);
                continue;
            }
        }
        if (c == u'&') {
            const qsizetype end = body.indexOf(u';', at);
            at = end < 0 ? body.size() : end + 1;
        } else {
            ++at;
        }
        ++shown;
        ++lineShown;
        if (c == u' ' && places.mayCutBefore(at)) {
            if (lineShown >= limits.within && !onlyClosingTagsFrom(body, at)) {
                cut(at, at);
            } else {
                afterSpace = at;
                openAfterSpace = open;
            }
        }
    }
    pieces.append(opening.toString() + reopen + body.sliced(pieceStart).toString() + closing.toString());
    return pieces;
}

} // namespace orvanta
