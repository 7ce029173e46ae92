#include "MarkdownStyle.h"

#include "OrvantaTheme.h"
#include "RichTextDocument.h"

#include <QFontMetricsF>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvanta {

using Kind = ParsedMarkdownBlock::Kind;

QString MarkdownStyle::kindName(ParsedMarkdownBlock::Kind kind)
{
    using Kind = ParsedMarkdownBlock::Kind;
    switch (kind) {
    case Kind::h1: return QStringLiteral("h1");
    case Kind::h2: return QStringLiteral("h2");
    case Kind::h3: return QStringLiteral("h3");
    case Kind::bullet: return QStringLiteral("bullet");
    case Kind::numbered: return QStringLiteral("numbered");
    case Kind::quote: return QStringLiteral("quote");
    case Kind::paragraph: return QStringLiteral("paragraph");
    case Kind::divider: return QStringLiteral("divider");
    }
    return {};
}

QFont MarkdownStyle::textFont(Kind kind)
{
    QFont font;
    // A quote is 13.5 italic. Qt lays text out at whole pixel sizes only: asked for 13.5 it
    // draws 14 (the same glyphs, advances and line height), so that is the size set.
    font.setPixelSize(kind == Kind::h1 ? 16 : kind == Kind::h2 ? 15 : 14);
    font.setWeight(kind == Kind::h1 ? QFont::Bold : kind == Kind::h2 || kind == Kind::h3 ? QFont::DemiBold : QFont::Normal);
    font.setItalic(kind == Kind::quote);
    return font;
}

qreal MarkdownStyle::lineSpacing(Kind kind)
{
    return kind == Kind::h1 || kind == Kind::h2 || kind == Kind::h3 ? 0 : 3;
}

QFont MarkdownStyle::markerFont()
{
    QFont font;
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

qreal MarkdownStyle::markerRoom(const QString &marker)
{
    return std::max<qreal>(18, std::ceil(QFontMetricsF(markerFont()).horizontalAdvance(marker)));
}

qreal MarkdownStyle::textX(Kind kind, const QString &marker)
{
    switch (kind) {
    case Kind::bullet:
        // The dot: 4 in, 4.5 wide, 8 before the text.
        return 4 + 4.5 + 8;
    case Kind::numbered:
        // The marker: 2 in, its room, 6 before the text.
        return 2 + markerRoom(marker) + 6;
    case Kind::quote:
        // The bar: 4 in, 3 wide, 10 before the text.
        return 4 + 3 + 10;
    default:
        return 0;
    }
}

QFont MarkdownStyle::codeFont()
{
    QFont font;
    font.setFamilies(QStringList{OrvantaTheme::monoFamily()});
    font.setPixelSize(12);
    return font;
}

qreal MarkdownStyle::naturalTextWidth(Kind kind, const QString &richText, QTextDocument *scratch)
{
    const QFont font = textFont(kind);
    // Text without marks is laid out on its own, as the document would lay out its one
    // paragraph: lines end only at its line breaks.
    if (const std::optional<QString> plain = RichTextDocument::plainText(richText)) {
        QTextLayout layout(*plain, font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        qreal widest = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Unwrapped: the line ends at its line break, however long.
            line.setLineWidth(std::numeric_limits<int>::max() / 256.0);
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        return widest;
    }
    scratch->setDocumentMargin(0);
    scratch->setDefaultFont(font);
    RichTextDocument::fill(scratch, richText, QColor(Qt::blue), lineSpacing(kind));
    scratch->setTextWidth(-1);
    return scratch->idealWidth();
}

qreal MarkdownStyle::naturalRowWidth(Kind kind, const QString &marker, const QString &richText, QTextDocument *scratch)
{
    if (kind == Kind::divider)
        return 0;
    return textX(kind, marker) + std::ceil(naturalTextWidth(kind, richText, scratch)) + 1;
}

qreal MarkdownStyle::codeWidth(const QString &code)
{
    const QFontMetricsF metrics(codeFont());
    const QTextOption option;
    qreal widest = 0;
    for (const QStringView line : QStringView(code).tokenize(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line.toString(), option));
    return widest;
}

} // namespace orvanta
