/*
 * Keeps the browser's notes, selection, search text and concept filter, and computes from them on
 * every call the concept list, the filtered notes and the selected note. Nothing derived is stored
 * except one note's parsed transcript. That cache is cleared whenever the list is replaced, so
 * turns read from an older list never reach a newer one. Concepts are compared through
 * MemoryNoteParser::canonical() everywhere: for uniqueness, filtering, chip highlighting and
 * search.
 */
#include "memories/MemoryBrowserState.h"

#include "memories/MemoryNoteParser.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>

namespace orvanta {

namespace {

bool containsIgnoringCase(const QString &haystack, const QString &needle)
{
    // Both sides are canonicalised before the case-insensitive search, so a form that
    // canonicalises alike on both sides matches whatever way each was written.
    return MemoryNoteParser::canonical(haystack).contains(MemoryNoteParser::canonical(needle), Qt::CaseInsensitive);
}

bool containsConcept(const QStringList &concepts, const QString &term)
{
    const QString wanted = MemoryNoteParser::canonical(term);
    // Whole-concept equality of canonical forms, not a substring match: the filter term must be
    // one of the note's concepts.
    return std::any_of(concepts.cbegin(), concepts.cend(),
                       [&wanted](const QString &c) { return MemoryNoteParser::canonical(c) == wanted; });
}

// Code-point order, which UTF-16 order is not once characters beyond U+FFFF come in.
bool codePointLess(const QString &a, const QString &b)
{
    // Surrogates (0xD800–0xDFFF) are lifted to 0xF800–0xFFFF and units from 0xE000 up are lowered
    // by 0x800. For example, U+FF01 weighs 0xF701 and the high surrogate 0xD800 of U+10000 weighs
    // 0xF800, so U+FF01 sorts first, as its code point does.
    auto weight = [](char16_t u) -> char32_t {
        if (u >= 0xD800 && u < 0xE000)
            return char32_t(u) + 0x2000;   // surrogates: above every other code unit
        if (u >= 0xE000)
            return char32_t(u) - 0x800;
        return u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return weight(x) < weight(y);
    }
    // Equal up to the shorter one: the shorter sorts first.
    return a.size() < b.size();
}

// Whether a note's text (UTF-8) contains `needle` as containsIgnoringCase() finds it. The text
// is decoded into `buffer`, which keeps its room from one note to the next, so a search over
// thousands of notes allocates next to nothing.
bool textContainsIgnoringCase(const QByteArray &text, const QString &needle, QString &buffer)
{
    // A text of n UTF-8 bytes decodes to at most n UTF-16 units, so this room is enough; the
    // truncate below trims it to what was written.
    buffer.resize(text.size());
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QChar *end = decoder.appendToBuffer(buffer.data(), text);
    buffer.truncate(end - buffer.constData());
    return containsIgnoringCase(buffer, needle);
}

} // namespace

MemoryBrowserState::MemoryBrowserState(QString notesFolder, Clock now)
    : m_notesFolder(std::move(notesFolder))
    , m_now(std::move(now))
{
}

void MemoryBrowserState::loadMemories()
{
    if (std::optional<QList<MemoryNoteItem>> loaded = MemoryNoteReader::readMemories(m_notesFolder, m_now))
        replaceMemories(std::move(*loaded));
}

void MemoryBrowserState::replaceMemories(QList<MemoryNoteItem> memories)
{
    m_memories = std::move(memories);
    // The cached turns belong to a note of the old list, whose text may have changed since.
    m_transcript.reset();
    const bool stillThere = m_selectedMemoryId
        && std::any_of(m_memories.cbegin(), m_memories.cend(),
                       [this](const MemoryNoteItem &m) { return m.id == *m_selectedMemoryId; });
    if (!stillThere)
        m_selectedMemoryId = m_memories.isEmpty() ? std::nullopt : std::optional<QString>(m_memories.first().id);
}

QStringList MemoryBrowserState::allUniqueConcepts() const
{
    // Canonical form → the form first met.
    QHash<QString, QString> concepts;
    for (const MemoryNoteItem &memory : m_memories) {
        for (const QString &term : memory.concepts) {
            const QString key = MemoryNoteParser::canonical(term);
            // The first form met is kept, so the shown spelling depends on the order of notes and
            // of their concepts.
            if (!concepts.contains(key))
                concepts.insert(key, term);
        }
    }
    QList<QString> keys = concepts.keys();
    // Hash keys come in no set order; sorting the canonical keys orders the list by canonical
    // form, not by the form shown.
    std::sort(keys.begin(), keys.end(), codePointLess);
    QStringList sorted;
    sorted.reserve(keys.size());
    for (const QString &key : std::as_const(keys))
        sorted.append(concepts.value(key));
    return sorted;
}

QList<MemoryNoteItem> MemoryBrowserState::filteredMemories() const
{
    // Trimming only decides whether to search; the match itself uses the query as typed, spaces
    // included.
    const bool searching = !m_filterQuery.trimmed().isEmpty();
    // Nothing to filter: the same list, shared rather than copied note by note.
    if (!searching && !m_selectedConceptFilter)
        return m_memories;
    QList<MemoryNoteItem> result;
    QString decoded;
    for (const MemoryNoteItem &memory : m_memories) {
        if (m_selectedConceptFilter && !containsConcept(memory.concepts, *m_selectedConceptFilter))
            continue;
        // Title and concepts are tried first, and a note's text is decoded only when neither
        // matches. The decode buffer is shared across the loop.
        if (searching && !containsIgnoringCase(memory.title, m_filterQuery)
            && std::none_of(memory.concepts.cbegin(), memory.concepts.cend(),
                            [this](const QString &term) { return containsIgnoringCase(term, m_filterQuery); })
            && !textContainsIgnoringCase(memory.rawContent, m_filterQuery, decoded))
            continue;
        result.append(memory);
    }
    return result;
}

std::optional<MemoryNoteItem> MemoryBrowserState::selectedMemory() const
{
    std::optional<MemoryNoteItem> selected = selectedNote();
    if (selected)
        return withTranscript(std::move(*selected));
    return selected;
}

std::optional<MemoryNoteItem> MemoryBrowserState::selectedNote() const
{
    // A set id that no loaded note has gives no note; it does not fall back to the filtered list.
    if (m_selectedMemoryId) {
        for (const MemoryNoteItem &memory : m_memories) {
            if (memory.id == *m_selectedMemoryId)
                return memory;
        }
        return std::nullopt;
    }
    const QList<MemoryNoteItem> filtered = filteredMemories();
    if (filtered.isEmpty())
        return std::nullopt;
    return filtered.first();
}

MemoryNoteItem MemoryBrowserState::withTranscript(MemoryNoteItem memory) const
{
    // A note that already holds turns, or has no text to read them from, is returned as it is.
    if (!memory.dialogTurns.isEmpty() || memory.rawContent.isEmpty())
        return memory;
    // Only one transcript is cached, keyed by note id: selecting another note parses again, and
    // the same note reuses the turns and their ids. The member is mutable so that this const
    // method can fill it.
    if (!m_transcript || m_transcript->first != memory.id)
        m_transcript.emplace(
            memory.id, MemoryNoteParser::parseMemoryContent(QString::fromUtf8(memory.rawContent), memory.created).dialogTurns);
    memory.dialogTurns = m_transcript->second;
    return memory;
}

QString MemoryBrowserState::countsText(bool isSpanish) const
{
    // Counts every loaded note and concept, not only those the search and filter leave.
    const QString sessions = QString::number(m_memories.size());
    const QString concepts = QString::number(allUniqueConcepts().size());
    return isSpanish ? sessions + QStringLiteral(" sesiones · ") + concepts + QStringLiteral(" conceptos")
                     : sessions + QStringLiteral(" sessions · ") + concepts + QStringLiteral(" concepts");
}

QStringList MemoryBrowserState::conceptStripConcepts() const
{
    // With fewer than 20 concepts, mid() returns all of them.
    return allUniqueConcepts().mid(0, conceptStripLength);
}

bool MemoryBrowserState::isConceptFilterChip(const QString &term) const
{
    return m_selectedConceptFilter
        && MemoryNoteParser::canonical(*m_selectedConceptFilter) == MemoryNoteParser::canonical(term);
}

void MemoryBrowserState::toggleConceptFilter(const QString &term)
{
    // The match is canonical, but a new filter keeps the term as written.
    if (isConceptFilterChip(term))
        m_selectedConceptFilter.reset();
    else
        m_selectedConceptFilter = term;
}

bool MemoryBrowserState::isSelected(const QString &memoryId) const
{
    // Goes through selectedNote(), so with no id set the first filtered note counts as selected;
    // without an id, each call filters the list again.
    const std::optional<MemoryNoteItem> selected = selectedNote();
    return selected && selected->id == memoryId;
}

} // namespace orvanta
