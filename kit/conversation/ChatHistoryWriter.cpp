#include "conversation/ChatHistoryWriter.h"

#include "conversation/ChatHistoryStore.h"

#include <QMap>
#include <QSet>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace orvanta {

namespace {

struct Queue
{
    std::mutex mutex;
    std::condition_variable idle;
    // The newest save of each folder not taken yet, and the folders being written now.
    QMap<QString, QList<PersistedMessage>> waiting;
    QSet<QString> writing;
    bool working = false;
};

Queue &queue()
{
    // Deliberately leaked, with its pool: saves may still be written while the process ends
    // (flush() waits for them; nothing else should).
    static Queue *const instance = new Queue;
    return *instance;
}

QThreadPool *pool()
{
    static QThreadPool *const instance = [] {
        auto *threads = new QThreadPool;
        threads->setObjectName(QStringLiteral("orvanta-history"));
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return instance;
}

qsizetype textCharacters(const QList<PersistedMessage> &messages)
{
    qsizetype characters = 0;
    for (const PersistedMessage &message : messages)
        characters += message.text.size();
    return characters;
}

// Writes what waits, folder by folder, until nothing does.
void work()
{
    Queue &q = queue();
    std::unique_lock lock(q.mutex);
    while (!q.waiting.isEmpty()) {
        auto next = q.waiting.begin();
        const QString folder = next.key();
        QList<PersistedMessage> messages = std::move(next.value());
        q.waiting.erase(next);
        q.writing.insert(folder);
        lock.unlock();
        ChatHistoryStore::save(messages, folder);
        // The texts go here, off the caller's thread, when the conversation no longer holds them.
        messages = {};
        lock.lock();
        q.writing.remove(folder);
    }
    q.working = false;
    q.idle.notify_all();
}

} // namespace

void ChatHistoryWriter::save(QList<PersistedMessage> messages, const QString &folder, qsizetype inlineCharacters)
{
    Queue &q = queue();
    {
        std::unique_lock lock(q.mutex);
        const bool queued = q.waiting.contains(folder) || q.writing.contains(folder);
        if (queued || textCharacters(messages) >= inlineCharacters) {
            q.waiting.insert(folder, std::move(messages));
            if (!q.working) {
                q.working = true;
                pool()->start(work);
            }
            return;
        }
    }
    ChatHistoryStore::save(messages, folder);
}

void ChatHistoryWriter::flush()
{
    Queue &q = queue();
    std::unique_lock lock(q.mutex);
    q.idle.wait(lock, [&q] { return !q.working; });
}

bool ChatHistoryWriter::busy(const QString &folder)
{
    Queue &q = queue();
    std::lock_guard lock(q.mutex);
    return q.waiting.contains(folder) || q.writing.contains(folder);
}

} // namespace orvanta
