#pragma once

#include "memories/DialogTurn.h"

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvanta {

// One memory note as the memories browser shows it. Its identity is `id`, the note's path.
struct MemoryNoteItem
{
    QString id;                      // the note file's full path
    QString url;                     // the note file (a local path, as the rest of the kit keeps file locations)
    QString fileName;                // last path component, extension included
    QString title;                   // default "Sesión de Diálogo"
    QDateTime created;               // default: when the note was parsed
    qint64 turns = 0;                // the front matter's count when not 0, else the parsed turns
    QStringList concepts;            // in note order, without repeats
    QByteArray rawContent;           // the whole text as the file holds it (UTF-8), for the search
    QList<DialogTurn> dialogTurns;   // in note order

    friend bool operator==(const MemoryNoteItem &, const MemoryNoteItem &) = default;
};

// Equal notes have equal paths, so the path alone is a sound hash.
inline size_t qHash(const MemoryNoteItem &item, size_t seed = 0)
{
    return qHash(item.id, seed);
}

} // namespace orvanta

// Every member moves as its bytes do: lists of thousands of notes grow in place.
Q_DECLARE_TYPEINFO(orvanta::MemoryNoteItem, Q_RELOCATABLE_TYPE);
