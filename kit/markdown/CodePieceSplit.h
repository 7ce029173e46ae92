#pragma once

#include <QList>
#include <QString>

#include <vector>

namespace orvanta {

// Cuts a code block's text into pieces of whole lines that each lay out on their own, so that
// no text item holds more than a few thousand characters; shown one under the other, the pieces
// look exactly like the whole. A piece ends at a line feed (which it leaves out) once it holds
// `lines` lines or `characters` characters. A single line that reaches `lineLength` is cut there
// (between two characters as a reader counts them): the only place where the pieces read
// differently, the rest of the line going on under it. `lineLength` stays under 4,096 UTF-16
// units, where Qt 6.4's text layout splits a line's shaping runs and breaks an emoji that spans
// the split.
//
// update() follows a text that changes a little at a time, as a streamed code block does: only
// the piece the change reaches and those after it are cut again. Cuts depend only on what
// comes before them, so pieces() always equals what the whole text alone gives.
class CodePieceSplit
{
public:
    struct Limits
    {
        qsizetype lines = 100;
        qsizetype characters = 4096;
        qsizetype lineLength = 4000;
    };

    CodePieceSplit();
    explicit CodePieceSplit(Limits limits);

    // Makes pieces() those of `code`; returns the index of the first piece cut again.
    qsizetype update(const QString &code);

    const QString &text() const { return m_text; }
    const QList<QString> &pieces() const { return m_pieces; }

private:
    Limits m_limits;
    QString m_text;
    QList<QString> m_pieces;
    std::vector<qsizetype> m_starts;   // where each piece starts in m_text
    bool m_split = false;
};

} // namespace orvanta
