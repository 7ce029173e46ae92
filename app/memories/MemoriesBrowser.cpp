#include "MemoriesBrowser.h"

#include "OrvantaL10n.h"

#include "async/LongWait.h"
#include "async/Spawn.h"
#include "memories/MemoryNoteTexts.h"
#include "platform/MemoryRelease.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QPointer>
#include <QVariantMap>

namespace orvanta {

MemoriesBrowser::MemoriesBrowser(QObject *parent)
    : MemoriesBrowser(MemoryNoteReader::defaultNotesFolder(), &QDateTime::currentDateTimeUtc, QLocale::system(),
                      QTimeZone::systemTimeZone(), parent)
{
}

MemoriesBrowser::MemoriesBrowser(QString notesFolder, MemoryNoteReader::Clock now, QLocale locale, QTimeZone timeZone,
                                 QObject *parent)
    : QObject(parent)
    , m_state(std::move(notesFolder), now)
    , m_now(std::move(now))
    , m_locale(locale)
    , m_timeZone(timeZone)
    , m_cards(std::move(locale), std::move(timeZone))
{
    connect(&OrvantaL10n::shared(), &OrvantaL10n::codeChanged, this, &MemoriesBrowser::refresh);
    refresh();
}

MemoriesBrowser::~MemoriesBrowser()
{
    // Leaving the tab lets go of every note read: given back once this object and its cards
    // are gone, on the next turn of the event loop.
    if (!m_state.memories().isEmpty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &MemoryRelease::releaseFreedSoon, Qt::QueuedConnection);
}

void MemoriesBrowser::load()
{
    spawn(this, reload(++m_loadGeneration));
}

QCoro::Task<> MemoriesBrowser::reload(quint64 generation)
{
    QPointer<MemoriesBrowser> self(this);
    if (!m_loading) {
        m_loading = true;
        Q_EMIT loadingChanged();
    }
    // The worker gets its own copies: this object may be gone before it finishes. It keeps no
    // transcript (the detail pane reads the one it shows), and gives back what the reading
    // freed: thousands of notes leave the worker's heap full of holes the system never gets
    // back otherwise. A vault of years of notes takes seconds: not on Qt's global pool, whose
    // end at quitting would wait for it.
    const QString folder = m_state.notesFolder();
    const MemoryNoteReader::Clock now = m_now;
    auto reading = LongWait::run([folder, now] {
        std::optional<QList<MemoryNoteItem>> read =
            MemoryNoteReader::readMemories(folder, now, MemoryNoteReader::Transcripts::Dropped);
        MemoryRelease::releaseFreed();
        return read;
    });
    std::optional<QList<MemoryNoteItem>> memories = co_await reading;
    // A later load owns the result now.
    if (!self || generation != m_loadGeneration) {
        MemoryRelease::releaseFreedSoon();
        co_return;
    }
    const bool replaced = memories.has_value();
    if (memories)
        m_state.replaceMemories(std::move(*memories));
    m_loading = false;
    m_hasLoaded = true;
    refresh();
    // What the notes of the last load held is free once the cards have let go of it too.
    if (replaced)
        MemoryRelease::releaseFreedSoon();
    Q_EMIT loadingChanged();
    Q_EMIT loaded();
}

void MemoriesBrowser::setFilterQuery(const QString &query)
{
    if (query == m_state.filterQuery())
        return;
    m_state.setFilterQuery(query);
    refresh();
    Q_EMIT filterQueryChanged();
}

QVariant MemoriesBrowser::conceptFilter() const
{
    const std::optional<QString> &term = m_state.selectedConceptFilter();
    return term ? QVariant(*term) : QVariant();
}

void MemoriesBrowser::setConceptFilter(std::optional<QString> term)
{
    if (term == m_state.selectedConceptFilter())
        return;
    m_state.setSelectedConceptFilter(std::move(term));
    refresh();
    Q_EMIT conceptFilterChanged();
}

void MemoriesBrowser::toggleConceptFilter(const QString &term)
{
    setConceptFilter(m_state.isConceptFilterChip(term) ? std::nullopt : std::optional<QString>(term));
}

void MemoriesBrowser::filterByConcept(const QString &term)
{
    setConceptFilter(term);
}

void MemoriesBrowser::clearConceptFilter()
{
    setConceptFilter(std::nullopt);
}

void MemoriesBrowser::select(const QString &memoryId)
{
    if (m_state.selectedMemoryId() == memoryId)
        return;
    m_state.setSelectedMemoryId(memoryId);
    refresh();
}

QVariant MemoriesBrowser::selectedMemoryValue(const std::optional<MemoryNoteItem> &memory, bool isSpanish) const
{
    if (!memory)
        return {};
    QVariantList concepts;
    for (const QString &term : memory->concepts)
        concepts.append(QVariantMap{{QStringLiteral("term"), term},
                                    {QStringLiteral("label"), MemoryNoteTexts::conceptLabel(term)}});
    return QVariantMap{
        {QStringLiteral("memoryId"), memory->id},
        {QStringLiteral("title"), memory->title},
        {QStringLiteral("subtitle"), MemoryNoteTexts::detailSubtitle(*memory, isSpanish, m_locale, m_timeZone)},
        {QStringLiteral("concepts"), concepts},
    };
}

void MemoriesBrowser::refresh()
{
    const bool isSpanish = OrvantaL10n::shared().isSpanish();

    const int memoryCount = int(m_state.memories().size());
    const int conceptCount = int(m_state.allUniqueConcepts().size());
    const bool countsDiffer = memoryCount != m_memoryCount || conceptCount != m_conceptCount;
    m_memoryCount = memoryCount;
    m_conceptCount = conceptCount;

    const QString countsText = m_state.countsText(isSpanish);
    const bool countsTextDiffers = countsText != m_countsText;
    m_countsText = countsText;

    QVariantList chips;
    for (const QString &term : m_state.conceptStripConcepts())
        chips.append(QVariantMap{{QStringLiteral("term"), term},
                                 {QStringLiteral("label"), MemoryNoteTexts::conceptLabel(term)},
                                 {QStringLiteral("highlighted"), m_state.isConceptFilterChip(term)}});
    const bool chipsDiffer = chips != m_conceptChips;
    m_conceptChips = chips;

    m_cards.setSpanish(isSpanish);
    m_cards.setMemories(m_state.filteredMemories());

    // The note as loaded: its transcript is read by the rows that show it, off this thread
    // when it is long.
    const std::optional<MemoryNoteItem> note = m_state.selectedNote();
    const QVariant selected = selectedMemoryValue(note, isSpanish);
    const bool selectionDiffers = selected != m_selectedMemory;
    m_selectedMemory = selected;
    m_selectedMemoryId = selected.toMap().value(QStringLiteral("memoryId")).toString();

    m_transcript.setSpanish(isSpanish);
    m_transcript.show(note);

    if (countsDiffer)
        Q_EMIT countsChanged();
    if (countsTextDiffers)
        Q_EMIT countsTextChanged();
    if (chipsDiffer)
        Q_EMIT conceptChipsChanged();
    if (selectionDiffers)
        Q_EMIT selectedMemoryChanged();
}

} // namespace orvanta
