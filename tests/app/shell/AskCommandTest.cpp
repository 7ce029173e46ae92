// `orvanta ask "<question>"`: the built executable, without any display, against the test
// engine on loopback (or a port where nothing answers).
#include "AskOrvantaIntent.h"
#include "TestEngine.h"
#include "TestHttpServer.h"

#include "OrvantaTest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

// Outcome of one run of the command; status stays -1 unless the process ended with an exit code of
// its own.
struct AskRun
{
    int status = -1;
    QString out;
    QString err;
};

class AskCommandTest : public OrvantaTest
{
protected:
    // Runs the command with the engine at `address`. No display of any kind is offered: a GUI
    // application object would fail to start.
    static AskRun ask(const QStringList &arguments, const QString &address)
    {
        // The display variables are removed so that the child finds no platform to draw on, which
        // is what the check against a GUI application object relies on.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("ORVANTA_ENGINE_ADDRESS"), address);
        // The engine folders point to a path under the test's home that this test never fills.
        env.insert(QStringLiteral("ORVANTA_ENGINE_DIRS"), home() + QStringLiteral("/no-engines"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ORVANTA_EXECUTABLE), QStringList{QStringLiteral("ask")} + arguments);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions returning void, and this one returns an AskRun.
        EXPECT_TRUE(process.waitForStarted(10000));
        // The test engine answers from its own thread meanwhile.
        EXPECT_TRUE(process.waitForFinished(30000));
        AskRun run;
        // A crash or a kill gives -1 here, so a test comparing against 0, 1 or 2 never takes a
        // signal for an exit code.
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    static QString address(quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); }

    // Runs the command with its standard output on a terminal of its own (a pseudo-terminal in
    // raw mode, so the bytes read are the bytes written), as at a shell; what reached the
    // terminal, or nothing when it did not end in time.
    static std::optional<QByteArray> askOnTerminal(const QString &question, const QString &address)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("ORVANTA_ENGINE_ADDRESS"), address);
        env.insert(QStringLiteral("ORVANTA_ENGINE_DIRS"), home() + QStringLiteral("/no-engines"));
        // Everything the child needs, made before the fork.
        std::vector<QByteArray> envText;
        // All allocation happens here, before the fork, because the test engine runs on another
        // thread. envp holds pointers into envText's buffers, so envText must stay alive until
        // execve.
        for (const QString &entry : env.toStringList())
            envText.push_back(entry.toLocal8Bit());
        std::vector<char *> envp;
        for (QByteArray &entry : envText)
            envp.push_back(entry.data());
        // execve reads the environment up to this null pointer, as it does argv.
        envp.push_back(nullptr);
        QByteArray program(ORVANTA_EXECUTABLE);
        QByteArray command("ask");
        QByteArray prompt = question.toLocal8Bit();
        // The whole question is one argument, as a shell would pass a quoted string.
        char *argv[] = {program.data(), command.data(), prompt.data(), nullptr};
        // Raw mode also turns off output post-processing, so the terminal does not turn "\n" into
        // "\r\n". That is why the expected terminal text ends in a bare "\n".
        termios raw{};
        ::cfmakeraw(&raw);

        int terminal = -1;
        // The parent gets the master side in `terminal`. The child runs with the slave side, set
        // to raw, as its controlling terminal and standard streams.
        const pid_t child = ::forkpty(&terminal, nullptr, &raw, nullptr);
        if (child < 0)
            return std::nullopt;
        // Child side: only descriptor calls and exec. 127 means execve failed, which the parent
        // sees as a non-zero exit and returns nullopt.
        if (child == 0) {
            // Warnings on standard error are not what this looks at.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        QByteArray shown;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            pollfd waiting = {terminal, POLLIN, 0};
            // The wait is whatever is left of a 30 s budget. After 29 600 ms have passed, poll
            // waits 400 ms, and past the deadline max() clamps it to 0. A timeout (0) or an error
            // (<0) ends the loop.
            const int ready = ::poll(&waiting, 1, int(std::max<qint64>(0, 30000 - clock.elapsed())));
            if (ready <= 0)
                break;
            char buffer[4096];
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0)
                break;   // EIO: the command has ended and closed the terminal
            shown.append(buffer, got);
        }
        ::close(terminal);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A non-zero exit or a death by signal gives nullopt rather than partial output.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return std::nullopt;
        return shown;
    }
};

