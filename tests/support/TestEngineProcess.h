#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <chrono>

namespace orvanta::test {

// kavrin-test-engine started by the test as a child process, on a free port, with a request
// log in the test's home:
//
//   TestEngineProcess engine(QStringList{"--health-status", "503"});
//   … requests to engine.baseUrl() …
//   EXPECT_EQ(engine.loggedRequests().first()["path"], "/health");
//   EXPECT_EQ(engine.terminate(), 0);
//
// Code that starts the engine itself (the supervisor) uses executable() and the environment
// variables the program reads instead (see TestEngineMain.cpp).
//
// The engine ends with the test: the destructor kills it, and should the test die first, the
// kernel does (a parent-death signal), as does the engine itself (it watches the test's pid).
class TestEngineProcess
{
public:
    // The built kavrin-test-engine.
    static QString executable();

    struct Options
    {
        QStringList arguments;     // after "-http 127.0.0.1:0 --request-log <file>"
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QString workingDirectory;  // empty: the test's own
        std::chrono::milliseconds deadline = std::chrono::seconds(10);
    };

    // Starts it and waits until it reports the port it listens on. Throws std::runtime_error
    // when it does not.
    explicit TestEngineProcess(const Options &options);
    explicit TestEngineProcess(const QStringList &arguments);
    TestEngineProcess();
    // Kills the process if it still runs.
    ~TestEngineProcess();
    TestEngineProcess(const TestEngineProcess &) = delete;
    TestEngineProcess &operator=(const TestEngineProcess &) = delete;

    quint16 port() const { return m_port; }
    QUrl baseUrl() const;
    qint64 pid() const;
    QString requestLogPath() const { return m_requestLog; }
    // The request log's lines, each {"method", "path", "query", "headers", "body"}.
    QList<QJsonObject> loggedRequests() const;

    // Sends SIGTERM and waits for the exit: its status, or -1 when it crashed or is still
    // running after `deadline`.
    int terminate(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Waits for the process to exit on its own: its status, or -1 as above.
    int waitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(10));

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QString m_requestLog;
    quint16 m_port = 0;
};

} // namespace orvanta::test
