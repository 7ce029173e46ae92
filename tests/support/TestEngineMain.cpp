// kavrin-test-engine: the test engine as a program of its own, for tests that need the engine
// as another process (the supervisor starts it, signals it, reads what it was started with).
//
//   kavrin-test-engine -http 127.0.0.1:PORT [options]
//
// It answers every engine endpoint as TestEngine does, on 127.0.0.1 only (any other address is
// refused), prints "kavrin-test-engine listening on 127.0.0.1:<port>" on standard output once
// it listens (PORT 0 picks a free port), and exits with status 0 on SIGTERM or SIGINT.
//
// A supervisor starts the engine with nothing but "-http" and the address, so every option can
// also come from the environment variable named beside it; a command-line option wins.
//   --health-status CODE   KAVRIN_TEST_ENGINE_HEALTH_STATUS    "/health" answers CODE
//   --health-delay MS      KAVRIN_TEST_ENGINE_HEALTH_DELAY_MS  "/health" answers after MS
//   --exit-after N         KAVRIN_TEST_ENGINE_EXIT_AFTER       exit (status 0) after N replies
//   --stream-script FILE   KAVRIN_TEST_ENGINE_STREAM_SCRIPT    "/api/stream" sends FILE's lines
//   --request-log FILE     KAVRIN_TEST_ENGINE_REQUEST_LOG      one JSON line per request
//   --env-out FILE         KAVRIN_TEST_ENGINE_ENV_OUT          start-up record, see writeEnvironment
//   --never-answer         KAVRIN_TEST_ENGINE_NEVER_ANSWER=1   a silent engine: it listens and
//                                                              reads every request, but never
//                                                              answers one (health included)
//   --never-listen         KAVRIN_TEST_ENGINE_NEVER_LISTEN=1   runs (start-up record written) but
//                                                               never listens nor prints the line
//   --ignore-sigterm       KAVRIN_TEST_ENGINE_IGNORE_SIGTERM=1 SIGTERM changes nothing (SIGINT
//                                                               still ends it)
//   --listen-after MS      KAVRIN_TEST_ENGINE_LISTEN_AFTER_MS  a slow engine: it runs (start-up
//                                                               record written) and listens only
//                                                               MS after it started
//   --listen-when FILE     KAVRIN_TEST_ENGINE_LISTEN_WHEN      a slow engine whose loading the test
//                                                               ends: it listens only once FILE
//                                                               exists
//   --garbage              KAVRIN_TEST_ENGINE_GARBAGE=1        an engine gone wrong: every request,
//                                                               health and the stream included, is
//                                                               answered 200 with bytes that are no
//                                                               engine record
//   --watch-pid PID        KAVRIN_TEST_ENGINE_WATCH_PID        ends (status 0) once process PID
//                                                               has ended, whatever it is doing
//
// Every test process sets KAVRIN_TEST_ENGINE_WATCH_PID to its own pid (TestHome), so an engine
// it started, directly or through an app and its supervisor (which starts the engine to outlive
// the app), never outlives the test, also when the test is killed before its tear-down.
#include "TestEngine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

using orvanta::test::RecordedRequest;
using orvanta::test::ScriptedReply;
using orvanta::test::TestEngine;

namespace {

int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the byte and quits.
void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

bool installTerminationHandler(bool ignoreTerm)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    return ::sigaction(SIGTERM, ignoreTerm ? &ignore : &action, nullptr) == 0
        && ::sigaction(SIGINT, &action, nullptr) == 0;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "kavrin-test-engine: %s\n", qPrintable(message));
    return 2;
}

QJsonValue variable(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return QJsonValue::Null;
    return qEnvironmentVariable(name);
}

