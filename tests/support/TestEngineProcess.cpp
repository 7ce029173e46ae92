#include "TestEngineProcess.h"

#include "TestHome.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <atomic>
#include <csignal>
#include <stdexcept>

#include <sys/prctl.h>

namespace orvanta::test {

QString TestEngineProcess::executable()
{
    return QStringLiteral(ORVANTA_TEST_ENGINE_PATH);
}

TestEngineProcess::TestEngineProcess(const Options &options)
{
    const std::chrono::milliseconds deadline = options.deadline;
    static std::atomic<int> started = 0;
    m_requestLog = TestHome::root() + QStringLiteral("/test-engine-%1-requests.jsonl").arg(++started);

    m_process.setProgram(executable());
    m_process.setArguments(QStringList{QStringLiteral("-http"), QStringLiteral("127.0.0.1:0"),
                                       QStringLiteral("--request-log"), m_requestLog}
                           + options.arguments);
    m_process.setProcessEnvironment(options.environment);
    if (!options.workingDirectory.isEmpty())
        m_process.setWorkingDirectory(options.workingDirectory);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Killed with the thread that started it, should the test die before its destructor runs.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start();
    if (!m_process.waitForStarted(int(deadline.count())))
        throw std::runtime_error("kavrin-test-engine did not start: " + m_process.errorString().toStdString());

    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QDeadlineTimer timer(deadline);
    QByteArray output;
    while (m_port == 0) {
        if (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine();
            output += line;
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(line));
            if (match.hasMatch())
                m_port = quint16(match.captured(1).toUInt());
            continue;
        }
        if (m_process.state() == QProcess::NotRunning || timer.hasExpired()) {
            m_process.kill();
            m_process.waitForFinished();
            output += m_process.readAll();
            throw std::runtime_error("kavrin-test-engine did not report its port; output: " + output.toStdString());
        }
        m_process.waitForReadyRead(int(qMax<qint64>(1, timer.remainingTime())));
    }
}

TestEngineProcess::TestEngineProcess()
    : TestEngineProcess(Options())
{
}

TestEngineProcess::TestEngineProcess(const QStringList &arguments)
    : TestEngineProcess([&arguments] {
        Options options;
        options.arguments = arguments;
        return options;
    }())
{
}

TestEngineProcess::~TestEngineProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QUrl TestEngineProcess::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

qint64 TestEngineProcess::pid() const
{
    return m_process.processId();
}

QList<QJsonObject> TestEngineProcess::loggedRequests() const
{
    QList<QJsonObject> lines;
    QFile file(m_requestLog);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

int TestEngineProcess::terminate(std::chrono::milliseconds deadline)
{
    if (m_process.state() != QProcess::NotRunning)
        m_process.terminate();
    return waitForExit(deadline);
}

int TestEngineProcess::waitForExit(std::chrono::milliseconds deadline)
{
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(int(deadline.count())))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace orvanta::test
