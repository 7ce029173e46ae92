/*
 * Each factory builds its block through the one private constructor and moves its strings in. Only
 * numbered() fills the marker: every other kind leaves it empty, so the defaulted equality
 * compares two empty markers there, and blocks of those kinds differ only by their text.
 */
#include "markdown/ParsedMarkdownBlock.h"

#include <utility>

namespace orvanta {

ParsedMarkdownBlock::ParsedMarkdownBlock(Kind kind, QString text, QString marker)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_marker(std::move(marker))
{
}

ParsedMarkdownBlock ParsedMarkdownBlock::h1(QString text)
{
    return {Kind::h1, std::move(text)};
}

ParsedMarkdownBlock ParsedMarkdownBlock::h2(QString text)
{
    return {Kind::h2, std::move(text)};
}

ParsedMarkdownBlock ParsedMarkdownBlock::h3(QString text)
{
    return {Kind::h3, std::move(text)};
}

ParsedMarkdownBlock ParsedMarkdownBlock::bullet(QString text)
{
    return {Kind::bullet, std::move(text)};
}

ParsedMarkdownBlock ParsedMarkdownBlock::numbered(QString marker, QString text)
{
    return {Kind::numbered, std::move(text), std::move(marker)};
}

ParsedMarkdownBlock ParsedMarkdownBlock::quote(QString text)
{
    return {Kind::quote, std::move(text)};
}

ParsedMarkdownBlock ParsedMarkdownBlock::paragraph(QString text)
{
    return {Kind::paragraph, std::move(text)};
}

ParsedMarkdownBlock ParsedMarkdownBlock::divider()
{
    // Text and marker are both empty, so any two dividers compare equal.
    return {Kind::divider, {}};
}

} // namespace orvanta
