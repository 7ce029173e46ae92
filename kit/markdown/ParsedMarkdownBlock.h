#pragma once

#include <QString>

namespace orvanta {

// One block of a reply's prose, as the structured Markdown view draws it. Nothing nests: every
// list item, quote line and heading is a block of its own.
class ParsedMarkdownBlock
{
public:
    enum class Kind { h1, h2, h3, bullet, numbered, quote, paragraph, divider };

    static ParsedMarkdownBlock h1(QString text);
    static ParsedMarkdownBlock h2(QString text);
    static ParsedMarkdownBlock h3(QString text);
    static ParsedMarkdownBlock bullet(QString text);
    // `marker` is the number with its "." or ")" exactly as written, nothing else.
    static ParsedMarkdownBlock numbered(QString marker, QString text);
    static ParsedMarkdownBlock quote(QString text);
    // May span several source lines, joined by line feeds.
    static ParsedMarkdownBlock paragraph(QString text);
    static ParsedMarkdownBlock divider();

    Kind kind() const { return m_kind; }
    const QString &text() const { return m_text; }     // every kind but divider
    const QString &marker() const { return m_marker; } // numbered

    // Same kind and equal strings (both of them for a numbered item).
    bool operator==(const ParsedMarkdownBlock &) const = default;

private:
    ParsedMarkdownBlock(Kind kind, QString text, QString marker = {});

    Kind m_kind;
    QString m_text;
    QString m_marker;
};

} // namespace orvanta
