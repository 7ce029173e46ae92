#pragma once

#include "ReadinessTesting.h"

#include "AppModel.h"

#include <QStringList>

#include <memory>

class QSemaphore;

namespace orvanta::test {

// Takes every thread of Qt's global pool, where long answers are decoded, until release() (or
// its end): work handed to the pool meanwhile waits behind it. A turn that awaits such work is
// held right there, for as long as the test needs.
class GlobalPoolHold
{
public:
    GlobalPoolHold();
    ~GlobalPoolHold();
    GlobalPoolHold(const GlobalPoolHold &) = delete;
    GlobalPoolHold &operator=(const GlobalPoolHold &) = delete;

    void release();

private:
    std::shared_ptr<QSemaphore> m_gate;
    int m_threads = 0;
};

// Chat turns against the test engine: a state object whose engine is online and whose chat
// model is on disk and loaded, as after a boot, with the readiness fixture's fake clock and
// in-memory devices. The engine's requests made to get there are cleared.
class TurnsTest : public ReadinessTest
{
protected:
    std::unique_ptr<AppModel> readyModel() { return readyModel(readinessOptions()); }
    std::unique_ptr<AppModel> readyModel(AppModel::Options options);

    // Puts `text` in the draft and runs the turn to its end.
    static void send(AppModel &model, const QString &text);

    // The conversation as "role: text" lines.
    static QStringList lines(const AppModel &model);
    // The saved history, the same way.
    QStringList savedLines() const;

    // The engine fails every voice turn with a server error and answers the health check that
    // follows late (still starting); a new chat starts as `model` marks the engine offline for
    // it, so while the turn probes the engine.
    void newChatWhileAFailedTurnProbes(AppModel &model);

    // The engine's requests to a path, as JSON objects.
    QList<QJsonObject> bodies(const QString &path);

    QString historyPath() const { return supportDir() + QStringLiteral("/chat_history.json"); }
    QString memoriesDir() const { return home() + QStringLiteral("/Documents/Orvanta Vault/Memories"); }
};

} // namespace orvanta::test
