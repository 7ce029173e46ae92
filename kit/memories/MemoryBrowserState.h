#pragma once

#include "memories/MemoryNoteItem.h"
#include "memories/MemoryNoteReader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace orvanta {

// The memories browser's state over the notes MemoryNoteReader reads: the loaded notes, the
// selected note, the search text and the concept filter, with the lists derived from them and
// what the browser's controls show and do.
//
// An object holds one stay of the browser on screen; a new one starts empty. It belongs to one
// thread.
class MemoryBrowserState
{
public:
    using Clock = MemoryNoteReader::Clock;

    static constexpr qsizetype conceptStripLength = 20;  // chips of the concept filter strip

    // `notesFolder` and `now` exist for tests; the defaults are the vault's "Memories" folder and
    // the real clock (the date a note without one is given).
    explicit MemoryBrowserState(QString notesFolder = MemoryNoteReader::defaultNotesFolder(),
                                Clock now = &QDateTime::currentDateTimeUtc);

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
    // Reads the notes folder (MemoryNoteReader::readMemories), replaces `memories` and repairs
    // the selection. When the folder cannot be listed (missing, unreadable), everything stays
    // as it was.
    void loadMemories();

    // Replaces `memories` with a list MemoryNoteReader::readMemories produced and repairs the
    // selection: a selected note still present stays selected, otherwise the first note is (none
    // when empty).
    void replaceMemories(QList<MemoryNoteItem> memories);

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
    // The same note as loaded, its transcript not read: what it takes to tell which note it is
    // and to head the detail pane, at the cost of a lookup whatever the note's length.
    std::optional<MemoryNoteItem> selectedNote() const;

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
