#include "SupervisorFixture.h"

#include "LogRecords.h"
#include "TestEngineProcess.h"
#include "log/OrvantaLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace orvanta::test {

namespace {

QString fakeBinFolder() { return TestHome::home() + QStringLiteral("/fakebin"); }
QString systemctlRecord() { return TestHome::home() + QStringLiteral("/systemctl-calls"); }

} // namespace

void SupervisorFixture::SetUp()
{
    // Detached engines are orphaned at once; as their subreaper this process can reap them in
    // TearDown instead of leaving zombies to an init that may never collect them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Never the real systemctl: every test starts with one that fails, as on a machine where
    // the engine's unit is not installed.
    qputenv("PATH", (fakeBinFolder() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toLocal8Bit());
    fakeSystemctl(1);
}

void SupervisorFixture::TearDown()
{
    const QString ours = TestHome::root() + QLatin1Char('/');
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toLongLong(&numeric));
        if (!numeric)
            continue;
        const QString folder = QStringLiteral("/proc/") + entry;
        // The test's own QProcess children are gone by now; a child left is an orphan adopted
        // here, which only a descendant of this process can be.
        const QByteArray stat = readFile(folder + QStringLiteral("/stat"));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        const bool adopted = fields.size() > 1 && fields.at(1).toLongLong() == ::getpid();
        if (adopted || QFile::symLinkTarget(folder + QStringLiteral("/exe")).startsWith(ours))
            ::kill(pid, SIGKILL);
        if (adopted)
            ::waitpid(pid, nullptr, 0);
    }
}

QString SupervisorFixture::engineName()
{
    return QStringLiteral("kavrin-sv%1").arg(QCoreApplication::applicationPid());
}

QString SupervisorFixture::orvantaEngineName()
{
    return engineName() + QStringLiteral("-orvanta");
}

QString SupervisorFixture::bundledFolder(const QString &root) { return root + QStringLiteral("/app/libexec/orvanta"); }
QString SupervisorFixture::preferredAppURL(const QString &root) { return root + QStringLiteral("/.local/opt/pelmora-core"); }
QString SupervisorFixture::userFolder(const QString &root) { return root + QStringLiteral("/.pelmora/bin"); }
QString SupervisorFixture::systemFolder(const QString &root) { return root + QStringLiteral("/usr/local/bin"); }

RuntimeSupervisor::Settings SupervisorFixture::settings(quint16 port, const QString &root)
{
    RuntimeSupervisor::Settings s;
    s.engineAddress = QStringLiteral("127.0.0.1:%1").arg(port);
    s.engineNames = {orvantaEngineName(), engineName()};
    s.bundledEngineFolder = bundledFolder(root);
    s.userEngineFolder = userFolder(root);
    s.systemEngineFolder = systemFolder(root);
    s.pollSleep = 100ms;
    return s;
}

RuntimeSupervisor SupervisorFixture::supervisor(quint16 port, const QString &root)
{
    return RuntimeSupervisor(preferredAppURL(root), settings(port, root));
}

QString SupervisorFixture::writeProgram(const QString &path, const QByteArray &script, bool executable)
{
    writeFile(path, script);
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable)
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    EXPECT_TRUE(QFile::setPermissions(path, permissions)) << path.toStdString();
    return path;
}

QString SupervisorFixture::installEngine(const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(QDir().mkpath(folder));
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(TestEngineProcess::executable(), path)) << path.toStdString();
    EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    return path;
}

void SupervisorFixture::fakeSystemctl(int status)
{
    writeProgram(fakeBinFolder() + QStringLiteral("/systemctl"),
                 "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + systemctlRecord().toLocal8Bit() + "'\nexit "
                     + QByteArray::number(status) + "\n");
}

QStringList SupervisorFixture::systemctlCalls()
{
    QStringList calls = QString::fromLocal8Bit(readFile(systemctlRecord())).split(QLatin1Char('\n'));
    calls.removeAll(QString());
    return calls;
}

QList<std::pair<QString, QString>> SupervisorFixture::engineLog()
{
    QList<std::pair<QString, QString>> records;
    for (const LogRecord &record : logRecords(QStringLiteral("engine.")))
        records.append({record.level, record.plainMessage()});
    return records;
}

bool SupervisorFixture::startListening(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    QByteArray output;
    return waitUntil([&] {
        output += process.readAllStandardOutput();
        return output.contains("listening on 127.0.0.1:");
    });
}

bool SupervisorFixture::gone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

} // namespace orvanta::test
