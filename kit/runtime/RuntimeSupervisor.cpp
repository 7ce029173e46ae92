#include "runtime/RuntimeSupervisor.h"

#include "log/LogRotation.h"
#include "log/OrvantaLog.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "runtime/EngineProcesses.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>

#include <csignal>
#include <cmath>
#include <thread>

namespace orvanta {

namespace {

// The engine this process spawned most recently. Its start time goes with the pid so that a
// restart never signals a process that merely inherited the number.
struct ActiveProcess
{
    qint64 pid = 0;
    std::optional<quint64> startTime;
    // The executable started and the address it was told to serve on.
    QString binary;
    QString address;
    // A health check of that address passed while it ran.
    bool answered = false;
};

QMutex &processLock()
{
    static QMutex lock;
    return lock;
}

// Held while a start decides between waiting for the engine it finds running and spawning one,
// and while that spawn happens, so that two starts never both spawn; never held while waiting.
QMutex &spawnLock()
{
    static QMutex lock;
    return lock;
}

std::optional<ActiveProcess> &activeProcess()
{
    static std::optional<ActiveProcess> process;
    return process;
}

// "127.0.0.1:8787" or "[::1]:8787".
struct HostAndPort
{
    QString host;
    quint16 port = 0;
};

HostAndPort splitAddress(const QString &address)
{
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return {address, 80};
    QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = address.mid(colon + 1).toUInt(&ok);
    return {host, quint16(ok && port <= 65535 ? port : 0)};
}

QString portOf(const QString &address)
{
    return address.mid(address.lastIndexOf(QLatin1Char(':')) + 1);
}

// The file name's extension as the original file manager sees it: the text after the last dot,
// where a name's leading dot (a hidden file) starts no extension.
QString pathExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}

// The engine spawned here (told to serve on `address`, when given), while its pid still names
// the process started and it has not ended.
std::optional<ActiveProcess> livingEngine(const EngineProcesses &processes, const std::optional<QString> &address = {})
{
    std::optional<ActiveProcess> spawned;
    {
        const QMutexLocker locker(&processLock());
        spawned = activeProcess();
    }
    if (!spawned || (address && spawned->address != *address) || !spawned->startTime || !processes.ownedByUser(spawned->pid)
        || !processes.runs(spawned->pid, *spawned->startTime))
        return std::nullopt;
    return spawned;
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

RuntimeSupervisor::RuntimeSupervisor()
    : RuntimeSupervisor(defaultPreferredAppURL())
{
}

RuntimeSupervisor::RuntimeSupervisor(QString preferredAppURL)
    : RuntimeSupervisor(std::move(preferredAppURL), Settings())
{
}

RuntimeSupervisor::RuntimeSupervisor(QString preferredAppURL, Settings settings)
    : m_preferredAppURL(std::move(preferredAppURL)), m_settings(std::move(settings))
{
}

QString RuntimeSupervisor::defaultPreferredAppURL()
{
    return Paths::home() + QStringLiteral("/.local/opt/pelmora-core");
}

QString RuntimeSupervisor::defaultBundledEngineFolder()
{
    // Without an application object there is no app folder, and no bundled engine to find.
    if (!QCoreApplication::instance())
        return {};
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/orvanta"));
}

QString RuntimeSupervisor::defaultUserEngineFolder()
{
    return Paths::pelmoraHome() + QStringLiteral("/bin");
}

QString RuntimeSupervisor::healthURL() const
{
    return QStringLiteral("http://") + m_settings.engineAddress + QStringLiteral("/health");
}

QStringList RuntimeSupervisor::searchFolders() const
{
    if (m_settings.engineFolders)
        return *m_settings.engineFolders;
    QStringList folders;
    // A folder that is not configured is not searched (an empty preferredAppURL must not turn
    // into "/bin").
    if (!m_settings.bundledEngineFolder.isEmpty())
        folders.append(m_settings.bundledEngineFolder);
    if (!m_preferredAppURL.isEmpty())
        folders.append(m_preferredAppURL + QStringLiteral("/bin"));
    if (!m_settings.userEngineFolder.isEmpty())
        folders.append(m_settings.userEngineFolder);
    if (!m_settings.systemEngineFolder.isEmpty())
        folders.append(m_settings.systemEngineFolder);
    return folders;
}

std::optional<QString> RuntimeSupervisor::locateBinary() const
{
    for (const QString &folder : searchFolders()) {
        for (const QString &name : m_settings.engineNames) {
            const QFileInfo candidate(folder + QLatin1Char('/') + name);
            // A folder of that name would only fail to start.
            if (candidate.isFile() && candidate.isExecutable())
                return candidate.absoluteFilePath();
        }
    }
    return std::nullopt;
}

QStringList RuntimeSupervisor::modelFiles() const
{
    QStringList models;
    const QDir folder(Paths::modelsDir());
    const QStringList entries = folder.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : entries) {
        if (pathExtension(name).toLower() == QLatin1String("gguf"))
            models.append(folder.filePath(name));
    }
    return models;
}

bool RuntimeSupervisor::isHealthy() const
{
    const bool healthy = answersHealth();
    if (healthy)
        healthAnswered();
    return healthy;
}

void RuntimeSupervisor::healthAnswered() const
{
    const QMutexLocker locker(&processLock());
    if (activeProcess() && activeProcess()->address == m_settings.engineAddress)
        activeProcess()->answered = true;
}

bool RuntimeSupervisor::answersHealth() const
{
    // A plain socket with its own deadline: no event loop, no network manager, so it answers
    // the same on any worker thread.
    const QDeadlineTimer deadline(m_settings.healthTimeout);
    const HostAndPort target = splitAddress(m_settings.engineAddress);
    if (target.port == 0)
        return false;

    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(target.host, target.port);
    if (!socket.waitForConnected(remainingMs(deadline)))
        return false;
    socket.write("GET /health HTTP/1.1\r\nHost: " + m_settings.engineAddress.toLatin1()
                 + "\r\nAccept: */*\r\nConnection: close\r\n\r\n");

    // Only the status line matters; the body and the headers are never read.
    QByteArray head;
    while (!head.contains('\n')) {
        if (head.size() > 1024)
            return false;
        if (socket.bytesAvailable() == 0) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
                return false;
        }
        head += socket.read(1024 - head.size() + 1);
    }
    socket.abort();

