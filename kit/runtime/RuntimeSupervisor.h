#pragma once

#include "log/LogRotation.h"
#include "runtime/EngineProbe.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace orvanta {

// Finds, starts, restarts and checks the Kavrin engine, a program of its own that serves HTTP
// on the loopback address. When the engine does not answer, it is started first as the user's
// systemd unit and then, failing that, as a detached process that outlives the app once it has
// answered (one that never did is stopped when the app quits: stopUnansweredEngine()).
//
// Every operation blocks its thread — on a health reply, on sleeps between health polls, on
// systemctl — and none throws: failures come back as false, an absent value or failed probe
// steps. NEVER call any of them on the GUI thread (healthAnswered() and, at quit,
// stopUnansweredEngine() aside), probe() included (it waits up to the health
// timeout): run them on the process-wide long-wait pool (LongWait::run) with a copy of the
// supervisor and await the result, never on a bare QtConcurrent::run, whose global pool
// makes quitting wait for a 25 s engine start. The health check works on any thread and needs
// no event loop.
//
// A plain value: copies share nothing but the record of the most recently spawned engine
// (its pid, start time, and whether it ever answered), which is process-wide.
class RuntimeSupervisor
{
public:
    // What the supervisor looks at and how long it waits. Every default is the real value;
    // tests use their own address, names, folders and intervals.
    struct Settings
    {
        // Where the engine serves; the health check asks "http://<address>/health", and a
        // spawned engine is told to serve here.
        QString engineAddress = QStringLiteral("127.0.0.1:8787");
        // Executable names, in the order tried in each folder.
        QStringList engineNames = {QStringLiteral("kavrin-orvanta"), QStringLiteral("kavrin")};
        // The first, third and fourth of the four folders searched (the second is
        // preferredAppURL's "bin"): the engine shipped with this app, the user's engine folder
        // and the system's.
        QString bundledEngineFolder = RuntimeSupervisor::defaultBundledEngineFolder();
        QString userEngineFolder = RuntimeSupervisor::defaultUserEngineFolder();
        QString systemEngineFolder = QStringLiteral("/usr/local/bin");
        // The longest wait for one health reply.
        std::chrono::milliseconds healthTimeout{1500};
        // The sleep before each health poll.
        std::chrono::milliseconds pollSleep{500};
        // The health waits, in seconds, after the unit restart and after the spawn (or for the
        // engine spawned before, while it still runs); each second is two polls.
        double kickstartWaitSeconds = 3;
        double spawnWaitSeconds = 25;
        // The pause between killing the engine and starting it again.
        std::chrono::milliseconds killPause{600};
        // How long an engine asked to stop (SIGTERM) is given before it is killed, and how
        // long its end is then waited for.
        std::chrono::milliseconds stopGrace{2000};
        // systemctl, looked up on PATH each time the unit is restarted.
        QString systemctlName = QStringLiteral("systemctl");
        // Whether the engine's systemd unit is ever restarted. Off while the app is pointed at
        // an engine of its own (EngineOverrides): the user's real unit is not touched then.
        bool useSystemdUnit = true;
        // Whether a restart signals every engine process of the user, or only the engine this
        // process spawned (off with EngineOverrides, for the same reason).
        bool signalEveryEngine = true;
        // When set, the folders searched for the engine, in this order, instead of the four
        // above; the probe's text then names them.
        std::optional<QStringList> engineFolders;
        // kavrin.log is rotated to kavrin.log.1 at an engine start once it holds this much.
        qint64 engineLogLimit = LogRotation::defaultLimit;
    };

    // The engine's systemd user unit.
    static constexpr const char *launchAgentUnit = "com.pelmora.kavrin.service";

    RuntimeSupervisor();
    explicit RuntimeSupervisor(QString preferredAppURL);
    RuntimeSupervisor(QString preferredAppURL, Settings settings);

    // An engine installed apart from this app ("~/.local/opt/pelmora-core"); its "bin" folder
    // is the second place searched.
    const QString &preferredAppURL() const { return m_preferredAppURL; }
    void setPreferredAppURL(QString url) { m_preferredAppURL = std::move(url); }
    const Settings &settings() const { return m_settings; }

