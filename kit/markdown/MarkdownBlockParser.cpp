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

QString afterMarker(QStringView line, qsizetype markerLength)
{
    return line.sliced(markerLength).toString();
}

// Digits, one "." or ")", then any white space, at the very start. Digits and white space are
// Unicode's (decimal digits of any script, no-break and other wide spaces).
const QRegularExpression &numberedMarker()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+[\\.\\)])\\s+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

std::optional<ParsedMarkdownBlock> numberedItem(QStringView line)
{
    // Only a line that can open with a digit pays for the expression.
    const QChar first = line.front();
    if (!first.isDigit() && !first.isHighSurrogate())
        return std::nullopt;
    const QString text = line.toString();
    const QRegularExpressionMatch match = numberedMarker().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    qsizetype end = match.capturedEnd(0);
    if (!isCharacterBoundary(line, end)) {
        end = previousCharacterBoundary(line, end);
        if (end <= match.capturedEnd(1))
            return std::nullopt;
    }
    return ParsedMarkdownBlock::numbered(match.captured(1), text.sliced(end));
}

} // namespace

QList<ParsedMarkdownBlock> MarkdownBlockParser::parse(const QString &markdown)
{
    QList<ParsedMarkdownBlock> blocks;
    parseFrom(markdown, 0, [&blocks](ParsedMarkdownBlock block, qsizetype) { blocks.append(std::move(block)); });
    return blocks;
}

void MarkdownBlockParser::parseFrom(QStringView source, qsizetype from, const Deliver &deliver)
{
    // The pending paragraph's lines are always consecutive source lines, so the buffer is the
    // source range from the first one's start to the last one's end: joining them with line
    // feeds gives exactly that range.
    qsizetype paragraphStart = -1;
    qsizetype paragraphEnd = -1;
    const auto flushParagraph = [&] {
        if (paragraphStart < 0)
            return;
        const QStringView joined = source.sliced(paragraphStart, paragraphEnd - paragraphStart).trimmed();
        if (!joined.isEmpty())
            deliver(ParsedMarkdownBlock::paragraph(joined.toString()), paragraphStart);
        paragraphStart = -1;
        paragraphEnd = -1;
    };

    qsizetype lineStart = from;
    while (lineStart <= source.size()) {
        // Only a line feed ends a line; a carriage return stays part of its line.
        qsizetype lineEnd = source.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = source.size();
        const QStringView line = source.sliced(lineStart, lineEnd - lineStart);
        const QStringView trimmed = TextTrim::horizontalSpace(line);
        const auto add = [&](ParsedMarkdownBlock block) {
            flushParagraph();
            deliver(std::move(block), lineStart);
        };

        if (trimmed.isEmpty()) {
            flushParagraph();
        } else if (startsWithMarker(trimmed, u"### ")) {
            add(ParsedMarkdownBlock::h3(afterMarker(trimmed, 4)));
        } else if (startsWithMarker(trimmed, u"## ")) {
            add(ParsedMarkdownBlock::h2(afterMarker(trimmed, 3)));
        } else if (startsWithMarker(trimmed, u"# ")) {
            add(ParsedMarkdownBlock::h1(afterMarker(trimmed, 2)));
        } else if (trimmed == u"---" || trimmed == u"***" || trimmed == u"___") {
            add(ParsedMarkdownBlock::divider());
        } else if (startsWithMarker(trimmed, u"> ")) {
            add(ParsedMarkdownBlock::quote(afterMarker(trimmed, 2)));
        } else if (startsWithMarker(trimmed, u"- ") || startsWithMarker(trimmed, u"* ")
                   || startsWithMarker(trimmed, u"\u2022 ")) {
            add(ParsedMarkdownBlock::bullet(afterMarker(trimmed, 2)));
        } else if (auto item = numberedItem(trimmed)) {
            add(std::move(*item));
        } else {
            // Kept as it arrived, indentation included.
            if (paragraphStart < 0)
                paragraphStart = lineStart;
            paragraphEnd = lineEnd;
        }
        lineStart = lineEnd + 1;
    }
    flushParagraph();
}

} // namespace orvanta
