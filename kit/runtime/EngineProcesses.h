#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvanta {

// The engine processes of one user, read from /proc. A process counts as an engine when the
// file name of its executable (the /proc link, or its argv[0] when the link cannot be read) is
// one of the engine names and its arguments carry the engine's "-http" flag. Unlike a pattern
// over whole command lines, this never takes an editor, a shell or a log viewer whose
// arguments merely mention the engine.
class EngineProcesses
{
public:
    // `procRoot` and `uid` are the real ones unless a test points them at a fixture.
    explicit EngineProcesses(QStringList engineNames, QString procRoot = QStringLiteral("/proc"));
    EngineProcesses(QStringList engineNames, QString procRoot, uint uid);

    // Every engine process of the user except this process itself, in /proc's order.
    QList<qint64> find() const;

    // When the process started, in clock ticks since boot: with the pid it names one process,
    // so a pid the system has handed to another program since is not mistaken for ours.
    std::optional<quint64> startTime(qint64 pid) const;

    // Whether the process exists and its real user is the user.
    bool ownedByUser(qint64 pid) const;

    // Whether the process that started at `startTime` still runs under `pid`: false once it
    // has ended (a zombie nobody has reaped yet included) or the number names another process.
    bool runs(qint64 pid, quint64 startTime) const;

    // Whether an argument list (argv without argv[0]) holds the "-http" flag, in any of the
    // spellings a command-line parser of the engine's kind accepts.
    static bool holdsHttpFlag(const QStringList &arguments);

private:
    QString entry(qint64 pid, const char *name) const;
    std::optional<uint> realUid(qint64 pid) const;
    QString executableName(qint64 pid, const QStringList &argv) const;

    QStringList m_engineNames;
    QString m_procRoot;
    uint m_uid;
};

} // namespace orvanta
