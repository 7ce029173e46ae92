#pragma once

#include "memories/MemoryNoteItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QLocale>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The cards of the memories browser's list: the notes the search and the concept filter leave,
// in list order, with the texts each card shows. Setting the same notes again changes nothing,
// so the cards survive a selection or a keystroke that leaves the list as it was; a language
// change rewrites the turn counts only. GUI thread only.
class MemoryCardList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The cards belong to a MemoriesBrowser.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles {
        MemoryIdRole = Qt::UserRole + 1,   // "memoryId": the note's path
        TitleRole,                         // "title": verbatim
        DateTextRole,                      // "dateText": medium date, short time, regional format
        TurnsTextRole,                     // "turnsText": "4 turnos" / "4 turns"
        TagsRole,                          // "tags": "[[Docker]]" for each of the first three concepts
        OverflowTextRole,                  // "overflowText": "+2", or "" with three concepts or fewer
    };
    Q_ENUM(Roles)

    // `locale` and `timeZone` write the dates; the defaults are the desktop's.
    explicit MemoryCardList(QLocale locale = QLocale::system(), QTimeZone timeZone = QTimeZone::systemTimeZone(),
                            QObject *parent = nullptr);

    int count() const { return int(m_memories.size()); }
    const QList<MemoryNoteItem> &memories() const { return m_memories; }

    // One reset when the notes differ, nothing otherwise.
    void setMemories(const QList<MemoryNoteItem> &memories);
    // The interface language of the turn counts.
    void setSpanish(bool isSpanish);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QLocale m_locale;
    QTimeZone m_timeZone;
    bool m_isSpanish = false;
    QList<MemoryNoteItem> m_memories;
};

} // namespace orvanta