    static QString defaultPreferredAppURL();        // ~/.local/opt/pelmora-core
    static QString defaultBundledEngineFolder();    // <app dir>/../libexec/orvanta
    static QString defaultUserEngineFolder();       // ~/.pelmora/bin

    // "http://<address>/health".
    QString healthURL() const;
    // The four folders in the order searched, or engineFolders when set.
    QStringList searchFolders() const;

    // The first executable regular file found: each folder in order, each engine name in order
    // within it. A file without execute permission is passed over.
    std::optional<QString> locateBinary() const;
    bool isInstalled() const { return locateBinary().has_value(); }

    // The entries of ~/.pelmora/models whose extension, lower-cased, is "gguf", in the order
    // the folder lists them; empty when the folder is missing or unreadable.
    QStringList modelFiles() const;

    // One GET of the health address; true when a 2xx status line arrives within the health
    // timeout. Works on any thread without an event loop; never on the GUI thread. A pass counts
    // as healthAnswered().
    bool isHealthy() const;

    // Records that the engine at this supervisor's address answered its health: the engine this
    // process spawned there, if any, is then one that answered (see stopUnansweredEngine()).
    // Cheap, any thread, the GUI thread included: for a health answer that came another way.
    void healthAnswered() const;

    // The three steps "binary", "models" and "health", in that order. Blocks for up to the
    // health timeout: never on the GUI thread.
    EngineProbe probe() const;

    // max(1, whole part of 2 × seconds) polls, each a sleep and one health check; true at the
    // first healthy answer, else one last check decides. Counted in polls, not against a clock.
    bool waitHealthy(double seconds) const;

    // Makes the engine answer if it can: already answering; else the systemd unit restarted and
    // waited for; else the located executable spawned and waited for. True when it answers at
    // the end. Takes up to about two minutes when the engine stays silent. One engine of this
    // process at a time: while the one it spawned last still runs (same pid, same start time),
    // that one is waited for (the same polls as after a spawn) instead of spawning another, and
    // an engine is spawned only once it has ended, within the same call when it ends during the
    // wait. Concurrent calls never both spawn.
    bool ensureRunning() const;

    // Kills every engine process of the user (see EngineProcesses) and the one this app
    // spawned last (only the latter when signalEveryEngine is off), pauses, then returns
    // ensureRunning().
    bool restart() const;

    // ensureRunning(), result dropped.
    void openKavrinApp() const;

    // Starts the executable with "-http <address>", detached so that it outlives the app, in
    // ~/.pelmora, with HOME, PELMORA_HOME and PATH set and its output appended to kavrin.log
    // (rotated first when it has reached engineLogLimit).
    // Records its pid as the active process. False (and an error line) when it cannot start.
    bool spawnDetached(const QString &binary) const;

    // The pid of the engine this process spawned most recently, if any.
    static std::optional<qint64> activeProcessId();

    // For quitting: stops the engine this process spawned last when it still runs (same pid,
    // same start time) and never answered health at the address it serves on — SIGTERM, then
    // SIGKILL after stopGrace — and waits for its end. An engine that answered keeps running;
    // no other process is touched. Blocks for up to twice stopGrace (only an engine that ignores
    // SIGTERM takes that long), so the GUI thread may call it only on its way out.
    void stopUnansweredEngine() const;

private:
    // How a wait for health ended.
    enum class Wait { healthy, silent, ended };

    // The polls of waitHealthy(seconds), cut short (ended) once `stillRuns`, when given, says
    // the engine waited for has ended.
    Wait waitHealthy(double seconds, const std::function<bool()> &stillRuns) const;
    // The health check itself, without recording the answer.
    bool answersHealth() const;
    bool kickstartLaunchAgent() const;
    // spawnDetached(), with the pid of the process started.
    std::optional<qint64> spawn(const QString &binary) const;
    void killEngines() const;

    QString m_preferredAppURL;
    Settings m_settings;
};

} // namespace orvanta
