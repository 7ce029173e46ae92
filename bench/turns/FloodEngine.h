#pragma once

// The flood engine (turns_flood_engine, FloodEngineMain.cpp) as a child process of a benchmark,
// and the process's own resident memory, for the benchmarks that measure what a flood costs.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace orvanta::bench {

using namespace std::chrono_literals;

// The flood engine as a child process, on a free port.
class FloodEngine
{
public:
    FloodEngine(const char *mode, qint64 bytes)
    {
        m_process.setProgram(QStringLiteral(ORVANTA_FLOOD_ENGINE_PATH));
        m_process.setArguments({QString::fromLatin1(mode), QString::number(bytes)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        const QByteArray line = nextLine(10s);
        const QRegularExpressionMatch match = listening.match(QString::fromLatin1(line));
        if (!match.hasMatch())
            qFatal("the flood engine did not start: %s", line.constData());
        m_port = quint16(match.captured(1).toUInt());
    }

    ~FloodEngine()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    quint16 port() const { return m_port; }

    // The bytes of its last stream written, once that stream is over.
    qint64 streamSent()
    {
        const QByteArray line = nextLine(60s);
        if (!line.startsWith("stream "))
            qFatal("the flood engine said %s", line.constData());
        return line.split(' ').at(1).toLongLong();
    }

private:
    QByteArray nextLine(std::chrono::milliseconds deadline)
    {
        QDeadlineTimer timer(deadline);
        while (!m_process.canReadLine()) {
            if (timer.hasExpired() || m_process.state() == QProcess::NotRunning)
                qFatal("no word from the flood engine");
            m_process.waitForReadyRead(int(std::max<qint64>(1, timer.remainingTime())));
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    quint16 m_port = 0;
};

// Resident memory now ("VmRSS:") or at its peak ("VmHWM:"), in bytes, from /proc/self/status.
inline qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The peak starts again from the resident memory of now (proc(5), clear_refs "5").
inline void resetPeak()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        qFatal("cannot reset the peak resident memory");
}


// The memory of a run of turns, against what was resident before the first: the highest peak
// of any turn and what is resident after the last.
class TurnMemory
{
public:
    // As a turn starts: the peak starts again from now.
    void turnStarts()
    {
        if (m_idle < 0)
            m_idle = statusBytes("VmRSS:");
        resetPeak();
    }
    void turnEnded() { m_peak = std::max(m_peak, statusBytes("VmHWM:")); }
    void settled() { m_after = statusBytes("VmRSS:"); }

    // "idle_MB", "peak_MB", "peak_over_idle_MB", "after_MB", "after_over_idle_MB"; with a
    // reply's size also "reply_MB" and "peak_over_idle_per_reply" (the peak over idle as a
    // multiple of the reply).
    void report(benchmark::State &state, qint64 replyBytes = 0) const
    {
        state.counters["idle_MB"] = mb(m_idle);
        state.counters["peak_MB"] = mb(m_peak);
        state.counters["peak_over_idle_MB"] = mb(m_peak - m_idle);
        state.counters["after_MB"] = mb(m_after);
        state.counters["after_over_idle_MB"] = mb(m_after - m_idle);
        if (replyBytes > 0) {
            state.counters["reply_MB"] = mb(replyBytes);
            state.counters["peak_over_idle_per_reply"] = double(m_peak - m_idle) / double(replyBytes);
        }
    }

    static double mb(qint64 bytes) { return double(bytes) / (1 << 20); }

private:
    qint64 m_idle = -1;
    qint64 m_peak = 0;
    qint64 m_after = 0;
};

} // namespace orvanta::bench
