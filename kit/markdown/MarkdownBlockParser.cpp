#include "markdown/MarkdownBlockParser.h"

#include "markdown/TextTrim.h"
#include "platform/Graphemes.h"

#include <QRegularExpression>
#include <QStringView>

#include <optional>

namespace orvanta {

namespace {

// Markers are matched on what a reader sees as characters: a space carrying a combining mark is
// one character and not the plain space a marker needs.
bool isCharacterBoundary(QStringView text, qsizetype position)
{
    return GraphemeBoundaries(text).isBoundary(position);
}

qsizetype previousCharacterBoundary(QStringView text, qsizetype position)
{
    return GraphemeBoundaries(text).before(position);
}

bool startsWithMarker(QStringView line, QStringView marker)
{
    return line.startsWith(marker) && isCharacterBoundary(line, marker.size());
}

// Digits, one "." or ")", then any white space, at the very start. Digits and white space are
// Unicode's (decimal digits of any script, no-break and other wide spaces).
const QRegularExpression &numberedMarker()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+[\\.\\)])\\s+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// How much of a line's start the numbered marker's pattern can look at: the run of characters
// it could match (any number, ".", ")" and any white space, more than it takes) and one more.
// A long numbered item is not copied whole to be matched.
qsizetype markerReach(QStringView line)
{
    qsizetype at = 0;
    while (at < line.size()) {
        char32_t c = line.at(at).unicode();
        qsizetype size = 1;
        if (line.at(at).isHighSurrogate() && at + 1 < line.size() && line.at(at + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(line.at(at), line.at(at + 1));
            size = 2;
        }
        if (!(QChar::isNumber(c) || QChar::isSpace(c) || c == u'.' || c == u')' || c == 0x180E
              || QChar::category(c) == QChar::Separator_Space))
            return std::min(line.size(), at + 2);
        at += size;
    }
    return line.size();
}

// A numbered item's marker (from the line's start) and where its text starts, if it is one.
std::optional<std::pair<qsizetype, qsizetype>> numberedItem(QStringView line)
{
    // Only a line that can open with a digit pays for the expression.
    const QChar first = line.front();
    if (!first.isDigit() && !first.isHighSurrogate())
        return std::nullopt;
    const QString text = line.first(markerReach(line)).toString();
    const QRegularExpressionMatch match = numberedMarker().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    qsizetype end = match.capturedEnd(0);
    if (!isCharacterBoundary(line, end)) {
        end = previousCharacterBoundary(line, end);
        if (end <= match.capturedEnd(1))
            return std::nullopt;
    }
    return std::pair<qsizetype, qsizetype>{match.capturedEnd(1), end};
}

} // namespace

ParsedMarkdownBlock MarkdownBlockParser::Found::block(QStringView markdown) const
{
    using Kind = ParsedMarkdownBlock::Kind;
    QString text = markdown.sliced(textStart, textEnd - textStart).toString();
    switch (kind) {
    case Kind::h1: return ParsedMarkdownBlock::h1(std::move(text));
    case Kind::h2: return ParsedMarkdownBlock::h2(std::move(text));
    case Kind::h3: return ParsedMarkdownBlock::h3(std::move(text));
    case Kind::bullet: return ParsedMarkdownBlock::bullet(std::move(text));
    case Kind::numbered:
        return ParsedMarkdownBlock::numbered(markdown.sliced(markerStart, markerEnd - markerStart).toString(), std::move(text));
    case Kind::quote: return ParsedMarkdownBlock::quote(std::move(text));
    case Kind::paragraph: return ParsedMarkdownBlock::paragraph(std::move(text));
    case Kind::divider: return ParsedMarkdownBlock::divider();
    }
    return ParsedMarkdownBlock::divider();
}

QList<ParsedMarkdownBlock> MarkdownBlockParser::parse(const QString &markdown)
{
    QList<ParsedMarkdownBlock> blocks;
    parseFrom(markdown, 0, -1, 0, [&](const Found &found) { blocks.append(found.block(markdown)); });
    return blocks;
}

qsizetype MarkdownBlockParser::parseFrom(QStringView source, qsizetype from, qsizetype openParagraph, qsizetype lineFeedFrom,
                                         const Deliver &deliver)
{
    using Kind = ParsedMarkdownBlock::Kind;
    // The pending paragraph's lines are always consecutive source lines, so the buffer is the
    // source range from the first one's start to the last one's end: joining them with line
    // feeds gives exactly that range.
    qsizetype paragraphStart = openParagraph;
    qsizetype paragraphEnd = openParagraph < 0 ? -1 : std::max(openParagraph, from - 1);
    const auto flushParagraph = [&] {
        if (paragraphStart < 0)
            return;
        // The joined lines trimmed of white space (QStringView::trimmed()'s) at both ends.
        qsizetype textStart = paragraphStart;
        qsizetype textEnd = paragraphEnd;
        while (textStart < textEnd && source.at(textStart).isSpace())
            ++textStart;
        while (textEnd > textStart && source.at(textEnd - 1).isSpace())
            --textEnd;
        if (textEnd > textStart)
            deliver({Kind::paragraph, paragraphStart, paragraphEnd, textStart, textEnd, 0, 0});
        paragraphStart = -1;
        paragraphEnd = -1;
    };

    qsizetype lineStart = from;
    qsizetype lastLine = from;
    while (lineStart <= source.size()) {
        lastLine = lineStart;
        // Only a line feed ends a line; a carriage return stays part of its line.
        qsizetype lineEnd = source.indexOf(u'\n', std::max(lineStart, lineFeedFrom));
        if (lineEnd < 0)
            lineEnd = source.size();
        const QStringView line = source.sliced(lineStart, lineEnd - lineStart);
        const QStringView trimmed = TextTrim::horizontalSpace(line);
        const qsizetype trimmedStart = trimmed.isEmpty() ? lineStart : lineStart + (trimmed.data() - line.data());
        const qsizetype trimmedEnd = trimmedStart + trimmed.size();
        const auto add = [&](Kind kind, qsizetype markerLength) {
            flushParagraph();
            deliver({kind, lineStart, lineEnd, trimmedStart + markerLength, trimmedEnd, 0, 0});
        };

        if (trimmed.isEmpty()) {
            flushParagraph();
        } else if (startsWithMarker(trimmed, u"### ")) {
            add(Kind::h3, 4);
        } else if (startsWithMarker(trimmed, u"## ")) {
            add(Kind::h2, 3);
        } else if (startsWithMarker(trimmed, u"# ")) {
            add(Kind::h1, 2);
        } else if (trimmed == u"---" || trimmed == u"***" || trimmed == u"___") {
            flushParagraph();
            deliver({Kind::divider, lineStart, lineEnd, trimmedEnd, trimmedEnd, 0, 0});
        } else if (startsWithMarker(trimmed, u"> ")) {
            add(Kind::quote, 2);
        } else if (startsWithMarker(trimmed, u"- ") || startsWithMarker(trimmed, u"* ")
                   || startsWithMarker(trimmed, u"\u2022 ")) {
            add(Kind::bullet, 2);
        } else if (const auto item = numberedItem(trimmed)) {
            flushParagraph();
            deliver({Kind::numbered, lineStart, lineEnd, trimmedStart + item->second, trimmedEnd, trimmedStart,
                     trimmedStart + item->first});
        } else {
            // Kept as it arrived, indentation included.
            if (paragraphStart < 0)
                paragraphStart = lineStart;
            paragraphEnd = lineEnd;
        }
        lineStart = lineEnd + 1;
    }
    flushParagraph();
    return lastLine;
}

} // namespace orvanta
