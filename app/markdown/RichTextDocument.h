#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QTextDocument;

namespace orvanta {

// Fills a text document with one piece of a Markdown block's rich text (MarkdownInlineRenderer's
// output, a RichTextPieces piece) as a TextEdit shows it: the same text and formats
// QTextDocument::setHtml() makes of html() below, built straight from the renderer's
// few tags (b, i, s, code, a, br and four entities) instead of through the HTML and CSS
// parsers, which cost more than laying the text out. A streamed block is filled again at every
// change, so that cost counts. Anything that is not the renderer's output goes to setHtml().
class RichTextDocument
{
public:
    RichTextDocument() = delete;

    // False when the text was not the renderer's and went through setHtml(). `direction` is the
    // one its text is laid out in (a long block's piece takes the block's); Qt::LayoutDirectionAuto:
    // as its own text tells.
    static bool fill(QTextDocument *document, const QString &richText, const QColor &linkColor, qreal lineSpacing,
                     Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);

    // The piece's text when it has no marks at all (only its line breaks, as U+2028, and its
    // characters), as fill() puts it in a document; nothing otherwise.
    static std::optional<QString> plainText(const QString &richText);

    // The piece as HTML for a TextEdit (what fill() stands for): its links drawn in `linkColor`
    // and `lineSpacing` extra pixels between lines; "" for an empty piece.
    static QString html(const QString &richText, const QColor &linkColor, qreal lineSpacing);
};

} // namespace orvanta
