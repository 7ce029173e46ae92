#pragma once

// What the start-up and idle benchmarks need to watch a GUI program from outside: a private home
// per launch, the launch itself (offscreen, software renderer, the frame log on), its first
// frame, its memory and its threads' wake-ups and CPU time from /proc.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace orvanta::bench {

// A home of one launch's own: HOME, the XDG folders and a 0700 runtime folder (so that no
// launch hands its window over to another), all under one temporary folder.
class LaunchHome
{
public:
    LaunchHome()
    {
        if (!m_folder.isValid())
            throw std::runtime_error("no temporary folder");
        for (const QString &sub : {QStringLiteral("home"), QStringLiteral("data"), QStringLiteral("config"),
                                   QStringLiteral("cache"), QStringLiteral("state"), QStringLiteral("engines")})
            QDir().mkpath(path(sub));
        QDir().mkpath(path(QStringLiteral("runtime")));
        QFile::setPermissions(path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString root() const { return m_folder.path(); }
    QString path(const QString &sub) const { return root() + QLatin1Char('/') + sub; }
    QString home() const { return path(QStringLiteral("home")); }
    QString dataHome() const { return path(QStringLiteral("data")); }
    QString configHome() const { return path(QStringLiteral("config")); }
    QString appSupportDir() const { return dataHome() + QStringLiteral("/Pelmora/Orvanta"); }
    QString defaultsFile() const { return configHome() + QStringLiteral("/Pelmora/Orvanta/defaults.json"); }
    QString logFile() const { return path(QStringLiteral("state")) + QStringLiteral("/Pelmora/orvanta.log"); }
    QString modelsDir() const { return home() + QStringLiteral("/.pelmora/models"); }
    // An empty folder: the only place the app may look for an engine to start.
    QString engineFolder() const { return path(QStringLiteral("engines")); }

    // The environment of a launch in this home: offscreen, software renderer, a log line per
    // rendered frame, reporting off, and the engine at `engineAddress` (never the real one).
    QProcessEnvironment environment(const QString &engineAddress) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop=true"));
        env.insert(QStringLiteral("ORVANTA_ENGINE_ADDRESS"), engineAddress);
        env.insert(QStringLiteral("ORVANTA_ENGINE_DIRS"), engineFolder());
        for (const QString &name : {QStringLiteral("SENTRY_DSN"), QStringLiteral("POSTHOG_API_KEY"), QStringLiteral("POSTHOG_HOST")})
            env.insert(name, QString());
        return env;
    }

private:
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/orvanta-bench-XXXXXX")};
};

// A loopback port where every connection is refused: bound, never listening, held until exit.
inline quint16 deadPort()
{
    static const quint16 port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("no port to hold on 127.0.0.1");
        return ntohs(address.sin_port);
    }();
    return port;
}

// Wake-ups (voluntary context switches) per thread and the CPU time of a process, at one moment.
struct ThreadSample
{
    QString name;
    qint64 wakeUps = 0;
};

struct ProcessSample
{
    QHash<qint64, ThreadSample> threads;   // by thread id; the GUI thread's id is the pid
    qint64 cpuTicks = 0;                   // user + system, all threads
    std::chrono::steady_clock::time_point at;
};

inline QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline qint64 statusField(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

inline ProcessSample sampleProcess(qint64 pid)
{
    ProcessSample sample;
    sample.at = std::chrono::steady_clock::now();
    const QString base = QStringLiteral("/proc/%1").arg(pid);
    const QByteArray stat = readProcFile(base + QStringLiteral("/stat"));
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12)
        sample.cpuTicks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    const QStringList tasks = QDir(base + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        const QString folder = base + QStringLiteral("/task/") + task;
        ThreadSample thread;
        thread.name = QString::fromUtf8(readProcFile(folder + QStringLiteral("/comm"))).trimmed();
        thread.wakeUps = statusField(readProcFile(folder + QStringLiteral("/status")), "voluntary_ctxt_switches");
        if (thread.wakeUps >= 0)
            sample.threads.insert(task.toLongLong(), thread);
    }
    return sample;
}

// What one thread of a process has cost so far: its CPU time as the scheduler counts it (in
// nanoseconds, not rounded to clock ticks) and its page faults. -1 where /proc does not say.
struct ThreadCost
{
    qint64 cpuNs = -1;
    qint64 minorFaults = -1;
    qint64 majorFaults = -1;
};

inline ThreadCost threadCost(qint64 pid, qint64 tid)
{
    ThreadCost cost;
    const QString folder = QStringLiteral("/proc/%1/task/%2/").arg(pid).arg(tid);
    const QByteArray schedstat = readProcFile(folder + QStringLiteral("schedstat"));
    if (!schedstat.isEmpty())
        cost.cpuNs = schedstat.split(' ').first().toLongLong();
    const QByteArray stat = readProcFile(folder + QStringLiteral("stat"));
    // The fields after the command's closing parenthesis: minflt is the 8th, majflt the 10th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 9) {
        cost.minorFaults = fields.at(7).toLongLong();
        cost.majorFaults = fields.at(9).toLongLong();
    }
    return cost;
}

// The page faults of a whole process, every thread together (minor + major).
inline qint64 processFaults(qint64 pid)
{
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 9 ? fields.at(7).toLongLong() + fields.at(9).toLongLong() : -1;
}

