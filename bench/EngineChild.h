#pragma once

// The test engine in a process of its own, so that a bench measures the app's GUI thread and
// not the engine's: the bench's own executable, started again with "--serve-engine". It answers
// every engine endpoint as TestEngine does, and "/api/stream" with the reply the prompt names
// ("reply=<name>"), paced as the bench says (so many events per write, so long between writes).
//
//   int main(int argc, char **argv) {
//       if (isEngineChild(argc, argv))
//           return serveEngine(argc, argv, [](const QString &name) { return replyNamed(name); });
//       …
//       EngineChild engine;                  // started, listening
//       AppSetup setup(engine.address());
//       setup.model->setDraft("Una respuesta, por favor reply=prose");

#include "TestEngine.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace orvanta::bench {

// A stream of `tokens` written `perWrite` events at a time, `pause` apart (all at once by default).
inline test::ScriptedReply pacedStream(const QStringList &tokens, int perWrite = 0, std::chrono::milliseconds pause = {})
{
    test::ScriptedReply reply = test::TestEngine::tokenStream(tokens);
    if (perWrite <= 0) {
        reply.chunks = {reply.wholeBody()};
        return reply;
    }
    QList<QByteArray> writes;
    for (qsizetype at = 0; at < reply.chunks.size(); at += perWrite) {
        QByteArray write;
        for (qsizetype line = at; line < std::min<qsizetype>(at + perWrite, reply.chunks.size()); ++line)
            write += reply.chunks.at(line);
        writes.append(write);
    }
    reply.chunks = writes;
    reply.chunkDelay = pause;
    return reply;
}

inline bool isEngineChild(int argc, char **argv)
{
    return argc > 1 && std::strcmp(argv[1], "--serve-engine") == 0;
}

// The child's whole life: listens on a free loopback port, says "port <n>" on its standard
// output, serves until its parent closes its standard input or ends it.
inline int serveEngine(int argc, char **argv, std::function<std::optional<test::ScriptedReply>(const QString &)> replyNamed)
{
    QCoreApplication app(argc, argv);
    test::TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), [replyNamed](const test::RecordedRequest &request) {
        static const QRegularExpression named(QStringLiteral("reply=([A-Za-z0-9_]+)"));
        const QRegularExpressionMatch match = named.match(request.jsonObject().value(QStringLiteral("prompt")).toString());
        if (match.hasMatch()) {
            if (std::optional<test::ScriptedReply> reply = replyNamed(match.captured(1)))
                return *reply;
        }
        return test::TestEngine::tokenStream(test::TestEngine::defaultTokens());
    });
    std::printf("port %u\n", unsigned(engine.port()));
    std::fflush(stdout);
    // Standard input closes with the parent.
    QSocketNotifier closed(0, QSocketNotifier::Read);
    QObject::connect(&closed, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (::read(0, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return app.exec();
}

// The engine child, started by the bench and ended with it.
class EngineChild
{
public:
    EngineChild()
    {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments({QStringLiteral("--serve-engine")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            throw std::runtime_error("the engine child did not start");
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                throw std::runtime_error("the engine child never said its port");
        }
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("port "))
            throw std::runtime_error("the engine child said " + line.toStdString());
        m_port = quint16(line.mid(5).toUInt());
    }
    ~EngineChild()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    EngineChild(const EngineChild &) = delete;
    EngineChild &operator=(const EngineChild &) = delete;

    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace orvanta::bench
