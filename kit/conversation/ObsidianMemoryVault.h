#pragma once

#include "conversation/PersistedMessage.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace orvanta {

// Closes a finished conversation into a Markdown "memory" note in the vault's "Memories"
// folder: YAML front matter, a wiki link per concept mentioned, the full transcript. The
// memories view parses these notes, so their layout is an interface and must not drift.
class ObsidianMemoryVault
{
public:
    ObsidianMemoryVault() = delete;

    static constexpr int maxConcepts = 15;
    static constexpr int maxTitleLength = 60;

    // Writes the note "Memories/Memoria_<yyyy-MM-dd_HHmmss>.md" (local time in `timeZone`)
    // and returns its path. When the newest note there already holds this transcript, nothing
    // is written and that note's path comes back. Returns nothing when the conversation has no
    // user or assistant text, or when the write failed (logged). A different conversation saved
    // in the same second takes the next free name ("…_2.md"), never replacing the earlier note.
    // Never throws; file work happens on the caller's thread. The notes folder is made for the
    // user alone (0700) and so is each new note (0600); an existing folder keeps its mode.
    static std::optional<QString> saveMemoryNote(const QList<PersistedMessage> &messages, const QDateTime &date,
                                                 bool isSpanish, const QString &vaultDir = Paths::vaultDir(),
                                                 const QLocale &locale = QLocale::system(),
                                                 const QTimeZone &timeZone = QTimeZone::systemTimeZone());

    struct SaveResult
    {
        std::optional<QString> note;   // as saveMemoryNote returns it
        bool failed = false;           // a note was due but could not be written
    };
    // saveMemoryNote, telling a note that could not be written from a conversation that needed
    // none.
    static SaveResult save(const QList<PersistedMessage> &messages, const QDateTime &date, bool isSpanish,
                           const QString &vaultDir = Paths::vaultDir(), const QLocale &locale = QLocale::system(),
                           const QTimeZone &timeZone = QTimeZone::systemTimeZone());

    // The note text, or an empty text when no message would make it into the transcript.
    static QString generateMarkdown(const QList<PersistedMessage> &messages, const QDateTime &date, bool isSpanish,
                                    const QLocale &locale = QLocale::system(),
                                    const QTimeZone &timeZone = QTimeZone::systemTimeZone());

    // Known terms found anywhere (ignoring case) plus runs of capitalised ASCII words that are
    // not stop words; sorted by code point, so capitals come before small letters.
    static QStringList extractEntities(const QString &text);

    // The title as a YAML double-quoted scalar: backslashes and quotes escaped, and characters
    // YAML does not allow raw written as escapes.
    static QString quotedTitle(const QString &title);

    // "Mar 5, 2026 at 2:07 PM" in English, "5 mar 2026, 14:07" in Spanish and other languages.
    static QString calloutDate(const QDateTime &date, const QLocale &locale, const QTimeZone &timeZone);

    // "Memoria_2026-03-05_140709.md"; with `attempt` 2 or more, "Memoria_2026-03-05_140709_2.md".
    static QString fileName(const QDateTime &date, const QTimeZone &timeZone, int attempt = 1);
};

} // namespace orvanta
