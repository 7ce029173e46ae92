#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace orvanta {

// What the pieces of a long block are made of: stretches of the rich text MarkdownInlineRenderer
// writes, each well formed on its own. The body is what the renderer writes inside its
// white-space span; a piece is a stretch of it in that span, with the marks open where the
// stretch begins opened before it and those open where it ends closed after it, so that each
// piece is styled as the whole was and pieces shown one under the other read as the whole.
//
// Positions in a body count either its UTF-16 units or the characters it shows: an entity and a
// line break show one, a tag none (what a document holds of it, a line break as U+2028).
class RichTextPieces
{
public:
    RichTextPieces() = delete;

    static constexpr QStringView opening = u"<span style=\"white-space:pre-wrap\">";
    static constexpr QStringView closing = u"</span>";
    static constexpr QStringView lineBreak = u"<br />";

    // The piece of `body`, with `openTags` (the opening tags of the marks open where it begins,
    // outermost first) open before it.
    static QString piece(QStringView openTags, QStringView body);
    // The opening tags of the marks open at the end of `body`, begun with `openTags` open.
    static QString openTagsAfter(QStringView openTags, QStringView body);
    // How many characters `body` shows.
    static qsizetype shownLength(QStringView body);
    // Where the first `shown` characters of `body` end in it: just after the last of them (0 for
    // none), before any tag that follows.
    static qsizetype offsetAfter(QStringView body, qsizetype shown);
    // The characters `body` shows, a line break as U+2028.
    static QString shownText(QStringView body);

    // Where to cut a text that shows `shown` (shownText()) into stretches of at most `within`
    // characters without any layout: after a line break or a space in the last eighth of a
    // stretch when there is one, else between two characters as a reader sees them. The ends
    // of the stretches, the last being the text's end.
    static std::vector<qsizetype> roughCuts(QStringView shown, qsizetype within);
};

} // namespace orvanta