// What happened between two samples of the same process.
struct IdleFigures
{
    double seconds = 0;
    double guiWakeUpsPerSecond = 0;
    double allWakeUpsPerSecond = 0;
    double cpuPercent = 0;   // of one core
    // The busiest threads, "name tid: n/s".
    QStringList busiest;
};

inline IdleFigures compare(qint64 pid, const ProcessSample &before, const ProcessSample &after)
{
    IdleFigures figures;
    figures.seconds = std::chrono::duration<double>(after.at - before.at).count();
    struct Busy { QString name; qint64 tid; double rate; };
    std::vector<Busy> busy;
    qint64 all = 0;
    for (auto it = after.threads.cbegin(); it != after.threads.cend(); ++it) {
        // A thread born during the window counts from zero.
        const qint64 delta = it->wakeUps - before.threads.value(it.key()).wakeUps;
        all += delta;
        if (it.key() == pid)
            figures.guiWakeUpsPerSecond = double(delta) / figures.seconds;
        busy.push_back({it->name, it.key(), double(delta) / figures.seconds});
    }
    figures.allWakeUpsPerSecond = double(all) / figures.seconds;
    figures.cpuPercent = 100.0 * double(after.cpuTicks - before.cpuTicks) / double(::sysconf(_SC_CLK_TCK)) / figures.seconds;
    std::sort(busy.begin(), busy.end(), [](const Busy &a, const Busy &b) { return a.rate > b.rate; });
    for (std::size_t i = 0; i < busy.size() && i < 4; ++i) {
        if (busy[i].rate < 0.05)
            break;
        figures.busiest.append(QStringLiteral("%1 %2: %3/s").arg(busy[i].name).arg(busy[i].tid).arg(busy[i].rate, 0, 'f', 1));
    }
    return figures;
}

// One launched program: started at construction, killed at destruction.
class LaunchedProgram
{
public:
    LaunchedProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // The frame log comes on standard error; waiting for output waits on this channel.
        m_process.setReadChannel(QProcess::StandardError);
        m_clock.start();
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(10000))
            throw std::runtime_error("cannot start " + program.toStdString());
    }
    ~LaunchedProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    LaunchedProgram(const LaunchedProgram &) = delete;
    LaunchedProgram &operator=(const LaunchedProgram &) = delete;

    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }

    // Milliseconds from the launch to the log line of its first rendered frame, or a negative
    // number when none came within `deadline`. The GUI thread's cost and the process's faults
    // are read the moment the line is seen (firstFrameGuiCost(), firstFrameFaults()): the GUI
    // thread has drawn the frame by then, and has gone on for as long as the line took to come.
    double waitForFirstFrame(std::chrono::milliseconds deadline = std::chrono::seconds(30))
    {
        while (!m_err.contains("Frame rendered")) {
            if (m_clock.elapsed() > deadline.count() || m_process.state() == QProcess::NotRunning)
                return -1;
            if (m_process.waitForReadyRead(50))
                m_err += m_process.readAllStandardError();
        }
        const double ms = double(m_clock.nsecsElapsed()) / 1e6;
        // The GUI thread's id is the process's.
        m_firstFrameGui = threadCost(pid(), pid());
        m_firstFrameFaults = processFaults(pid());
        return ms;
    }
    const ThreadCost &firstFrameGuiCost() const { return m_firstFrameGui; }
    qint64 firstFrameFaults() const { return m_firstFrameFaults; }

    // Keeps reading standard error so that the program never blocks on a full pipe.
    void drain()
    {
        while (m_process.waitForReadyRead(0))
            m_err += m_process.readAllStandardError();
        if (m_err.size() > (1 << 20)) {
            const qsizetype cut = m_err.lastIndexOf('\n') + 1;
            m_frames += m_err.left(cut).count("Frame rendered");
            m_err = m_err.mid(cut);
        }
    }
    const QByteArray &errorOutput() const { return m_err; }
    // Frames rendered since the launch, by the render loop's log lines (counted as they are
    // drained, so a trimmed log loses none).
    qint64 framesRendered() const { return m_frames + m_err.count("Frame rendered"); }

    // Peak and current resident memory, in MiB.
    double peakRssMiB() const { return double(statusField(readProcFile(statusPath()), "VmHWM")) / 1024.0; }
    double rssMiB() const { return double(statusField(readProcFile(statusPath()), "VmRSS")) / 1024.0; }

private:
    QString statusPath() const { return QStringLiteral("/proc/%1/status").arg(pid()); }

    QProcess m_process;
    QElapsedTimer m_clock;
    QByteArray m_err;
    qint64 m_frames = 0;
    ThreadCost m_firstFrameGui;
    qint64 m_firstFrameFaults = -1;
};

// Waits, while keeping `program`'s error output drained, until `done` holds or `deadline` passes.
template<typename Done>
bool waitWhileRunning(LaunchedProgram &program, std::chrono::milliseconds deadline, Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > deadline.count() || !program.running())
            return false;
        program.drain();
        QThread::msleep(50);
    }
    return true;
}

// Sleeps `duration` in short steps, draining `program`'s error output.
inline void idleFor(LaunchedProgram &program, std::chrono::milliseconds duration)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count()) {
        program.drain();
        QThread::msleep(200);
    }
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace orvanta::bench
