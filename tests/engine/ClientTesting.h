#pragma once

#include "engine/KavrinError.h"

#include "RunTask.h"
#include "ScriptedReply.h"

#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace orvanta::test {

// The engine client's entries in the log file, each "LEVEL message":
// "CRUMB 🍞 http.get url=/health", "ERROR http.get.fail url=/health HTTP 503: starting".
// A message that spans lines (a snippet) stays one entry.
QStringList httpLog();

// `reply`, held back for 30 s: a request that waits for it stays in flight for the whole test.
inline ScriptedReply answeredLate(ScriptedReply reply)
{
    reply.headerDelay = std::chrono::seconds(30);
    return reply;
}

// A reply of `pieces` copies of `block` (one buffer shared by all, whatever the total), written
// as fast as the client takes it, with no length announced.
inline ScriptedReply flood(const QByteArray &head, const QByteArray &block, qsizetype pieces,
                           QByteArray contentType = "text/event-stream")
{
    ScriptedReply reply = ScriptedReply::bytes(QByteArray(), std::move(contentType));
    reply.framing = ScriptedReply::Framing::chunked;
    reply.chunks = QList<QByteArray>(pieces, block);
    reply.chunks.prepend(head);
    reply.writtenAsTaken = true;
    return reply;
}

// The KavrinError a task ends with; nothing when it succeeds or throws something else.
template<typename T>
std::optional<KavrinError> kavrinFailure(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const KavrinError &error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// A task the test leaves running while it goes on.
template<typename T>
class Running
{
public:
    explicit Running(QCoro::Task<T> task)
        : m_outcome(std::make_shared<detail::TaskOutcome<T>>())
        , m_collector(detail::collect<T>(m_outcome, std::move(task)))
    {
    }

    bool finished() const { return m_outcome->done; }
    bool waitFinished(std::chrono::milliseconds deadline = std::chrono::seconds(10)) const
    {
        return waitUntil([this] { return finished(); }, deadline);
    }
    std::exception_ptr error() const { return m_outcome->error; }

private:
    std::shared_ptr<detail::TaskOutcome<T>> m_outcome;
    QCoro::Task<> m_collector;
};

} // namespace orvanta::test
