#pragma once

#include <QString>

#include <functional>

namespace orvanta {

// Whether this process may still write the user's stores (history, defaults, profile, vault
// catalog and copies, memory notes, the engine's model setting, files set aside). Open unless
// an owner guards it: the app guards it with its single-instance lock, and once another launch
// has taken that lock over, this process must never write again — a resumed app would
// otherwise overwrite what the app now in its place saved.
//
// Every store write asks allows() first, and again right before its result replaces the old
// file. The first time the owner's check says no, the gate closes for good; each refused write
// is logged and leaves the file as it was. Thread-safe: writes are made on workers too.
class StoreGate
{
public:
    StoreGate() = delete;

    // True while this process still has the right to write; called with no lock of the gate's held.
    using Check = std::function<bool()>;

    // Guards the stores with `check` (replacing any earlier guard); `why` says, in the log, what
    // a refusal means. Returns a token for unguard().
    static quint64 guard(Check check, QString why);
    // Lifts the guard installed under `token` (a later guard is kept). A closed gate stays closed.
    static void unguard(quint64 token);

    // Whether `path` may be written now. False (logged, naming the file) once the guard's check
    // has failed.
    static bool allows(const QString &path);
    // Closes the gate for good, as a failed check does; `why` goes to the log once.
    static void close(const QString &why);
    static bool isClosed();
    // The error text of a refused write.
    static QString refusal();
};

} // namespace orvanta
