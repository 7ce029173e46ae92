#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace orvanta::test {

// Random texts for holding a pattern-driven function against ICU itself: each text strings
// together pieces drawn from the caller's fragments and from characters on which regular-
// expression engines disagree (combining marks, format characters, "other numbers", white
// space beyond ASCII, characters beyond U+FFFF, lone surrogates). The same seed gives the same
// texts, so a failure names a text that can be found again.
class TrickyText
{
public:
    explicit TrickyText(const QStringList &fragments, quint32 seed = 20261212);

    // Up to `maxPieces` pieces; now and then none at all.
    QString next(int maxPieces = 40);

    static const QStringList &unicodeEdges();

    // The text with every character outside printable ASCII written as \uXXXX, for messages.
    static std::string printable(const QString &text);

private:
    QStringList m_pieces;
    QRandomGenerator m_random;
};

} // namespace orvanta::test
