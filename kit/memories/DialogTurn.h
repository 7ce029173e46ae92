#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace orvanta {

// One turn of a memory note's transcript.
struct DialogTurn
{
    QUuid id;          // new at every parse: turns keep no identity across reloads
    QString speaker;   // "User" or "Orvanta", the only two the parser produces
    QString text;

    friend bool operator==(const DialogTurn &, const DialogTurn &) = default;
};

inline size_t qHash(const DialogTurn &turn, size_t seed = 0)
{
    return qHashMulti(seed, turn.id, turn.speaker, turn.text);
}

} // namespace orvanta

Q_DECLARE_TYPEINFO(orvanta::DialogTurn, Q_RELOCATABLE_TYPE);
