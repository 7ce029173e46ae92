#pragma once

#include "conversation/PersistedMessage.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace orvanta {

// The current conversation on disk ("chat_history.json" in the app's data folder), so a
// restarted app shows the same chat. Nothing is kept in memory: every call goes to the file.
// Nothing here fails loudly: an unreadable history reads as empty, a failed save is dropped.
// The file and its folder are the user's alone (PrivateFile): they hold every message whole.
//
// Reading takes time and memory bounded by what the conversation keeps, never by the file: only
// the newest `maxMessages` are read (a file holding more, written by something else, is read
// from its end), and of those only `maxReadBytes` of text whole, newest first; a message past
// that comes in as its first `shortenedBytes`, and the file as it was is kept beside it first,
// since the next save writes the conversation as it was read.
class ChatHistoryStore
{
public:
    ChatHistoryStore() = delete;

    static constexpr int maxMessages = 500;
    // Stored text taken whole in one reading.
    static constexpr qint64 maxReadBytes = qint64(64) << 20;
    // What is taken of a message's text past that.
    static constexpr qint64 shortenedBytes = qint64(64) << 10;

    // "<folder>/chat_history.json", by default in "<data>/Pelmora/Orvanta"; the folder is
    // created (best effort) on every call. Every operation takes the folder, for tests.
    static QString fileURL(const QString &folder = Paths::appSupportDir());

    struct Shortened
    {
        qsizetype index = 0;      // in `messages`
        qint64 storedBytes = 0;   // the size of its whole text in the file
        bool operator==(const Shortened &) const = default;
    };

    // What one reading found.
    struct Reading
    {
        // The newest messages, oldest first.
        QList<PersistedMessage> messages;
        // Those taken in as the beginning of their text.
        QList<Shortened> shortened;
        // Where the file as it was is kept, when messages were shortened.
        QString kept;
        // Where a file that could not be read was moved ("" when none was), and why not.
        QString setAside;
        QString problem;
    };

    // What one reading takes; tests make them small.
    struct Limits
    {
        int messages = maxMessages;
        qint64 wholeBytes = maxReadBytes;
        qint64 shortenedBytes = ChatHistoryStore::shortenedBytes;
    };

    // The stored messages, as described above. A file that is there but cannot be read or does
    // not decode (truncated, damaged, of another shape), or anything at the path that is not a
    // regular file, is moved aside first ("chat_history.json.corrupt-<UTC time>"), so the next
    // save cannot destroy what it held; the conversation is then empty. An empty file reads as
    // an empty conversation and stays. Only the messages read are decoded: damage in the part
    // of a longer file before them goes unnoticed (the next save leaves that part out anyway).
    static Reading read(const QString &folder = Paths::appSupportDir());
    static Reading read(const QString &folder, const Limits &limits);

    // read()'s messages.
    static QList<PersistedMessage> load(const QString &folder = Paths::appSupportDir());

    // Keeps the newest `maxMessages` and replaces the file atomically; a failure (a message
    // JSON cannot hold, something other than a file at the path) leaves the earlier file as it
    // was.
    static void save(const QList<PersistedMessage> &messages, const QString &folder = Paths::appSupportDir());

    // Saves the empty list: the file then holds "[]".
    static void clear(const QString &folder = Paths::appSupportDir());

    // Keeps `messages`, every one however many, beside the history as
    // "chat_history.json.kept-<UTC time>" (the user's alone), in the history's own format: a
    // conversation that leaves with neither a note nor the history file holding it. Returns
    // where, or an empty text when it could not be written.
    static QString keepWhole(const QList<PersistedMessage> &messages, const QDateTime &now,
                             const QString &folder = Paths::appSupportDir());
};

} // namespace orvanta