    static const QRegularExpression statusLine(QStringLiteral("^HTTP/\\d(?:\\.\\d)? (\\d{3})(?: |\\r?$)"));
    const QRegularExpressionMatch match = statusLine.match(QString::fromLatin1(head.left(head.indexOf('\n'))));
    if (!match.hasMatch())
        return false;
    const int status = match.captured(1).toInt();
    return status >= 200 && status <= 299;
}

EngineProbe RuntimeSupervisor::probe() const
{
    const std::optional<QString> binary = locateBinary();
    const QStringList models = modelFiles();
    const bool healthy = isHealthy();

    QList<EngineStep> steps;
    const QString notFound = m_settings.engineFolders
        ? QStringLiteral("Motor de IA no encontrado en ") + m_settings.engineFolders->join(QStringLiteral(" o "))
        : QStringLiteral("Motor de IA no encontrado en libexec/ o ~/.pelmora/bin");
    steps.append(EngineStep(QStringLiteral("binary"), QStringLiteral("Motor de IA"), binary.has_value(),
                            binary ? *binary : notFound));
    steps.append(EngineStep(QStringLiteral("models"), QStringLiteral("Local model"), !models.isEmpty(),
                            models.isEmpty() ? QStringLiteral("No GGUF in ~/.pelmora/models")
                                             : QFileInfo(models.first()).fileName()));
    steps.append(EngineStep(QStringLiteral("health"), QStringLiteral("Engine health"), healthy,
                            healthy ? healthURL()
                                    : QStringLiteral("Daemon not answering on :") + portOf(m_settings.engineAddress)));
    return EngineProbe(binary, steps);
}

bool RuntimeSupervisor::waitHealthy(double seconds) const
{
    return waitHealthy(seconds, {}) == Wait::healthy;
}

