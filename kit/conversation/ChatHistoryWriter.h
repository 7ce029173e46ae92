#pragma once

#include "conversation/PersistedMessage.h"

#include <QList>
#include <QString>

namespace orvanta {

// Saves the conversation (ChatHistoryStore::save) without holding up the caller when it is large.
// A reply of megabytes costs its encoding and its writing: on the GUI thread that was a freeze at
// the end of every long turn, growing with the reply. A history whose text is under
// `inlineCharacters` is written at once, as before, so that what is on disk follows the
// conversation step by step; a larger one is written on a thread of its own.
//
// Saves of one folder are written in the order they were made, never one over a later one: while
// a save waits or is being written, the next is queued behind it, and a queued save that a newer
// one of the same folder finds still waiting is replaced by it (only the newest state matters).
// The messages are held as they were given (their texts are shared, not copied). Saves of one
// folder are made from one thread (the GUI thread's, for the app's history).
//
// flush() waits until every save made so far is on disk (or has failed as ChatHistoryStore::save
// fails: silently); the app calls it before it ends, and a state object when it goes.
class ChatHistoryWriter
{
public:
    ChatHistoryWriter() = delete;

    // About 1 MiB of text: written at once, a history this size costs a few milliseconds.
    static constexpr qsizetype defaultInlineCharacters = qsizetype(512) << 10;

    static void save(QList<PersistedMessage> messages, const QString &folder,
                     qsizetype inlineCharacters = defaultInlineCharacters);
    static void flush();
    // Whether a save of `folder` is waiting or being written.
    static bool busy(const QString &folder);
};

} // namespace orvanta
