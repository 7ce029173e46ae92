/*
 * Serves memory notes to a list view, one row per note, with each role value worked out on every
 * read from the stored note, the locale, the time zone and the language flag. setMemories swaps
 * the whole list in one model reset and tells count watchers only when the size moves. setSpanish
 * refreshes only the turn-count role of the rows already there.
 */
#include "MemoryCardList.h"

#include "memories/MemoryNoteTexts.h"

namespace orvanta {

MemoryCardList::MemoryCardList(QLocale locale, QTimeZone timeZone, QObject *parent)
    : QAbstractListModel(parent)
    , m_locale(std::move(locale))
    , m_timeZone(std::move(timeZone))
{
}

void MemoryCardList::setMemories(const QList<MemoryNoteItem> &memories)
{
    // Comparing first keeps an unchanged list from resetting the model, which would rebuild every
    // delegate.
    if (memories == m_memories)
        return;
    // The count is taken before the reset so that countChanged fires only on a real change of
    // size: five notes replaced by five others reset the rows but emit nothing.
    const int before = count();
    beginResetModel();
    m_memories = memories;
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

void MemoryCardList::setSpanish(bool isSpanish)
{
    if (isSpanish == m_isSpanish)
        return;
    m_isSpanish = isSpanish;
    // With no notes there is no index(0), and count() - 1 would be -1.
    if (!m_memories.isEmpty())
        Q_EMIT dataChanged(index(0), index(count() - 1), {TurnsTextRole});
}

int MemoryCardList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant MemoryCardList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MemoryNoteItem &memory = m_memories.at(index.row());
    switch (role) {
    case MemoryIdRole:
        return memory.id;
    case TitleRole:
        return memory.title;
    case DateTextRole:
        return MemoryNoteTexts::dateText(memory, m_locale, m_timeZone);
    case TurnsTextRole:
        return MemoryNoteTexts::cardTurnsText(memory, m_isSpanish);
    case TagsRole: {
        QStringList tags;
        // Each term cardTags gives is turned into its label, in the order given.
        for (const QString &term : MemoryNoteTexts::cardTags(memory))
            tags.append(MemoryNoteTexts::conceptLabel(term));
        return tags;
    }
    case OverflowTextRole:
        return MemoryNoteTexts::cardOverflowText(memory);
    default:
        return {};
    }
}

QHash<int, QByteArray> MemoryCardList::roleNames() const
{
    return {
        {MemoryIdRole, "memoryId"},   {TitleRole, "title"}, {DateTextRole, "dateText"},
        {TurnsTextRole, "turnsText"}, {TagsRole, "tags"},   {OverflowTextRole, "overflowText"},
    };
}

} // namespace orvanta