// What the engine was started with, so that a test can check the supervisor's spawn: HOME,
// PELMORA_HOME and PATH (null when unset), the working folder, the arguments and the pid.
// Written whole or not at all.
bool writeEnvironment(const QString &path)
{
    QJsonObject record{
        {QStringLiteral("HOME"), variable("HOME")},
        {QStringLiteral("PELMORA_HOME"), variable("PELMORA_HOME")},
        {QStringLiteral("PATH"), variable("PATH")},
        {QStringLiteral("cwd"), QDir::currentPath()},
        {QStringLiteral("arguments"), QJsonArray::fromStringList(QCoreApplication::arguments())},
        {QStringLiteral("pid"), QCoreApplication::applicationPid()},
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
    return file.commit();
}

QByteArray logLine(const RecordedRequest &request)
{
    QJsonObject headers;
    for (const auto &[name, value] : request.headers)
        headers.insert(QString::fromLatin1(name).toLower(), QString::fromLatin1(value));
    QJsonObject line{
        {QStringLiteral("method"), QString::fromLatin1(request.method)},
        {QStringLiteral("path"), request.path},
        {QStringLiteral("query"), request.query},
        {QStringLiteral("headers"), headers},
    };
    if (request.body.isValidUtf8())
        line.insert(QStringLiteral("body"), QString::fromUtf8(request.body));
    else
        line.insert(QStringLiteral("body_base64"), QString::fromLatin1(request.body.toBase64()));
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

// Ends this process once `pid` has ended: at once when it is already gone, else when its pidfd
// becomes readable (or, on a kernel without pidfds, at the first look that finds it gone).
// _exit, not quit(): the slow-listen wait runs a loop of its own.
void endWithProcess(pid_t pid, QCoreApplication &app)
{
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0 && errno == ESRCH)
        ::_exit(0);
    if (fd >= 0) {
        auto *ended = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, &app);
        QObject::connect(ended, &QSocketNotifier::activated, [] { ::_exit(0); });
        return;
    }
    auto *looking = new QTimer(&app);
    QObject::connect(looking, &QTimer::timeout, [pid] {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            ::_exit(0);
    });
    looking->start(200);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavrin-test-engine"));

    QCommandLineParser parser;
    // The engine's own flag is "-http", one dash, one word.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption http(QStringLiteral("http"), QStringLiteral("Address to serve on."), QStringLiteral("address"));
    const QCommandLineOption healthStatus(QStringLiteral("health-status"), QStringLiteral("Status of /health."), QStringLiteral("code"));
    const QCommandLineOption healthDelay(QStringLiteral("health-delay"), QStringLiteral("Delay of /health."), QStringLiteral("ms"));
    const QCommandLineOption exitAfter(QStringLiteral("exit-after"), QStringLiteral("Exit after N replies."), QStringLiteral("n"));
    const QCommandLineOption streamScript(QStringLiteral("stream-script"), QStringLiteral("Lines /api/stream sends."), QStringLiteral("file"));
    const QCommandLineOption requestLog(QStringLiteral("request-log"), QStringLiteral("Request log file."), QStringLiteral("file"));
    const QCommandLineOption envOut(QStringLiteral("env-out"), QStringLiteral("Start-up record file."), QStringLiteral("file"));
    const QCommandLineOption neverAnswer(QStringLiteral("never-answer"), QStringLiteral("Listen, but answer nothing."));
    const QCommandLineOption neverListen(QStringLiteral("never-listen"), QStringLiteral("Run without ever listening."));
    const QCommandLineOption ignoreTerm(QStringLiteral("ignore-sigterm"), QStringLiteral("Stay on SIGTERM."));
    const QCommandLineOption listenAfter(QStringLiteral("listen-after"), QStringLiteral("Listen only after MS."), QStringLiteral("ms"));
    const QCommandLineOption listenWhen(QStringLiteral("listen-when"), QStringLiteral("Listen only once FILE exists."), QStringLiteral("file"));
    const QCommandLineOption garbage(QStringLiteral("garbage"), QStringLiteral("Answer every request with garbage."));
    const QCommandLineOption watchPid(QStringLiteral("watch-pid"), QStringLiteral("End when process PID ends."), QStringLiteral("pid"));
    parser.addOptions({http, healthStatus, healthDelay, exitAfter, streamScript, requestLog, envOut, neverAnswer, neverListen, ignoreTerm,
                       listenAfter, listenWhen, garbage, watchPid});
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument ") + parser.positionalArguments().first());

    const auto setting = [&parser](const QCommandLineOption &option, const char *variable) {
        return parser.isSet(option) ? parser.value(option) : qEnvironmentVariable(variable);
    };
    const auto flag = [&parser](const QCommandLineOption &option, const char *variable) {
        return parser.isSet(option) || qEnvironmentVariable(variable) == QLatin1String("1");
    };
    const auto number = [](const QString &text, qint64 fallback, bool *ok) -> qint64 {
        if (text.isEmpty())
            return fallback;
        const qint64 value = text.toLongLong(ok);
        if (!*ok || value < 0)
            *ok = false;
        return value;
    };

    if (const QString watched = setting(watchPid, "KAVRIN_TEST_ENGINE_WATCH_PID"); !watched.isEmpty()) {
        bool valid = false;
        const qint64 pid = watched.toLongLong(&valid);
        if (!valid || pid <= 0)
            return fail(QStringLiteral("bad pid to watch: ") + watched);
        endWithProcess(pid_t(pid), app);
    }

    if (const QString path = setting(envOut, "KAVRIN_TEST_ENGINE_ENV_OUT"); !path.isEmpty() && !writeEnvironment(path))
        return fail(QStringLiteral("cannot write ") + path);

    if (!parser.isSet(http))
        return fail(QStringLiteral("missing -http 127.0.0.1:PORT"));
    const QString address = parser.value(http);
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    // Loopback only, like the engine it stands in for: nothing else may reach a test.
    if (colon < 0 || address.left(colon) != QLatin1String("127.0.0.1"))
        return fail(QStringLiteral("refusing to listen on %1: only 127.0.0.1:PORT is served").arg(address));
    bool ok = true;
    const qint64 port = number(address.mid(colon + 1), -1, &ok);
    if (!ok || port < 0 || port > 65535)
        return fail(QStringLiteral("bad port in ") + address);

    const qint64 status = number(setting(healthStatus, "KAVRIN_TEST_ENGINE_HEALTH_STATUS"), 200, &ok);
    if (!ok || status < 100 || status > 599)
        return fail(QStringLiteral("bad health status"));
    const qint64 delay = number(setting(healthDelay, "KAVRIN_TEST_ENGINE_HEALTH_DELAY_MS"), 0, &ok);
    if (!ok)
        return fail(QStringLiteral("bad health delay"));
    const qint64 exitCount = number(setting(exitAfter, "KAVRIN_TEST_ENGINE_EXIT_AFTER"), 0, &ok);
    if (!ok)
        return fail(QStringLiteral("bad exit-after count"));
    const qint64 listenDelay = number(setting(listenAfter, "KAVRIN_TEST_ENGINE_LISTEN_AFTER_MS"), 0, &ok);
    if (!ok)
        return fail(QStringLiteral("bad listen-after delay"));

    if (!installTerminationHandler(flag(ignoreTerm, "KAVRIN_TEST_ENGINE_IGNORE_SIGTERM")))
        return fail(QStringLiteral("cannot install the SIGTERM handler"));
    QSocketNotifier terminate(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&terminate, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });

    // An engine that starts and never serves (it cannot bind, or hangs while loading): it only
    // waits to be stopped.
    if (flag(neverListen, "KAVRIN_TEST_ENGINE_NEVER_LISTEN"))
        return app.exec();

    // A silent engine: connections are taken and whatever arrives is read and dropped, so a
    // client waits until its own deadline.
    if (flag(neverAnswer, "KAVRIN_TEST_ENGINE_NEVER_ANSWER")) {
        QTcpServer silent;
        if (!silent.listen(QHostAddress::LocalHost, quint16(port)))
            return fail(QStringLiteral("cannot listen on %1: %2").arg(address, silent.errorString()));
        QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&silent] {
            while (QTcpSocket *connection = silent.nextPendingConnection()) {
                QObject::connect(connection, &QTcpSocket::readyRead, connection, [connection] { connection->readAll(); });
                QObject::connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
            }
        });
        std::printf("kavrin-test-engine listening on 127.0.0.1:%u\n", unsigned(silent.serverPort()));
        std::fflush(stdout);
        return app.exec();
    }

    // A slow engine (a large model read from a slow disk): it runs, and listens only later.
    const QString loaded = setting(listenWhen, "KAVRIN_TEST_ENGINE_LISTEN_WHEN");
    if (listenDelay > 0 || !loaded.isEmpty()) {
        QEventLoop loading;
        bool stopped = false;
        if (listenDelay > 0)
            QTimer::singleShot(std::chrono::milliseconds(listenDelay), &loading, &QEventLoop::quit);
        // Polled rather than watched: the file's folder may not exist yet either.
        QTimer poll;
        if (!loaded.isEmpty()) {
            QObject::connect(&poll, &QTimer::timeout, &loading, [&] {
                if (QFile::exists(loaded))
                    loading.quit();
            });
            poll.start(std::chrono::milliseconds(20));
        }
        QObject::connect(&terminate, &QSocketNotifier::activated, &loading, [&] {
            stopped = true;
            loading.quit();
        });
        loading.exec();
        if (stopped)
            return 0;
    }

    std::unique_ptr<TestEngine> engine;
    try {
        engine = std::make_unique<TestEngine>(quint16(port));
    } catch (const std::exception &error) {
        return fail(QString::fromLocal8Bit(error.what()));
    }

    if (status != 200 || delay > 0) {
        ScriptedReply health = status == 200 ? ScriptedReply::json(TestEngine::healthJson())
                                             : ScriptedReply::json(R"({"status":"starting"})", int(status));
        health.headerDelay = std::chrono::milliseconds(delay);
        engine->route("GET", QStringLiteral("/health"), health);
    }

    if (const QString path = setting(streamScript, "KAVRIN_TEST_ENGINE_STREAM_SCRIPT"); !path.isEmpty()) {
        QFile script(path);
        if (!script.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read ") + path);
        QList<QByteArray> lines = script.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray &line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
        engine->route("POST", QStringLiteral("/api/stream"), ScriptedReply::eventStream(lines));
    }

    // After every other route: the latest route wins.
    if (flag(garbage, "KAVRIN_TEST_ENGINE_GARBAGE")) {
        const ScriptedReply nonsense = ScriptedReply::bytes(QByteArray("\x89garbage<html>\x00\xff{", 17), "application/json");
        for (const char *method : {"GET", "POST", "DELETE"})
            engine->route(method, QStringLiteral("/*"), nonsense);
    }

    // The line is written before the reply goes out, so a client that has its answer finds
    // its request in the log.
    if (const QString path = setting(requestLog, "KAVRIN_TEST_ENGINE_REQUEST_LOG"); !path.isEmpty()) {
        auto log = std::make_shared<QFile>(path);
        if (!log->open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(QStringLiteral("cannot write ") + path);
        engine->setRequestHook([log](const RecordedRequest &request) {
            log->write(logLine(request));
            log->flush();
        });
    }

    qint64 replies = 0;
    QObject::connect(engine.get(), &TestEngine::replyFinished, &app, [&] {
        if (exitCount > 0 && ++replies >= exitCount)
            QCoreApplication::quit();
    });

    std::printf("kavrin-test-engine listening on 127.0.0.1:%u\n", unsigned(engine->port()));
    std::fflush(stdout);

    const int result = app.exec();
    engine.reset();
    return result;
}
