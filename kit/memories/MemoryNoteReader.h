#pragma once

#include "memories/MemoryNoteItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace orvanta {

// What one memory note's text holds, as the reader understands it.
struct ParsedMemoryContent
{
    QString title;
    QDateTime date;
    qint64 turns = 0;
    QStringList concepts;
    QList<DialogTurn> dialogTurns;

    friend bool operator==(const ParsedMemoryContent &, const ParsedMemoryContent &) = default;
};

// The reading side of the memories browser: the memory notes of the vault's "Memories" folder,
// parsed, newest first, repeats dropped, and the browser's state over them (the loaded notes,
// the selected note, the search text and the concept filter) with the lists derived from it.
//
// An object holds one stay of the browser on screen; a new one starts empty. It never writes,
// moves or deletes a file. The reading itself (`readMemories`) keeps no state and may run on a
// worker; the object belongs to one thread.
class MemoryNoteReader
{
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qsizetype keyTextLength = 60;       // characters of the first turn in a note's key
    static constexpr qsizetype conceptStripLength = 20;  // chips of the concept filter strip

    // `notesFolder` and `now` exist for tests; the defaults are the vault's "Memories" folder and
    // the real clock (the date a note without one is given).
    explicit MemoryNoteReader(QString notesFolder = defaultNotesFolder(), Clock now = &QDateTime::currentDateTimeUtc);

    // "<vault>/Memories". Asking for it recreates a missing vault folder, as every use of the
    // vault folder does; the notes folder itself is never created.
    static QString defaultNotesFolder();

    const QString &notesFolder() const { return m_notesFolder; }

    // --- State ---------------------------------------------------------------------------------
    const QList<MemoryNoteItem> &memories() const { return m_memories; }
    const std::optional<QString> &selectedMemoryId() const { return m_selectedMemoryId; }
    const QString &filterQuery() const { return m_filterQuery; }
    const std::optional<QString> &selectedConceptFilter() const { return m_selectedConceptFilter; }

    void setSelectedMemoryId(std::optional<QString> id) { m_selectedMemoryId = std::move(id); }
    void setFilterQuery(QString query) { m_filterQuery = std::move(query); }
    void setSelectedConceptFilter(std::optional<QString> term) { m_selectedConceptFilter = std::move(term); }

    // --- Loading -------------------------------------------------------------------------------
    // Reads the notes folder, replaces `memories` and repairs the selection. When the folder
    // cannot be listed (missing, unreadable), everything stays as it was.
    void loadMemories();

    // The notes under `notesFolder`, at any depth: hidden entries are passed over with whatever
    // is inside them, symbolic links are neither read nor entered, and only regular files whose
    // extension is "md" in any case are read (a fifo would never finish reading). A file that
    // cannot be read, or is not valid UTF-8, is dropped. Each note is parsed with `now()` taken
    // just before as its fallback date. The result is newest first, stable for equal dates (walk
    // order: depth first, names in order), with repeats dropped. Nothing when the folder cannot
    // be listed. Keeps no state: may run on a worker.
    //
    // The notes are read one at a time and only what is kept of each stays: with `Dropped`, a
    // note's transcript (`dialogTurns`) is read for its turn count and its key and then let go,
    // since the browser shows one transcript at a time (`selectedMemory()` reads it again from
    // the note's text).
    enum class Transcripts { Kept, Dropped };
    static std::optional<QList<MemoryNoteItem>> readMemories(const QString &notesFolder, const Clock &now,
                                                             Transcripts transcripts = Transcripts::Kept);

    // Replaces `memories` with a list `readMemories` produced and repairs the selection: a
    // selected note still present stays selected, otherwise the first note is (none when empty).
    void replaceMemories(QList<MemoryNoteItem> memories);

    // --- Parsing -------------------------------------------------------------------------------
    // Reads one note's text: its front matter ("title:", "created:", "turns:"; only as the
    // block that opens the note with a "---" line), its concept links ("- [[…]]") and its
    // transcript (turns opened by "### **User**", "### **Usuario**" or "### **Orvanta**"), which
    // ends at the footer: the last "---" line when only links and blank lines follow it. Any
    // other "---" line is text of its turn. Never fails: what it cannot read keeps its default
    // ("Sesión de Diálogo", `fallbackDate`, the number of parsed turns).
    static ParsedMemoryContent parseMemoryContent(const QString &text, const QDateTime &fallbackDate);

    // Sorts newest first (stable) and keeps only the first note of each `deduplicationKey`, so of
    // repeated notes the newest survives.
    static QList<MemoryNoteItem> newestFirstWithoutRepeats(QList<MemoryNoteItem> memories);

    // "<title trimmed>::<turns>::<first 60 characters of the first turn>" (nothing after the
    // last "::" for a note without turns). Keys that are canonically equivalent count as equal.
    static QString deduplicationKey(const MemoryNoteItem &memory);

    // --- Derived lists -------------------------------------------------------------------------
    // Every concept of every loaded note, once (canonically equivalent forms count as one; the
    // first met is kept), sorted by code point: capitals before small letters.
    QStringList allUniqueConcepts() const;

    // The loaded notes that carry the concept filter (when set) and, unless the search is blank,
    // contain the search text as typed (spaces included) in their title, a concept or their text,
    // ignoring case but not accents. Order unchanged.
    QList<MemoryNoteItem> filteredMemories() const;

    // The selected note among all loaded notes (even when the search hides it); without a
    // selection, the first note the search and filter leave. A note held without its transcript
    // gets it from its text, read once per selection, so its turns keep their identities while
    // the note stays selected.
    std::optional<MemoryNoteItem> selectedMemory() const;

    // --- What the browser's controls show and do -----------------------------------------------
    // "12 sesiones · 30 conceptos" / "12 sessions · 30 concepts": all loaded notes and concepts.
    QString countsText(bool isSpanish) const;
    // The filter strip is shown while there is any concept; it has chips for the first 20.
    bool showsConceptStrip() const { return !allUniqueConcepts().isEmpty(); }
    QStringList conceptStripConcepts() const;
    // Whether a strip chip is highlighted, and what tapping it does: the highlighted chip clears
    // the filter, any other replaces it. A chip of the detail pane only ever sets it.
    bool isConceptFilterChip(const QString &term) const;
    void toggleConceptFilter(const QString &term);
    // The "All" chip that clears the filter is shown while a filter is set.
    bool showsClearFilterChip() const { return m_selectedConceptFilter.has_value(); }
    // The clear button is shown for any search text, even one of spaces that does not filter.
    bool showsClearSearch() const { return !m_filterQuery.isEmpty(); }
    bool isSelected(const QString &memoryId) const;

private:
    MemoryNoteItem withTranscript(MemoryNoteItem memory) const;

    QString m_notesFolder;
    Clock m_now;
    QList<MemoryNoteItem> m_memories;
    std::optional<QString> m_selectedMemoryId;
    QString m_filterQuery;
    std::optional<QString> m_selectedConceptFilter;
    // The transcript last read for a note held without one: its id and turns.
    mutable std::optional<std::pair<QString, QList<DialogTurn>>> m_transcript;
};

} // namespace orvanta
