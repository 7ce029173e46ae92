/*
 * Makes gtest failure messages print QString values and ParsedMarkdownBlock values as quoted text.
 */
#pragma once

#include "markdown/ParsedMarkdownBlock.h"

#include <QString>

#include <ostream>

// Readable failure messages (found by argument-dependent lookup).
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace orvanta {

inline void PrintTo(const ParsedMarkdownBlock &block, std::ostream *out)
{
    // Indexed by int(kind), so the order must follow ParsedMarkdownBlock::Kind's enumerators.
    static const char *const names[] = {"h1", "h2", "h3", "bullet", "numbered", "quote", "paragraph", "divider"};
    *out << names[int(block.kind())] << '(';
    if (block.kind() == ParsedMarkdownBlock::Kind::numbered)
        *out << '"' << block.marker().toStdString() << "\", ";
    if (block.kind() != ParsedMarkdownBlock::Kind::divider)
        *out << '"' << block.text().toStdString() << '"';
    *out << ')';
}

} // namespace orvanta
