/*
 * Turns a memory note's concepts, turn count and creation time, and a transcript turn's speaker,
 * into the strings a view shows. Every function is static and keeps no state. The card's tags and
 * its overflow count split the concept list at cardTagLimit between them. The detail subtitle
 * reuses the card's date text, and the speaker label and symbol both branch on the same user test.
 */
#include "memories/MemoryNoteTexts.h"

#include "platform/DisplayFormats.h"

namespace orvanta {

QString MemoryNoteTexts::conceptLabel(const QString &term)
{
    return QStringLiteral("[[") + term + QStringLiteral("]]");
}

QStringList MemoryNoteTexts::cardTags(const MemoryNoteItem &memory)
{
    // mid clamps to the list, so a note with fewer concepts gets all of them and an empty list
    // gives none.
    return memory.concepts.mid(0, cardTagLimit);
}

QString MemoryNoteTexts::cardOverflowText(const MemoryNoteItem &memory)
{
    if (memory.concepts.size() <= cardTagLimit)
        return {};
    return QLatin1Char('+') + QString::number(memory.concepts.size() - cardTagLimit);
}

QString MemoryNoteTexts::cardTurnsText(const MemoryNoteItem &memory, bool isSpanish)
{
    return QString::number(memory.turns) + (isSpanish ? QStringLiteral(" turnos") : QStringLiteral(" turns"));
}

QString MemoryNoteTexts::dateText(const MemoryNoteItem &memory, const QLocale &locale, const QTimeZone &timeZone)
{
    return DisplayFormats::mediumDateShortTime(memory.created, locale, timeZone);
}

QString MemoryNoteTexts::detailSubtitle(const MemoryNoteItem &memory, bool isSpanish, const QLocale &locale,
                                        const QTimeZone &timeZone)
{
    // In English both the card and the header say "turns"; in Spanish the card says "turnos" and
    // the header says "interacciones".
    return dateText(memory, locale, timeZone) + QStringLiteral(" • ") + QString::number(memory.turns)
        + (isSpanish ? QStringLiteral(" interacciones") : QStringLiteral(" turns"));
}

bool MemoryNoteTexts::isUserTurn(const DialogTurn &turn)
{
    return turn.speaker == QLatin1String("User");
}

QString MemoryNoteTexts::speakerLabel(const DialogTurn &turn, bool isSpanish)
{
    if (!isUserTurn(turn))
        return QStringLiteral("Orvanta");
    return isSpanish ? QStringLiteral("Usuario") : QStringLiteral("User");
}

QString MemoryNoteTexts::speakerSymbol(const DialogTurn &turn)
{
    return isUserTurn(turn) ? QStringLiteral("person.fill") : QStringLiteral("sparkles");
}

} // namespace orvanta
