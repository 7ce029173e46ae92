/*
 * Supplies chat-turn fixtures. readyModel brings the fake engine up, puts a chat model file on
 * disk and runs the health check and warmup to completion. It then clears the engine's recorded
 * requests, so a test sees only its own. GlobalPoolHold blocks Qt's global thread pool with tasks
 * that wait on one shared semaphore until released. The remaining helpers send drafts, script a
 * failing turn with a slow health probe, and read back the conversation, the saved history and
 * request bodies.
 */
#include "TurnsTesting.h"

#include "conversation/ChatHistoryStore.h"

#include <QJsonObject>
#include <QSemaphore>
#include <QThreadPool>

#include <utility>

namespace orvanta::test {

// The semaphore is shared with the queued tasks, so it stays alive for any task still waiting
// after the hold is gone.
GlobalPoolHold::GlobalPoolHold()
    : m_gate(std::make_shared<QSemaphore>())
    , m_threads(QThreadPool::globalInstance()->maxThreadCount())
{
    // A thread taken at once, or the first in line for the next one free: either way, whatever
    // comes to the pool after this waits.
    for (int i = 0; i < m_threads; ++i)
        QThreadPool::globalInstance()->start([gate = m_gate] { gate->acquire(); });
}

GlobalPoolHold::~GlobalPoolHold()
{
    release();
}

void GlobalPoolHold::release()
{
    // exchange zeroes the count, so a second release, or the destructor after an explicit release,
    // frees nothing more.
    m_gate->release(std::exchange(m_threads, 0));
}

std::unique_ptr<AppModel> TurnsTest::readyModel(AppModel::Options options)
{
    engineUp();
    putModelFile(QStringLiteral("chat-a.gguf"));
    auto model = std::make_unique<AppModel>(std::move(options));
    runTask(model->refreshHealth());
    runTask(model->warmupModel());
    // EXPECT rather than ASSERT: a model that failed to warm up is still returned, with the
    // failure recorded.
    EXPECT_TRUE(model->engineReady());
    engine().clearRequests();
    return model;
}

void TurnsTest::newChatWhileAFailedTurnProbes(AppModel &model)
{
    using namespace std::chrono_literals;
    engine().route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::json(R"({"detail":"busy"})", 503));
    ScriptedReply slowHealth = ScriptedReply::json(R"({"status":"starting"})", 503);
    slowHealth.headerDelay = 1200ms;
    engine().route("GET", QStringLiteral("/health"), slowHealth);
    // Reacts only to the switch to offline, and queues newSession so that it runs after the signal
    // emission has returned rather than inside it.
    QObject::connect(&model, &AppModel::kavrinOnlineChanged, &model, [m = &model] {
        if (!m->kavrinOnline())
            QMetaObject::invokeMethod(m, [m] { m->newSession(); }, Qt::QueuedConnection);
    });
}

void TurnsTest::send(AppModel &model, const QString &text)
{
    model.setDraft(text);
    runTask(model.sendDraftTask());
}

QStringList TurnsTest::lines(const AppModel &model)
{
    QStringList out;
    for (const ChatMessage &message : model.messages()->messages())
        out.append(ChatMessage::rawValue(message.role) + QStringLiteral(": ") + message.text);
    return out;
}

QStringList TurnsTest::savedLines() const
{
    QStringList out;
    // Reads the history file from disk each time, so it shows what was saved, not what the model
    // holds in memory.
    for (const PersistedMessage &message : ChatHistoryStore::load(supportDir()))
        out.append(message.role + QStringLiteral(": ") + message.text);
    return out;
}

QList<QJsonObject> TurnsTest::bodies(const QString &path)
{
    QList<QJsonObject> out;
    for (const RecordedRequest &request : engine().requests(path))
        out.append(request.jsonObject());
    return out;
}

} // namespace orvanta::test
