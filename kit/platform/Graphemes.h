#pragma once

#include <QString>
#include <QStringView>

#include <memory>

namespace orvanta {

// Where one character ends and the next begins in a text, a character being what a reader sees
// as one (an extended grapheme cluster): "é" written as e + combining accent is one, a flag is
// one, an emoji family joined by zero-width joiners is one, "क्षि" is one. The boundaries are
// ICU's character break iterator's: Qt 6.4's QTextBoundaryFinder gets them wrong where scripts
// and emoji mix, and can put a boundary between the two halves of a surrogate pair.
//
// The text is not copied: it must outlive this object and stay unchanged while it is used.
// Boundaries are found around the positions asked, never over the whole text at once, so a
// question near the start of a long text costs what is near the start.
class GraphemeBoundaries
{
public:
    explicit GraphemeBoundaries(QStringView text);
    ~GraphemeBoundaries();
    GraphemeBoundaries(const GraphemeBoundaries &) = delete;
    GraphemeBoundaries &operator=(const GraphemeBoundaries &) = delete;

    // 0 and the text's length are boundaries; positions outside the text are clamped.
    bool isBoundary(qsizetype position);
    // The first boundary after `position` (the text's length at its end).
    qsizetype after(qsizetype position);
    // The last boundary before `position` (0 at its start).
    qsizetype before(qsizetype position);
    // `position` itself when it is a boundary, else the one before it.
    qsizetype atOrBefore(qsizetype position);

private:
    struct Iterator;
    bool plainBetween(qsizetype position) const;
    Iterator &iterator();

    QStringView m_text;
    std::unique_ptr<Iterator> m_iterator;
};

// Text limits count characters as above.
class Graphemes
{
public:
    Graphemes() = delete;

    static qsizetype count(QStringView text);
    // The first `n` characters, never cutting a character in half.
    static QString prefix(const QString &text, qsizetype n);
    // How many UTF-16 units the first `n` characters take.
    static qsizetype prefixLength(QStringView text, qsizetype n);
};

} // namespace orvanta
