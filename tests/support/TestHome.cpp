#include "TestHome.h"

#include "log/OrvantaLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

namespace orvanta::test {

namespace {

QString &rootPath()
{
    static QString path;
    return path;
}

void makeDir(const QString &path, QFile::Permissions permissions = {})
{
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create test folder " + path.toStdString());
    if (permissions)
        QFile::setPermissions(path, permissions);
}

} // namespace

void TestHome::install()
{
    QByteArray pattern("/tmp/orvanta-test-XXXXXX");
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    rootPath() = QString::fromLocal8Bit(pattern);

    makeDir(home());
    makeDir(dataHome());
    makeDir(configHome());
    makeDir(cacheHome());
    makeDir(stateHome());
    makeDir(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    qputenv("TMPDIR", QFile::encodeName(root() + QStringLiteral("/tmp")));
    makeDir(root() + QStringLiteral("/tmp"));

    // A test engine started by this test, also one an app's supervisor started to outlive the
    // app, ends with this process, however it ends.
    qputenv("KAVRIN_TEST_ENGINE_WATCH_PID", QByteArray::number(qint64(::getpid())));

    // Nothing leaves this machine from a test unless the test points it at a local receiver.
    for (const char *name : {"SENTRY_DSN", "POSTHOG_API_KEY", "POSTHOG_HOST"})
        qputenv(name, QByteArray());
}

void TestHome::removeAll()
{
    if (rootPath().isEmpty() || qEnvironmentVariableIsSet("ORVANTA_KEEP_TEST_HOME"))
        return;
    // The log writer appends on its own thread: a line still on its way would re-create the
    // log file in the middle of the removal and leave the home behind. Let it finish first,
    // and go again for a line logged in the meantime by a thread that is still running.
    for (int attempt = 0; attempt < 5 && QFileInfo::exists(rootPath()); ++attempt) {
        OrvantaLog::waitUntilWritten();
        QDir(rootPath()).removeRecursively();
    }
}

QString TestHome::root() { return rootPath(); }
QString TestHome::home() { return root() + QStringLiteral("/home"); }
QString TestHome::dataHome() { return home() + QStringLiteral("/.local/share"); }
QString TestHome::configHome() { return home() + QStringLiteral("/.config"); }
QString TestHome::cacheHome() { return home() + QStringLiteral("/.cache"); }
QString TestHome::stateHome() { return home() + QStringLiteral("/.local/state"); }
QString TestHome::runtimeDir() { return root() + QStringLiteral("/runtime"); }

} // namespace orvanta::test
