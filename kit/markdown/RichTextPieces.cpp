#include "markdown/RichTextPieces.h"

#include <QStringView>

#include <vector>

namespace orvanta {

namespace {

constexpr QStringView opening = u"<span style=\"white-space:pre-wrap\">";
constexpr QStringView closing = u"</span>";
constexpr QStringView lineBreak = u"<br />";

// Whether a piece may end just before `at`: not between the halves of a surrogate pair, and
// not before a mark, joiner or variation selector that belongs to the character before.
bool mayCutBefore(QStringView body, qsizetype at)
{
    const QChar c = body.at(at);
    if (c.isLowSurrogate())
        return false;
    if (c.unicode() < 0x300)
        return true;
    if (c == QChar(0x200D) || (c.unicode() >= 0xFE00 && c.unicode() <= 0xFE0F))
        return false;
    const QChar::Category category = c.category();
    return category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
        && category != QChar::Mark_Enclosing;
}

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

    QStringList pieces;
    std::vector<QStringView> open;         // the marks open at the current place, outermost first
    QString reopen;                        // the marks open where the current piece began
    qsizetype pieceStart = 0;
    qsizetype shown = 0;                   // characters of the current piece
    qsizetype lineShown = 0;               // of its current line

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
                }
            } else if (tag.startsWith(u"</")) {
                if (!open.empty())
                    open.pop_back();
            } else {
                open.push_back(tag);
            }
            continue;
        }
        if (lineShown >= forced && mayCutBefore(body, at)) {
            cut(at, at);
            continue;
        }
        if (c == u'&') {
            const qsizetype end = body.indexOf(u';', at);
            at = end < 0 ? body.size() : end + 1;
        } else {
            ++at;
        }
        ++shown;
        ++lineShown;
        if (c == u' ' && lineShown >= limits.within && !onlyClosingTagsFrom(body, at))
            cut(at, at);
    }
    pieces.append(opening.toString() + reopen + body.sliced(pieceStart).toString() + closing.toString());
    return pieces;
}

} // namespace orvanta
