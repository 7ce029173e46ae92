#pragma once

#include "memories/DialogTurn.h"
#include "memories/MemoryNoteItem.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

namespace orvanta {

// The texts and choices the memories browser derives from a note: its card, its detail header
// and its transcript bubbles. Texts come in the interface language (`isSpanish`); dates in the
// regional locale, which need not be the same.
class MemoryNoteTexts
{
public:
    MemoryNoteTexts() = delete;

    static constexpr qsizetype cardTagLimit = 3;

    // "[[Docker]]": how every concept chip and tag names its concept.
    static QString conceptLabel(const QString &term);

    // The card's tags: the first three concepts in note order.
    static QStringList cardTags(const MemoryNoteItem &memory);
    // "+2" after the tags of a note with five concepts; empty with three or fewer.
    static QString cardOverflowText(const MemoryNoteItem &memory);
    // "4 turnos" / "4 turns".
    static QString cardTurnsText(const MemoryNoteItem &memory, bool isSpanish);
    // The card's date: medium date and short time in the regional locale.
    static QString dateText(const MemoryNoteItem &memory, const QLocale &locale = QLocale::system(),
                            const QTimeZone &timeZone = QTimeZone::systemTimeZone());

    // The detail header's line: "Mar 5, 2026 at 2:07 PM • 4 turns" / "… • 4 interacciones".
    static QString detailSubtitle(const MemoryNoteItem &memory, bool isSpanish, const QLocale &locale = QLocale::system(),
                                  const QTimeZone &timeZone = QTimeZone::systemTimeZone());

    // A turn is the user's when its speaker is "User"; every other turn is the assistant's.
    static bool isUserTurn(const DialogTurn &turn);
    // "Usuario" / "User" for the user; always "Orvanta" for the assistant, whatever name the
    // user gave it.
    static QString speakerLabel(const DialogTurn &turn, bool isSpanish);
    // The symbol beside the label: "person.fill" for the user, "sparkles" for the assistant.
    static QString speakerSymbol(const DialogTurn &turn);
};

} // namespace orvanta
