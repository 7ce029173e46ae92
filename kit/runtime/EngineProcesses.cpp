#include "runtime/EngineProcesses.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <climits>

namespace orvanta {

namespace {

// Enough for any status or stat file and for any command line worth looking at.
constexpr qint64 maxEntryBytes = 256 * 1024;

QByteArray readEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(maxEntryBytes);
}

QString fileName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

EngineProcesses::EngineProcesses(QStringList engineNames, QString procRoot)
    : EngineProcesses(std::move(engineNames), std::move(procRoot), uint(::getuid()))
{
}

EngineProcesses::EngineProcesses(QStringList engineNames, QString procRoot, uint uid)
    : m_engineNames(std::move(engineNames)), m_procRoot(std::move(procRoot)), m_uid(uid)
{
}

QString EngineProcesses::entry(qint64 pid, const char *name) const
{
    return m_procRoot + QLatin1Char('/') + QString::number(pid) + QLatin1Char('/') + QLatin1String(name);
}

std::optional<uint> EngineProcesses::realUid(qint64 pid) const
{
    const QByteArray status = readEntry(entry(pid, "status"));
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint uid = fields.value(0).toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

bool EngineProcesses::ownedByUser(qint64 pid) const
{
    return realUid(pid) == m_uid;
}

std::optional<quint64> EngineProcesses::startTime(qint64 pid) const
{
    // "pid (comm) state ppid …": the command name may hold blanks and parentheses, so the
    // fields are counted from the last ")". The start time is field 22, the 20th after it.
    const QByteArray stat = readEntry(entry(pid, "stat"));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const quint64 ticks = fields.at(19).toULongLong(&ok);
    return ok ? std::optional<quint64>(ticks) : std::nullopt;
}

bool EngineProcesses::runs(qint64 pid, quint64 startTime) const
{
    // The state is the first field after the command name; "Z" and "X" have ended.
    const QByteArray stat = readEntry(entry(pid, "stat"));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QByteArray state = stat.mid(close + 1).simplified().split(' ').value(0);
    if (state.isEmpty() || state == "Z" || state == "X" || state == "x")
        return false;
    return this->startTime(pid) == startTime;
}

QString EngineProcesses::executableName(qint64 pid, const QStringList &argv) const
{
    char target[PATH_MAX];
    const QByteArray link = QFile::encodeName(entry(pid, "exe"));
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length > 0) {
        QString path = QFile::decodeName(QByteArray(target, qsizetype(length)));
        // An engine whose file was replaced (an update) still runs the old one.
        static const QString deleted = QStringLiteral(" (deleted)");
        if (path.endsWith(deleted))
            path.chop(deleted.size());
        return fileName(path);
    }
    return argv.isEmpty() ? QString() : fileName(argv.first());
}

bool EngineProcesses::holdsHttpFlag(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("-http") || argument == QLatin1String("--http")
            || argument.startsWith(QLatin1String("-http=")) || argument.startsWith(QLatin1String("--http=")))
            return true;
    }
    return false;
}

QList<qint64> EngineProcesses::find() const
{
    QList<qint64> pids;
    const qint64 self = qint64(::getpid());
    const QStringList entries = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : entries) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric || pid <= 0 || pid == self || !ownedByUser(pid))
            continue;
        // Kernel threads and zombies have no command line and are never engines.
        QList<QByteArray> raw = readEntry(entry(pid, "cmdline")).split('\0');
        if (!raw.isEmpty() && raw.last().isEmpty())
            raw.removeLast();
        if (raw.isEmpty())
            continue;
        QStringList argv;
        argv.reserve(raw.size());
        for (const QByteArray &argument : raw)
            argv.append(QFile::decodeName(argument));
        if (m_engineNames.contains(executableName(pid, argv)) && holdsHttpFlag(argv.mid(1)))
            pids.append(pid);
    }
    return pids;
}

} // namespace orvanta
