#pragma once

#include "memories/DialogTurn.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace orvanta {

// What one memory note's text holds, as the parser understands it.
struct ParsedMemoryContent
{
    QString title;
    QDateTime date;
    qint64 turns = 0;
    QStringList concepts;
    QList<DialogTurn> dialogTurns;

    friend bool operator==(const ParsedMemoryContent &, const ParsedMemoryContent &) = default;
};

// Reads one memory note's text as the note writer writes it. Pure: no file, no state.
class MemoryNoteParser
{
public:
    MemoryNoteParser() = delete;

    // How much of the transcript a parse keeps: every turn, or only the first turn's text (all a
    // note's de-duplication key needs) while the others are only counted.
    enum class Turns { All, FirstOnly };

    // Reads one note's text: its front matter ("title:", "created:", "turns:"; between "---"
    // lines anywhere before the first speaker heading), its concept links ("- [[…]]", each
    // once, compared exactly) and its transcript (turns opened by "### **User**",
    // "### **Usuario**" or "### **Orvanta**"), which ends at the footer: the last "---" line
    // after the last turn's heading, whatever lines follow it. Any other "---" line after the
    // first heading is text of its turn. Never fails: what it cannot read keeps its default
    // ("Sesión de Diálogo", `fallbackDate`, the number of parsed turns).
    static ParsedMemoryContent parseMemoryContent(QStringView text, const QDateTime &fallbackDate,
                                                  Turns turns = Turns::All);

    // `text` with its accents encoded one way: strings that differ only in how an accent is
    // encoded are one and the same to a reader (concepts, keys, searches).
    static QString canonical(const QString &text);
};

} // namespace orvanta
