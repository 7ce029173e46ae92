#pragma once

#include "MemoryCardList.h"
#include "MemoryTranscriptRows.h"

#include "memories/MemoryBrowserState.h"

#include <QCoro/QCoroTask>

#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The memories tab's state, as its view binds to it: the memory notes of the vault, the search
// text, the concept filter and the selected note, with everything the list, the filter strip and
// the detail pane show. The view makes its own (`MemoriesBrowser { id: browser }`), so every
// visit to the tab starts empty, and calls `load()` when it comes on screen.
//
// Notes are read and parsed on a worker and handed to the GUI thread in one piece: a vault with
// years of notes never freezes the window. A load started while another runs supersedes it.
// Texts follow the interface language (L10n) and change with it; dates follow the regional
// format. Properties notify only real changes. GUI thread only.
class MemoriesBrowser : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The folder read: "<vault>/Memories" unless a test gave another.
    Q_PROPERTY(QString notesFolder READ notesFolder CONSTANT)
    // True from `load()` until its notes are in.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // A load has ended since this browser was made. Until then there is nothing true to say about
    // the notes: the view shows neither counts nor the empty message nor the placeholder.
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY loadingChanged)

    // Header: "12 sessions · 30 concepts" over all loaded notes, whatever the search.
    Q_PROPERTY(int memoryCount READ memoryCount NOTIFY countsChanged)
    Q_PROPERTY(int conceptCount READ conceptCount NOTIFY countsChanged)
    Q_PROPERTY(QString countsText READ countsText NOTIFY countsTextChanged)

    // The search field; the clear button shows for any text, spaces included.
    Q_PROPERTY(QString filterQuery READ filterQuery WRITE setFilterQuery NOTIFY filterQueryChanged)
    Q_PROPERTY(bool showsClearSearch READ showsClearSearch NOTIFY filterQueryChanged)

    // The concept filter: the concept (a string) or undefined.
    Q_PROPERTY(QVariant conceptFilter READ conceptFilter NOTIFY conceptFilterChanged)
    Q_PROPERTY(bool showsClearFilterChip READ showsClearFilterChip NOTIFY conceptFilterChanged)
    // The strip is there while any note has a concept; its chips are the first 20 concepts in
    // sorted order, each {term, label: "[[term]]", highlighted}.
    Q_PROPERTY(bool showsConceptStrip READ showsConceptStrip NOTIFY countsChanged)
    Q_PROPERTY(QVariantList conceptChips READ conceptChips NOTIFY conceptChipsChanged)

    // The cards the search and the filter leave.
    Q_PROPERTY(orvanta::MemoryCardList *cards READ cards CONSTANT)

    // The note of the detail pane ("" and undefined when none): {memoryId, title, subtitle,
    // concepts: [{term, label}]}; its transcript is `transcript`, read when the note is shown.
    Q_PROPERTY(QString selectedMemoryId READ selectedMemoryId NOTIFY selectedMemoryChanged)
    Q_PROPERTY(QVariant selectedMemory READ selectedMemory NOTIFY selectedMemoryChanged)
    Q_PROPERTY(orvanta::MemoryTranscriptRows *transcript READ transcript CONSTANT)

public:
    // The vault's notes folder, the real clock and the desktop's regional format.
    explicit MemoriesBrowser(QObject *parent = nullptr);
    // `now` dates a note that has no date of its own; `locale` and `timeZone` write the dates.
    MemoriesBrowser(QString notesFolder, MemoryNoteReader::Clock now, QLocale locale = QLocale::system(),
                    QTimeZone timeZone = QTimeZone::systemTimeZone(), QObject *parent = nullptr);
    ~MemoriesBrowser() override;

    QString notesFolder() const { return m_state.notesFolder(); }
    bool loading() const { return m_loading; }
    bool hasLoaded() const { return m_hasLoaded; }
    int memoryCount() const { return m_memoryCount; }
    int conceptCount() const { return m_conceptCount; }
    QString countsText() const { return m_countsText; }
    QString filterQuery() const { return m_state.filterQuery(); }
    void setFilterQuery(const QString &query);
    bool showsClearSearch() const { return m_state.showsClearSearch(); }
    QVariant conceptFilter() const;
    bool showsClearFilterChip() const { return m_state.showsClearFilterChip(); }
    bool showsConceptStrip() const { return m_conceptCount > 0; }
    QVariantList conceptChips() const { return m_conceptChips; }
    MemoryCardList *cards() { return &m_cards; }
    QString selectedMemoryId() const { return m_selectedMemoryId; }
    QVariant selectedMemory() const { return m_selectedMemory; }
    MemoryTranscriptRows *transcript() { return &m_transcript; }

    const MemoryBrowserState &state() const { return m_state; }

    // Reads the notes folder again (on a worker) and repairs the selection. A folder that
    // cannot be listed leaves everything as it was.
    Q_INVOKABLE void load();
    // A card: shows that note.
    Q_INVOKABLE void select(const QString &memoryId);
    // A chip of the strip: the highlighted one clears the filter, any other replaces it.
    Q_INVOKABLE void toggleConceptFilter(const QString &term);
    // A chip of the detail pane: filters by its concept, never clears.
    Q_INVOKABLE void filterByConcept(const QString &term);
    // The "All" chip.
    Q_INVOKABLE void clearConceptFilter();

Q_SIGNALS:
    void loadingChanged();
    void countsChanged();
    void countsTextChanged();
    void filterQueryChanged();
    void conceptFilterChanged();
    void conceptChipsChanged();
    void selectedMemoryChanged();
    // After every load, whether or not the folder could be read.
    void loaded();

private:
    QCoro::Task<> reload(quint64 generation);
    void setConceptFilter(std::optional<QString> term);
    // Recomputes everything derived from the state and notifies what changed.
    void refresh();
    QVariant selectedMemoryValue(const std::optional<MemoryNoteItem> &memory, bool isSpanish) const;

    MemoryBrowserState m_state;
    MemoryNoteReader::Clock m_now;
    QLocale m_locale;
    QTimeZone m_timeZone;
    MemoryCardList m_cards;
    MemoryTranscriptRows m_transcript;

    bool m_loading = false;
    bool m_hasLoaded = false;
    quint64 m_loadGeneration = 0;

    int m_memoryCount = 0;
    int m_conceptCount = 0;
    QString m_countsText;
    QVariantList m_conceptChips;
    QString m_selectedMemoryId;
    QVariant m_selectedMemory;
};

} // namespace orvanta