RuntimeSupervisor::Wait RuntimeSupervisor::waitHealthy(double seconds, const std::function<bool()> &stillRuns) const
{
    const double doubled = std::floor(seconds * 2);
    const int polls = doubled >= 1 ? int(qMin(doubled, 1e6)) : 1;
    for (int poll = 0; poll < polls; ++poll) {
        std::this_thread::sleep_for(m_settings.pollSleep);
        if (isHealthy())
            return Wait::healthy;
        if (stillRuns && !stillRuns())
            return Wait::ended;
    }
    if (isHealthy())
        return Wait::healthy;
    return stillRuns && !stillRuns() ? Wait::ended : Wait::silent;
}

bool RuntimeSupervisor::kickstartLaunchAgent() const
{
    if (!m_settings.useSystemdUnit)
        return false;
    const QString systemctl = QStandardPaths::findExecutable(m_settings.systemctlName);
    if (systemctl.isEmpty())
        return false;
    QProcess tool;
    tool.setProgram(systemctl);
    tool.setArguments({QStringLiteral("--user"), QStringLiteral("restart"), QString::fromLatin1(launchAgentUnit)});
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start();
    if (!tool.waitForStarted(-1))
        return false;
    tool.waitForFinished(-1);
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool RuntimeSupervisor::ensureRunning() const
{
    if (isHealthy()) {
        OrvantaLog::crumb(QStringLiteral("engine.already_healthy"));
        return true;
    }
    OrvantaLog::crumb(QStringLiteral("engine.ensure"));

    if (kickstartLaunchAgent() && waitHealthy(m_settings.kickstartWaitSeconds)) {
        OrvantaLog::crumb(QStringLiteral("engine.launchd.ok"));
        return true;
    }

    const EngineProcesses processes(m_settings.engineNames);
    for (;;) {
        std::optional<ActiveProcess> running;
        std::optional<QString> binary;
        {
            const QMutexLocker spawning(&spawnLock());
            running = livingEngine(processes, m_settings.engineAddress);
            if (!running) {
                binary = locateBinary();
                if (!binary) {
                    // Where it looked, so that the log alone tells where to put the engine.
                    OrvantaLog::error(QStringLiteral("engine.binary.missing folders=")
                                      + searchFolders().join(QLatin1Char(':')));
                    return false;
                }
                OrvantaLog::crumb(QStringLiteral("engine.spawn"), {{QStringLiteral("bin"), *binary}});
                // A failed launch is already logged; an engine started some other way may
                // still answer.
                spawn(*binary);
            }
        }
        if (binary) {
            const bool healthy = waitHealthy(m_settings.spawnWaitSeconds);
            OrvantaLog::crumb(healthy ? QStringLiteral("engine.spawn.ok") : QStringLiteral("engine.spawn.timeout"),
                              {{QStringLiteral("bin"), *binary}});
            return healthy;
        }

        // The engine started here before is still running: it is given the same wait a new
        // one would get instead of a second engine beside it (which could not have the port).
        // A slow one (a large model on a slow disk) comes up over several starts this way.
        const QString pid = QString::number(running->pid);
        OrvantaLog::crumb(QStringLiteral("engine.spawn.wait"), {{QStringLiteral("bin"), running->binary}, {QStringLiteral("pid"), pid}});
        const quint64 started = *running->startTime;
        const qint64 runningPid = running->pid;
        const Wait outcome = waitHealthy(m_settings.spawnWaitSeconds,
                                         [&] { return processes.runs(runningPid, started); });
        if (outcome != Wait::ended) {
            OrvantaLog::crumb(outcome == Wait::healthy ? QStringLiteral("engine.spawn.ok") : QStringLiteral("engine.spawn.timeout"),
                              {{QStringLiteral("bin"), running->binary}});
            return outcome == Wait::healthy;
        }
        // It ended without answering: one takes its place (or the one another start has just
        // spawned is waited for).
        OrvantaLog::crumb(QStringLiteral("engine.spawn.ended"), {{QStringLiteral("pid"), pid}});
    }
}

void RuntimeSupervisor::stopUnansweredEngine() const
{
    // A start that is spawning an engine right now finishes first, so that engine is seen too.
    const QMutexLocker spawning(&spawnLock());
    const EngineProcesses processes(m_settings.engineNames);
    const std::optional<ActiveProcess> spawned = livingEngine(processes);
    if (!spawned || spawned->answered)
        return;
    const quint64 started = *spawned->startTime;
    const auto stillRuns = [&] { return processes.runs(spawned->pid, started); };
    OrvantaLog::crumb(QStringLiteral("engine.stop_unanswered"), {{QStringLiteral("pid"), QString::number(spawned->pid)}});
    // Asked first, so that it can let go of what it holds; killed when it does not go.
    const auto endsWithin = [&](std::chrono::milliseconds limit) {
        const QDeadlineTimer deadline(limit);
        while (stillRuns()) {
            if (deadline.hasExpired())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    ::kill(pid_t(spawned->pid), SIGTERM);
    if (!endsWithin(m_settings.stopGrace) && stillRuns()) {
        ::kill(pid_t(spawned->pid), SIGKILL);
        endsWithin(m_settings.stopGrace);
    }
}

bool RuntimeSupervisor::spawnDetached(const QString &binary) const
{
    return spawn(binary).has_value();
}

std::optional<qint64> RuntimeSupervisor::spawn(const QString &binary) const
{
    const QString workingFolder = Paths::pelmoraHome();
    QDir().mkpath(workingFolder);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString inheritedPath = environment.value(QStringLiteral("PATH"));
    environment.insert(QStringLiteral("HOME"), Paths::home());
    environment.insert(QStringLiteral("PELMORA_HOME"), workingFolder);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:")
                                                   + workingFolder + QStringLiteral("/bin:") + inheritedPath);

    QProcess process;
    process.setProgram(binary);
    process.setArguments({QStringLiteral("-http"), m_settings.engineAddress});
    process.setWorkingDirectory(workingFolder);
    process.setProcessEnvironment(environment);
    // The engine outlives the app: it must not hold on to the app's terminal.
    process.setStandardInputFile(QProcess::nullDevice());

    // Both streams accumulate in kavrin.log across launches; when it cannot be opened (or is no
    // file at all) the engine still starts, with its output dropped. Created for the user alone:
    // the engine writes what it was asked.
    PrivateFile::makeFolder(Paths::logDir());
    const QString logFile = Paths::engineLogFile();
    // The engine holds its output file open for its whole run, so the file is bounded here,
    // before each start: the new engine writes into a fresh file.
    LogRotation::rotateIfFull(logFile, m_settings.engineLogLimit);
    const QString output = PrivateFile::prepareForAppend(logFile) ? logFile : QProcess::nullDevice();
    process.setStandardOutputFile(output, QIODevice::Append);
    process.setStandardErrorFile(output, QIODevice::Append);

    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        OrvantaLog::error(QStringLiteral("engine.spawn.error: ") + process.errorString());
        return std::nullopt;
    }
    {
        const QMutexLocker locker(&processLock());
        activeProcess() = ActiveProcess{pid, EngineProcesses({}).startTime(pid), binary, m_settings.engineAddress};
    }
    OrvantaLog::crumb(QStringLiteral("engine.spawn.started"), {{QStringLiteral("pid"), QString::number(pid)}});
    return pid;
}

std::optional<qint64> RuntimeSupervisor::activeProcessId()
{
    const QMutexLocker locker(&processLock());
    if (!activeProcess())
        return std::nullopt;
    return activeProcess()->pid;
}

void RuntimeSupervisor::killEngines() const
{
    const EngineProcesses processes(m_settings.engineNames);
    QList<qint64> targets = m_settings.signalEveryEngine ? processes.find() : QList<qint64>();
    std::optional<ActiveProcess> spawned;
    {
        const QMutexLocker locker(&processLock());
        spawned = activeProcess();
    }
    // The spawned engine is ours even under another name, but only while the pid still names
    // the process that was started.
    if (spawned && spawned->startTime && !targets.contains(spawned->pid) && processes.ownedByUser(spawned->pid)
        && processes.startTime(spawned->pid) == spawned->startTime)
        targets.append(spawned->pid);
    for (const qint64 pid : std::as_const(targets))
        ::kill(pid_t(pid), SIGKILL);
}

bool RuntimeSupervisor::restart() const
{
    OrvantaLog::crumb(QStringLiteral("engine.restart"));
    killEngines();
    std::this_thread::sleep_for(m_settings.killPause);
    return ensureRunning();
}

void RuntimeSupervisor::openKavrinApp() const
{
    ensureRunning();
}

} // namespace orvanta
