// `orvanta ask "<question>"`: the built executable, without any display, against the test
// engine on loopback (or a port where nothing answers).
#include "TestEngine.h"
#include "TestHttpServer.h"

#include "OrvantaTest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("ORVANTA_ENGINE_ADDRESS"), address);
        env.insert(QStringLiteral("ORVANTA_ENGINE_DIRS"), home() + QStringLiteral("/no-engines"));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ORVANTA_EXECUTABLE), QStringList{QStringLiteral("ask")} + arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        // The test engine answers from its own thread meanwhile.
        EXPECT_TRUE(process.waitForFinished(30000));
        AskRun run;
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    static QString address(quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); }
};

TEST_F(AskCommandTest, PrintsTheEnginesAnswerToTheQuestionAsAsked)
{
    TestEngine engine;
    engine.route("POST", QStringLiteral("/v1/voice/turn"),
                 ScriptedReply::json(R"({"status":"ok","answer":"\n  Son las diez. ","transcription":"otra cosa","sources":["a.md"],"audio_base64":"AAAA"})"));

    const AskRun run = ask({QStringLiteral("  ¿Qué hora es? ")}, address(engine.port()));

    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Son las diez.\n"));
    ASSERT_EQ(engine.requestCount(), 1);
    const RecordedRequest request = engine.requests().first();
    EXPECT_EQ(request.path, QStringLiteral("/v1/voice/turn"));
    EXPECT_EQ(request.jsonObject(), (QJsonObject{{QStringLiteral("session_id"), QStringLiteral("siri-session")},
                                                 {QStringLiteral("text_fallback"), QStringLiteral("  ¿Qué hora es? ")},
                                                 {QStringLiteral("speak"), false}}));
    // No history, and no part in the single-instance hand-over (no socket in the runtime folder).
    EXPECT_FALSE(QFile::exists(TestHome::dataHome() + QStringLiteral("/Pelmora/Orvanta/chat_history.json")));
    EXPECT_EQ(QDir(TestHome::runtimeDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
              QStringList());
}

TEST_F(AskCommandTest, ABlankAnswerSaysSoAndStillCountsAsAnswered)
{
    TestEngine engine;
    engine.route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::json(R"({"status":"ok","answer":" \n\t "})"));

    const AskRun run = ask({QStringLiteral("hola")}, address(engine.port()));

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, QStringLiteral("Orvanta no pudo generar una respuesta en este momento.\n"));
}

TEST_F(AskCommandTest, AnEngineThatCannotBeReachedOrFailsEndsWithStatusOne)
{
    const AskRun dead = ask({QStringLiteral("hola")}, address(TestHttpServer::deadPort()));
    EXPECT_EQ(dead.status, 1);
    EXPECT_TRUE(dead.out.startsWith(QStringLiteral("No se pudo comunicar con el motor local de Orvanta: "))) << dead.out.toStdString();
    EXPECT_TRUE(dead.out.endsWith(QLatin1Char('\n')));

    TestEngine engine;
    engine.route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::text("sin modelo", 500));
    const AskRun failed = ask({QStringLiteral("hola")}, address(engine.port()));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, QStringLiteral("No se pudo comunicar con el motor local de Orvanta: HTTP 500: sin modelo\n"));
}

TEST_F(AskCommandTest, WithoutAQuestionItPrintsTheUsageAndEndsWithStatusTwo)
{
    TestEngine engine;
    for (const QStringList &arguments : {QStringList(), QStringList{QStringLiteral("  ")}}) {
        const AskRun run = ask(arguments, address(engine.port()));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(run.err, QStringLiteral("usage: orvanta ask \"<question>\"\n"));
    }
    EXPECT_EQ(engine.requestCount(), 0);
}

TEST_F(AskCommandTest, WordsGivenWithoutQuotesAreOneQuestion)
{
    TestEngine engine;
    const AskRun run = ask({QStringLiteral("qué"), QStringLiteral("tal")}, address(engine.port()));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, TestEngine::defaultAnswer() + QLatin1Char('\n'));
    ASSERT_EQ(engine.requestCount(), 1);
    EXPECT_EQ(engine.requests().first().jsonObject().value(QStringLiteral("text_fallback")).toString(), QStringLiteral("qué tal"));
}

} // namespace