// An answer that holds escape sequences (a clipboard write, a colour, a cursor move), a NUL and
// a right-to-left override: on a terminal none of them arrives as such; through a pipe the text
// arrives exactly as the engine gave it.
TEST_F(AskCommandTest, OnATerminalTheAnswersControlCharactersAreReplacedAndThroughAPipeKept)
{
    TestEngine engine;
    // The escaped answer holds an OSC 52 clipboard write, a BEL, a NUL, a clear screen, a C1 CSI
    // (U+009B), bidi overrides and isolates, a CRLF and a tab.
    engine.route("POST", QStringLiteral("/v1/voice/turn"),
                 ScriptedReply::json(R"({"status":"ok","answer":"Hola \u001b]52;c;ZXZpbA==\u0007 mundo\u0000 \u001b[2J\u009b31m \u202egnp.exe\r\nfin\tok\u2066x\u2069"})"));
    // The text expected through a pipe is the engine's answer character for character, followed
    // only by the trailing newline the command adds.
    const QString answer = QStringLiteral("Hola \x1b]52;c;ZXZpbA==\x07 mundo") + QChar(0)
        + QStringLiteral(" \x1b[2J\u009b31m \u202egnp.exe\r\nfin\tok\u2066x\u2069");

    // QProcess gives the child pipes, not a terminal, so nothing is replaced.
    const AskRun piped = ask({QStringLiteral("hola")}, address(engine.port()));
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, answer + QLatin1Char('\n'));

    const std::optional<QByteArray> shown = askOnTerminal(QStringLiteral("hola"), address(engine.port()));
    ASSERT_TRUE(shown);
    const QString replaced = QStringLiteral("Hola \ufffd]52;c;ZXZpbA==\ufffd mundo\ufffd \ufffd[2J\ufffd31m \ufffdgnp.exe\nfin\tok\ufffdx\ufffd");
    EXPECT_EQ(QString::fromUtf8(*shown), replaced + QLatin1Char('\n'));
    EXPECT_FALSE(shown->contains('\x1b'));
    EXPECT_FALSE(shown->contains('\0'));
    // One request per run: the piped run and the terminal run.
    EXPECT_EQ(engine.requestCount(), 2);
}

TEST_F(AskCommandTest, TerminalTextKeepsLineFeedsTabsAndEverythingPrintable)
{
    const struct
    {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("plain ñ 🍞 «x»\nsecond\tline"), QStringLiteral("plain ñ 🍞 «x»\nsecond\tline")},
        {QStringLiteral("crlf\r\nend"), QStringLiteral("crlf\nend")},
        {QStringLiteral("over\rwrite"), QStringLiteral("over\ufffdwrite")},
        {QStringLiteral("bell\x07 del\x7f bs\x08 vt\x0b ff\x0c"), QStringLiteral("bell\ufffd del\ufffd bs\ufffd vt\ufffd ff\ufffd")},
        {QStringLiteral("c1 \u0080\u0085\u009f\u00a0"), QStringLiteral("c1 \ufffd\ufffd\ufffd\u00a0")},
        {QStringLiteral("bidi \u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069 \u200f"),
         QStringLiteral("bidi \ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd \u200f")},
        {QStringLiteral("trailing\r"), QStringLiteral("trailing\ufffd")},
    };
    // forTerminal is called directly here, with no process or engine.
    for (const auto &c : cases)
        EXPECT_EQ(AskOrvantaIntent::forTerminal(c.text), c.shown) << c.text.toStdString();
}

