#pragma once

#include "conversation/PersistedMessage.h"

#include <QList>
#include <QString>

namespace orvanta {

// The current conversation on disk ("chat_history.json" in the app's data folder), so a
// restarted app shows the same chat. Nothing is kept in memory: every call goes to the file.
// Nothing here fails loudly: an unreadable history reads as empty, a failed save is dropped.
// The file and its folder are the user's alone (PrivateFile): they hold every message whole.
class ChatHistoryStore
{
public:
    ChatHistoryStore() = delete;

    static constexpr int maxMessages = 500;

    // "<data>/Pelmora/Orvanta/chat_history.json"; the folder is created (best effort) on
    // every call.
    static QString fileURL();

    // The stored messages in file order, or an empty list. A file that is there but cannot be
    // read or does not decode, or anything at the path that is not a regular file, is moved
    // aside first ("chat_history.json.corrupt-<UTC time>"), so the next save cannot destroy what
    // it held.
    static QList<PersistedMessage> load();

    // Keeps the newest `maxMessages` and replaces the file atomically; a failure (a message
    // JSON cannot hold, something other than a file at the path) leaves the earlier file as it
    // was.
    static void save(const QList<PersistedMessage> &messages);

    // Saves the empty list: the file then holds "[]".
    static void clear();
};

} // namespace orvanta