TEST_F(AskCommandTest, PrintsTheEnginesAnswerToTheQuestionAsAsked)
{
    TestEngine engine;
    engine.route("POST", QStringLiteral("/v1/voice/turn"),
                 ScriptedReply::json(R"({"status":"ok","answer":"\n  Son las diez. ","transcription":"otra cosa","sources":["a.md"],"audio_base64":"AAAA"})"));

    // The leading and trailing spaces of the question are kept in the request. The answer "\n  Son
    // las diez. " is trimmed to "Son las diez.", and the transcription, sources and audio are not
    // printed.
    const AskRun run = ask({QStringLiteral("  ¿Qué hora es? ")}, address(engine.port()));

    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Son las diez.\n"));
    ASSERT_EQ(engine.requestCount(), 1);
    const RecordedRequest request = engine.requests().first();
    EXPECT_EQ(request.path, QStringLiteral("/v1/voice/turn"));
    // The body holds exactly these three keys: a fixed session id, the question as given, and
    // speak set to false.
    EXPECT_EQ(request.jsonObject(), (QJsonObject{{QStringLiteral("session_id"), QStringLiteral("siri-session")},
                                                 {QStringLiteral("text_fallback"), QStringLiteral("  ¿Qué hora es? ")},
                                                 {QStringLiteral("speak"), false}}));
    // No history, and no part in the single-instance hand-over (no socket in the runtime folder).
    EXPECT_FALSE(QFile::exists(TestHome::dataHome() + QStringLiteral("/Pelmora/Orvanta/chat_history.json")));
    // The runtime folder must stay completely empty, hidden and system entries included.
    EXPECT_EQ(QDir(TestHome::runtimeDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
              QStringList());
}

TEST_F(AskCommandTest, ABlankAnswerSaysSoAndStillCountsAsAnswered)
{
    TestEngine engine;
    // An answer made only of whitespace counts as blank once trimmed.
    engine.route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::json(R"({"status":"ok","answer":" \n\t "})"));

    const AskRun run = ask({QStringLiteral("hola")}, address(engine.port()));

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringLiteral("Orvanta no pudo generar una respuesta en este momento.\n"));
}

TEST_F(AskCommandTest, AnEngineThatCannotBeReachedOrFailsEndsWithStatusOne)
{
    // Nothing answers on deadPort, so the message carries the connection error after the fixed
    // prefix. Only the prefix and the newline are checked.
    const AskRun dead = ask({QStringLiteral("hola")}, address(TestHttpServer::deadPort()));
    EXPECT_EQ(dead.status, 1);
    EXPECT_TRUE(dead.out.startsWith(QStringLiteral("No se pudo comunicar con el motor local de Orvanta: "))) << dead.out.toStdString();
    EXPECT_TRUE(dead.out.endsWith(QLatin1Char('\n')));

    TestEngine engine;
    engine.route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::text("sin modelo", 500));
    const AskRun failed = ask({QStringLiteral("hola")}, address(engine.port()));
    EXPECT_EQ(failed.status, 1);
    // An HTTP error is shown as "HTTP <code>: <body>", and the exit status is still 1.
    EXPECT_EQ(failed.out, QStringLiteral("No se pudo comunicar con el motor local de Orvanta: HTTP 500: sin modelo\n"));
}

TEST_F(AskCommandTest, WithoutAQuestionItPrintsTheUsageAndEndsWithStatusTwo)
{
    TestEngine engine;
    // The command is run with no arguments and with only blanks; both count as no question.
    for (const QStringList &arguments : {QStringList(), QStringList{QStringLiteral("  ")}}) {
        const AskRun run = ask(arguments, address(engine.port()));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(run.err, QStringLiteral("usage: orvanta ask \"<question>\"\n"));
    }
    // The usage case never reaches the engine.
    EXPECT_EQ(engine.requestCount(), 0);
}

TEST_F(AskCommandTest, WordsGivenWithoutQuotesAreOneQuestion)
{
    TestEngine engine;
    // With no route scripted, the engine gives its default answer. The two words are joined with a
    // single space.
    const AskRun run = ask({QStringLiteral("qué"), QStringLiteral("tal")}, address(engine.port()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, TestEngine::defaultAnswer() + QLatin1Char('\n'));
    ASSERT_EQ(engine.requestCount(), 1);
    EXPECT_EQ(engine.requests().first().jsonObject().value(QStringLiteral("text_fallback")).toString(), QStringLiteral("qué tal"));
}

} // namespace
