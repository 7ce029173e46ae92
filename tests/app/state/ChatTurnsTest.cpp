// Typed turns against the test engine: the streamed reply, its fallbacks to a text voice turn,
// the voice turn's road with camera frames and reply audio, each failure class, the prompt,
// and the one-shot question.
#include "AppModel.h"
#include "OrvantaL10n.h"

#include "StoreWriteHold.h"
#include "TurnsTesting.h"
#include "QtPrinters.h"
#include "ViewHarness.h"

#include "TestFrames.h"

#include "audio/PCMRecorder.h"
#include "engine/KavrinError.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

using namespace orvanta;
using namespace std::chrono_literals;
using test::FakeCamera;
using test::runTask;
using test::ScriptedReply;
using test::TestEngine;
using test::makeBgraFrame;

namespace {

class ChatTurnsTest : public test::TurnsTest
{
protected:
    // The texts the reply with `id` showed, in order, as the chat view would read them.
    static std::shared_ptr<QStringList> watchTexts(AppModel &model, std::function<bool(const ChatMessage &)> which)
    {
        auto shown = std::make_shared<QStringList>();
        ChatMessageList *list = model.messages();
        QObject::connect(list, &ChatMessageList::dataChanged, list,
                         [list, shown, which](const QModelIndex &from, const QModelIndex &, const QList<int> &roles) {
                             const ChatMessage &message = list->messages().at(from.row());
                             if (roles.contains(ChatMessageList::TextRole) && which(message))
                                 shown->append(message.text);
                         });
        return shown;
    }

    static QJsonObject voiceAnswer(const QString &answer)
    {
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                           {QStringLiteral("answer"), answer},
                           {QStringLiteral("sources"), QJsonArray{QStringLiteral("notas.md")}},
                           {QStringLiteral("latency_ms"), 1234.9}};
    }

    void answerVoiceTurns(const QJsonObject &reply)
    {
        engine().route("POST", QStringLiteral("/v1/voice/turn"),
                       ScriptedReply::json(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    }
};

// ---- Streamed reply -------------------------------------------------------------------------

TEST_F(ChatTurnsTest, StreamedTokensGrowOneRobotMessageThatIsSavedWithTheStreamsDuration)
{
    AppModel::Options options = readinessOptions();
    options.now = [] { return QDateTime::currentDateTimeUtc(); };
    const auto model = readyModel(options);
    ScriptedReply stream = TestEngine::tokenStream({QStringLiteral("Hel"), QStringLiteral("lo")});
    stream.chunkDelay = 150ms;
    engine().route("POST", QStringLiteral("/api/stream"), stream);
    const auto shown = watchTexts(*model, [](const ChatMessage &m) { return m.role == ChatMessage::Role::robot; });
    QList<KavrinState> states;
    QObject::connect(model.get(), &AppModel::stateChanged, [&] { states.append(model->state()); });
    const QString prompt = model->wrapForKavrin(QStringLiteral("Hola"));

    QElapsedTimer turn;
    turn.start();
    send(*model, QStringLiteral("  Hola \n"));
    const qint64 elapsed = turn.elapsed();

    EXPECT_EQ(*shown, (QStringList{QStringLiteral("Hel"), QStringLiteral("Hello")}));
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Hola"), QStringLiteral("robot: Hello")}));
    EXPECT_EQ(bodies(QStringLiteral("/api/stream")), (QList<QJsonObject>{{{QStringLiteral("prompt"), prompt}}}));
    EXPECT_TRUE(engine().requests(QStringLiteral("/v1/voice/turn")).isEmpty());
    const ChatMessage reply = model->messages()->messages().at(1);
    ASSERT_TRUE(reply.latencyMs);
    EXPECT_GE(*reply.latencyMs, 300);   // three pieces, 150 ms apart
    EXPECT_LE(*reply.latencyMs, elapsed);
    EXPECT_FALSE(reply.sources);
    EXPECT_EQ(model->lastReply(), QStringLiteral("Hello"));
    EXPECT_EQ(model->draft(), QString());
    EXPECT_EQ(states, (QList<KavrinState>{KavrinState::thinking, KavrinState::idle}));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_EQ(records(QStringLiteral("chat.send")), QStringList{QStringLiteral("CRUMB chat.send camera=0 chars=4")});

    // The turn is on disk, latency included.
    const QJsonArray saved = QJsonDocument::fromJson(readFile(historyPath())).array();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.at(1).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Hello"));
    EXPECT_EQ(saved.at(1).toObject().value(QStringLiteral("latencyMs")).toInteger(), *reply.latencyMs);
}

// A long reply is saved on the history writer's thread: the turn ends without waiting for it,
// the file follows, and a state object that goes leaves what it saved last on disk.
TEST_F(ChatTurnsTest, ALongReplyIsSavedBehindTheTurnAndOnDiskWhenTheStateGoes)
{
    AppModel::Options options = readinessOptions();
    options.historyInlineCharacters = 40;
    auto model = readyModel(options);
    const QString longReply = QStringLiteral("Una respuesta bastante larga, ") + QStringLiteral("palabra ").repeated(20);
    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({longReply}));

    std::optional<test::StoreWriteHold> hold(std::in_place);
    send(*model, QStringLiteral("Cuéntame"));
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Cuéntame"), QStringLiteral("robot: ") + longReply.trimmed()}));
    EXPECT_EQ(model->state(), KavrinState::idle);
    ASSERT_TRUE(hold->waitUntilHeld()) << "the long history is written off the GUI thread";
    EXPECT_EQ(savedLines(), QStringList{QStringLiteral("user: Cuéntame")}) << "the reply is not on disk before the writer goes on";
    hold->release();
    EXPECT_TRUE(test::waitUntil([&] { return savedLines() == lines(*model); }));

    // Held again, the next turn's save is still being written when the state goes.
    hold.emplace();
    send(*model, QStringLiteral("¿Y luego?"));
    const QStringList conversation = lines(*model);
    ASSERT_EQ(conversation.size(), 4);
    ASSERT_TRUE(hold->waitUntilHeld());
    std::thread releasing([&hold] { hold->release(); });
    model.reset();
    releasing.join();
    EXPECT_EQ(savedLines(), conversation);
}

// Another message's save can come at any moment of a streamed turn (a second message sent while
// the reply still streams: the state is idle from its first token). Each save holds the reply
// either whole or not at all, never cut short at what the window showed so far.
TEST_F(ChatTurnsTest, ASaveAtAnyMomentOfAStreamedTurnHoldsItsReplyWholeOrNotAtAll)
{
    const auto model = readyModel();
    QStringList tokens;
    QString reply;
    for (int i = 0; i < 400; ++i) {
        tokens.append(QStringLiteral("palabra%1 ").arg(i));
        reply += tokens.constLast();
    }
    reply = reply.trimmed();
    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream(tokens));

    // A save at every turn of the event loop; what each one wrote of the reply.
    QStringList savedReplies;
    int saves = 0;
    QTimer saving;
    saving.setInterval(0);
    QObject::connect(&saving, &QTimer::timeout, [&] {
        model->persistCurrentHistory();
        ++saves;
        for (const QString &line : savedLines()) {
            if (line.startsWith(QLatin1String("robot: ")) && !savedReplies.contains(line))
                savedReplies.append(line);
        }
    });
    saving.start();
    send(*model, QStringLiteral("Cuéntame"));
    saving.stop();

    ASSERT_GT(saves, 0);
    const QString whole = QStringLiteral("robot: ") + reply;
    for (const QString &saved : std::as_const(savedReplies))
        EXPECT_EQ(saved.toStdString(), whole.toStdString()) << "a save held the reply cut short";
    EXPECT_EQ(savedLines(), (QStringList{QStringLiteral("user: Cuéntame"), whole}));
}

TEST_F(ChatTurnsTest, EveryTextTheReplyShowsIsWhatCleaningTheWholeTextSoFarGives)
{
    const QString reasoning = QStringLiteral(
        "<think>\nEl usuario pide un ejemplo con {llaves} y \"comillas\".\n</think>\n\n"
        "## Ejemplo\n\nUsa **Python** y `pip`:\n\n```python\ndef saludo(nombre):\n    return f\"Hola, {nombre}\"\n```\n\n"
        "- uno\n- dos   \n\n> Fin.  \n");
    const QString json = QStringLiteral(
        "{\"role\": \"assistant\", \"content\": \"# Título\\n\\n```js\\nf({a: [1]})\\n```\\nDijo \\\"sí\\\".\"}");
    for (const QString &reply : {reasoning, json}) {
        SCOPED_TRACE(reply.toStdString());
        const auto model = readyModel();
        QStringList tokens;
        for (qsizetype at = 0, size = 1; at < reply.size(); at += size, size = size % 5 + 1)
            tokens.append(reply.mid(at, size));
        engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream(tokens));
        const auto shown = watchTexts(*model, [](const ChatMessage &m) { return m.role == ChatMessage::Role::robot; });

        send(*model, QStringLiteral("Un ejemplo"));

        // What a full clean-up after each token would show, each change once. Tokens that
        // arrive within one frame change the message once, so it shows some of these, in order.
        QStringList expected;
        QString received;
        QString last;
        for (const QString &token : tokens) {
            received += token;
            const QString full = AppModel::cleanDisplayResponse(received);
            if (full != last)
                expected.append(full);
            last = full;
        }
        ASSERT_FALSE(shown->isEmpty());
        qsizetype next = 0;
        for (const QString &text : *shown) {
            while (next < expected.size() && expected.at(next) != text)
                ++next;
            ASSERT_LT(next, expected.size()) << "never the clean-up of a text so far: " << text.toStdString();
            ++next;
        }
        EXPECT_EQ(shown->constLast(), expected.constLast());
        EXPECT_EQ(model->messages()->messages().constLast().text, AppModel::cleanDisplayResponse(reply));
    }
}

TEST_F(ChatTurnsTest, ATurnStartedWhileAnotherStreamsWritesOnlyItsOwnReply)
{
    const auto model = readyModel();
    engine().route("POST", QStringLiteral("/api/stream"), [](const test::RecordedRequest &request) {
        const bool first = request.jsonObject().value(QStringLiteral("prompt")).toString().endsWith(QLatin1String("primera"));
        ScriptedReply stream = first ? TestEngine::tokenStream({QStringLiteral("A1"), QStringLiteral(" A2"), QStringLiteral(" A3"), QStringLiteral(" A4")})
                                     : TestEngine::tokenStream({QStringLiteral("B1"), QStringLiteral(" B2")});
        stream.chunkDelay = first ? 200ms : 20ms;
        return stream;
    });

    model->setDraft(QStringLiteral("primera"));
    model->sendDraft();
    // The first token sets the state back to idle, which lets the next turn in.
    ASSERT_TRUE(test::waitUntil([&] { return model->messages()->count() == 2; }));
    EXPECT_EQ(model->state(), KavrinState::idle);
    send(*model, QStringLiteral("segunda"));
    ASSERT_TRUE(test::waitUntil([&] { return model->messages()->messages().at(1).latencyMs.has_value(); }));

    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: primera"), QStringLiteral("robot: A1 A2 A3 A4"),
                                          QStringLiteral("user: segunda"), QStringLiteral("robot: B1 B2")}));
    EXPECT_EQ(model->lastReply(), QStringLiteral("A1 A2 A3 A4"));
}

struct FallbackCase
{
    const char *name;
    QStringList tokens;
    int insertedRows;   // rows ever inserted: the user message, a placeholder, the answer
};

class StreamFallbackTest : public ChatTurnsTest, public ::testing::WithParamInterface<FallbackCase>
{
};

TEST_P(StreamFallbackTest, AStreamWithNothingToShowIsAnsweredByAVoiceTurnWithTheWrappedPrompt)
{
    const FallbackCase &c = GetParam();
    const auto model = readyModel();
    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream(c.tokens));
    answerVoiceTurns(voiceAnswer(QStringLiteral("  Respuesta entera \n")));
    QSignalSpy inserted(model->messages(), &ChatMessageList::rowsInserted);
    const QString prompt = model->wrapForKavrin(QStringLiteral("Hola"));

    send(*model, QStringLiteral("Hola"));

    EXPECT_EQ(bodies(QStringLiteral("/v1/voice/turn")),
              (QList<QJsonObject>{{{QStringLiteral("session_id"), model->sessionId()},
                                   {QStringLiteral("text_fallback"), prompt},
                                   {QStringLiteral("speak"), false}}}));
    EXPECT_EQ(inserted.size(), c.insertedRows);
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Hola"), QStringLiteral("robot: Respuesta entera")}));
    const ChatMessage reply = model->messages()->messages().at(1);
    EXPECT_EQ(reply.latencyMs, std::optional<qint64>(1234));
    EXPECT_EQ(reply.sources, std::optional<QStringList>(QStringList{QStringLiteral("notas.md")}));
    EXPECT_EQ(model->lastReply(), QStringLiteral("Respuesta entera"));
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_TRUE(records(QStringLiteral("stream.fail")).isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(readFile(historyPath())).array().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, StreamFallbackTest,
    ::testing::Values(FallbackCase{"OnlyDone", {}, 2},
                      FallbackCase{"BlankOnceCleaned", {QStringLiteral("{"), QStringLiteral("\"content\": \"\""), QStringLiteral("}")}, 3},
                      FallbackCase{"OnlyReasoning", {QStringLiteral("<think>mmm"), QStringLiteral("</think>\n ")}, 3}),
    [](const ::testing::TestParamInfo<FallbackCase> &info) { return std::string(info.param.name); });

struct FailureCase
{
    const char *name;
    bool dropped;   // the connection drops after the first token; else the status below
    int status;
    const char *description;   // how the warning names the failure
};

class StreamFailureTest : public ChatTurnsTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(StreamFailureTest, AFailedStreamDropsItsPartialReplyAndFallsBack)
{
    const FailureCase &c = GetParam();
    const auto model = readyModel();
    ScriptedReply stream = TestEngine::tokenStream({QStringLiteral("Par"), QStringLiteral("cial")}, false);
    if (c.dropped) {
        // With a length announced: Qt 6.4 sometimes takes a chunked body cut short as complete.
        stream.framing = ScriptedReply::Framing::contentLength;
        stream.chunkDelay = 100ms;
        // Inside the second piece, a frame after the first was shown.
        stream.closeAfterBodyBytes = stream.chunks.first().size() + 1;
    } else {
        stream = ScriptedReply::text("busy", c.status);
    }
    engine().route("POST", QStringLiteral("/api/stream"), stream);
    const auto shown = watchTexts(*model, [](const ChatMessage &m) { return m.role == ChatMessage::Role::robot; });

    send(*model, QStringLiteral("Hola"));

    EXPECT_EQ(*shown, c.dropped ? QStringList{QStringLiteral("Par")} : QStringList());
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Hola"), QStringLiteral("robot: ") + TestEngine::defaultAnswer()}));
    const QStringList warnings = records(QStringLiteral("stream.fail"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("WARN stream.fail: ") + QString::fromUtf8(c.description)))
        << warnings.first().toStdString();
    EXPECT_TRUE(warnings.first().endsWith(QStringLiteral(" — falling back to voiceTurn")));
    EXPECT_EQ(engine().requests(QStringLiteral("/v1/voice/turn")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Failures, StreamFailureTest,
                         ::testing::Values(FailureCase{"Dropped", true, 200, ""},
                                           FailureCase{"ServerError", false, 500, "HTTP 500"},
                                           FailureCase{"NotFound", false, 404, "HTTP 404"}),
                         [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// A reply cut on the way is never a reply: stopped in the middle of a line (even where Qt
// reports a chunked body cut on a kept-alive connection as complete), or dropped with more
// promised, the partial text is dropped, the turn falls back to a voice turn and only that
// answer is saved.
struct CutCase
{
    const char *name;
    ScriptedReply::Framing framing;
    bool inTheMiddleOfALine;
};

class CutStreamTest : public ChatTurnsTest, public ::testing::WithParamInterface<CutCase>
{
};

TEST_P(CutStreamTest, IsNeverSavedAsAReply)
{
    const CutCase &c = GetParam();
    const auto model = readyModel();
    // A whole reply first, whose connection is kept alive for the next.
    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Entera")}));
    send(*model, QStringLiteral("Primero"));
    ASSERT_EQ(lines(*model).last(), QStringLiteral("robot: Entera"));
    // Then one whose second piece comes a few frames after the first, before it stops short.
    // Where the headers promise the body, they promise its closing line too.
    ScriptedReply stream = TestEngine::tokenStream({QStringLiteral("Antes del corte "), QStringLiteral("café y más")},
                                                   c.framing != ScriptedReply::Framing::untilClose);
    stream.framing = c.framing;
    stream.chunkDelay = 50ms;
    const qint64 cutAt = stream.chunks.at(0).size() + (c.inTheMiddleOfALine ? 40 : stream.chunks.at(1).size());
    if (c.framing == ScriptedReply::Framing::untilClose) {
        // No length: the end of the connection is the end of the body, and Qt sees no error.
        stream.chunks[1].truncate(cutAt - stream.chunks.at(0).size());
    } else {
        // Dropped inside or right after the second chunk, the headers having promised more.
        stream.closeAfterBodyBytes = cutAt;
    }
    engine().route("POST", QStringLiteral("/api/stream"), stream);
    const auto shown = watchTexts(*model, [](const ChatMessage &m) { return m.role == ChatMessage::Role::robot; });

    send(*model, QStringLiteral("Hola"));

    const QList<test::RecordedRequest> streams = engine().requests(QStringLiteral("/api/stream"));
    ASSERT_EQ(streams.size(), 2);
    if (c.framing == ScriptedReply::Framing::chunked) {
        EXPECT_EQ(streams.at(1).clientPort, streams.at(0).clientPort) << "not on the kept-alive connection";
    }
    ASSERT_FALSE(shown->isEmpty());
    EXPECT_TRUE(shown->contains(QStringLiteral("Antes del corte")));
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Primero"), QStringLiteral("robot: Entera"), QStringLiteral("user: Hola"),
                                          QStringLiteral("robot: ") + TestEngine::defaultAnswer()}));
    const QJsonArray saved = QJsonDocument::fromJson(readFile(historyPath())).array();
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved.at(3).toObject().value(QStringLiteral("text")).toString(), TestEngine::defaultAnswer());
    const QStringList warnings = records(QStringLiteral("stream.fail"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().endsWith(QStringLiteral(" — falling back to voiceTurn")));
    EXPECT_EQ(engine().requests(QStringLiteral("/v1/voice/turn")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, CutStreamTest,
    ::testing::Values(CutCase{"DroppedInsideAChunk", ScriptedReply::Framing::chunked, true},
                      CutCase{"DroppedBetweenLinesWithMorePromised", ScriptedReply::Framing::contentLength, false},
                      CutCase{"ClosedInTheMiddleOfALine", ScriptedReply::Framing::untilClose, true}),
    [](const ::testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

// A reply that stops after a whole line without "data: [DONE]" and without a failure is the
// reply: shown, kept and saved as one that closed, with no fallback and no warning.
class StreamWithoutDoneTest : public ChatTurnsTest, public ::testing::WithParamInterface<ScriptedReply::Framing>
{
};

TEST_P(StreamWithoutDoneTest, IsKeptAsTheReply)
{
    const auto model = readyModel();
    ScriptedReply stream = TestEngine::tokenStream({QStringLiteral("Sin cierre "), QStringLiteral("pero entera")}, false);
    // Chunked: the body's end is announced; until close: the closed connection is its end.
    stream.framing = GetParam();
    stream.chunkDelay = 50ms;
    engine().route("POST", QStringLiteral("/api/stream"), stream);

    send(*model, QStringLiteral("Hola"));

    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Hola"), QStringLiteral("robot: Sin cierre pero entera")}));
    EXPECT_TRUE(model->messages()->messages().at(1).latencyMs.has_value());
    EXPECT_EQ(model->lastReply(), QStringLiteral("Sin cierre pero entera"));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    const QJsonArray saved = QJsonDocument::fromJson(readFile(historyPath())).array();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.at(1).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Sin cierre pero entera"));
    EXPECT_TRUE(records(QStringLiteral("stream.fail")).isEmpty());
    EXPECT_TRUE(engine().requests(QStringLiteral("/v1/voice/turn")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Endings, StreamWithoutDoneTest,
                         ::testing::Values(ScriptedReply::Framing::chunked, ScriptedReply::Framing::untilClose),
                         [](const ::testing::TestParamInfo<ScriptedReply::Framing> &info) {
                             return std::string(info.param == ScriptedReply::Framing::chunked ? "Chunked" : "ClosedAfterAWholeLine");
                         });

// A complete reply whose bytes end with something that cannot be a cut line (white space, a
// comment, a data line whose JSON is whole) is kept as the reply, and so is one that came to
// the length it announced, whatever its last line; a data line that may have been cut (no
// length to count), or a connection dropped with more promised, is not, and the turn falls
// back to a voice turn.
struct TrailingCase
{
    const char *name;
    QByteArray fragment;
    bool dropped;
    const char *reply;   // the robot's message; nullptr: the voice turn's answer
    ScriptedReply::Framing framing = ScriptedReply::Framing::contentLength;
};

class TrailingFragmentTest : public ChatTurnsTest, public ::testing::WithParamInterface<TrailingCase>
{
};

TEST_P(TrailingFragmentTest, KeepsTheReplyUnlessTheStreamWasCut)
{
    const TrailingCase &c = GetParam();
    const auto model = readyModel();
    ScriptedReply stream = TestEngine::tokenStream({QStringLiteral("Respuesta "), QStringLiteral("entera")}, false);
    stream.framing = c.framing;
    stream.chunkDelay = 20ms;
    const qsizetype whole = stream.wholeBody().size();
    stream.chunks.append(c.fragment);
    if (c.dropped) {
        stream.chunks.append("\ndata: más\n");
        stream.closeAfterBodyBytes = whole + c.fragment.size();
    }
    engine().route("POST", QStringLiteral("/api/stream"), stream);

    send(*model, QStringLiteral("Hola"));

    const QString reply = c.reply ? QString::fromUtf8(c.reply) : TestEngine::defaultAnswer();
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Hola"), QStringLiteral("robot: ") + reply}));
    EXPECT_EQ(savedLines(), (QStringList{QStringLiteral("user: Hola"), QStringLiteral("robot: ") + reply}));
    EXPECT_EQ(records(QStringLiteral("stream.fail")).size(), c.reply ? 0 : 1);
    EXPECT_EQ(engine().requests(QStringLiteral("/v1/voice/turn")).size(), c.reply ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TrailingFragmentTest,
    ::testing::Values(TrailingCase{"Blank", " ", false, "Respuesta entera"},
                      TrailingCase{"Tab", "\t", false, "Respuesta entera"},
                      TrailingCase{"KeepAliveComment", ": keep-alive", false, "Respuesta entera"},
                      TrailingCase{"WholeJsonDataLine", "data: {\"choices\":[{\"delta\":{\"content\":\" y más\"}}]}", false,
                                   "Respuesta entera y más"},
                      TrailingCase{"TextDataLineOfTheAnnouncedLength", "data:  y más", false, "Respuesta entera y más"},
                      TrailingCase{"CutDataLine", "data: {\"tok", false, nullptr, ScriptedReply::Framing::chunked},
                      TrailingCase{"TextDataLineClosedWithoutALength", "data:  y más", false, nullptr,
                                   ScriptedReply::Framing::untilClose},
                      TrailingCase{"TransportError", ": keep-alive", true, nullptr}),
    [](const ::testing::TestParamInfo<TrailingCase> &info) { return std::string(info.param.name); });

// Past the reply limits a turn fails as a cut reply does, without the engine's bytes being kept:
// a stream line too long, a stream too long, then its fallback's answer past the voice turn's
// own limit as well, so the turn ends with the "too large" notice and nothing saved.
struct LimitCase
{
    const char *name;
    QList<QByteArray> chunks;
    const char *why;   // in the warning
};

QList<QByteArray> tokenLines(int count, qsizetype length)
{
    return QList<QByteArray>(count, QByteArray("data: ") + QByteArray(length, 'y') + "\n");
}

class ReplyLimitTest : public ChatTurnsTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P(ReplyLimitTest, EndsTheTurnWithTheFailureTextsAndStoresOnlyTheQuestion)
{
    const LimitCase &c = GetParam();
    AppModel::Options options = readinessOptions();
    options.replyByteLimit = 64 * 1024;
    options.voiceTurnReplyByteLimit = 96 * 1024;
    const auto model = readyModel(options);
    ScriptedReply stream = ScriptedReply::eventStream({});
    stream.chunks = c.chunks;
    // Paced, so that the client gives up long before the engine is done.
    stream.chunkDelay = 10ms;
    engine().route("POST", QStringLiteral("/api/stream"), stream);
    const QByteArray answer = QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                                        {QStringLiteral("answer"), QString(100 * 1024, u'a')}})
                                  .toJson(QJsonDocument::Compact);
    engine().route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::json(answer));

    send(*model, QStringLiteral("Hola"));

    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Hola"),
                                          QStringLiteral("system: Error: Respuesta demasiado grande: más de 96 KiB")}));
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    // The question went to disk when the turn started; the failure notice does not.
    EXPECT_EQ(savedLines(), QStringList{QStringLiteral("user: Hola")});
    const QStringList warnings = records(QStringLiteral("stream.fail"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(QString::fromUtf8(c.why))) << warnings.first().toStdString();
    const QStringList tooLarge = records(QStringLiteral("http.post.too_large"));
    ASSERT_EQ(tooLarge.size(), 1);
    EXPECT_TRUE(tooLarge.first().contains(QStringLiteral("url=/v1/voice/turn Respuesta demasiado grande: más de 96 KiB")))
        << tooLarge.first().toStdString();
    // The stream's connection was closed long before the engine was done with it.
    EXPECT_TRUE(test::waitUntil([&] { return engine().repliesInProgress() == 0; }));
    EXPECT_GE(engine().abandonedReplies(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ReplyLimitTest,
    ::testing::Values(
        LimitCase{"OneLongLine", ScriptedReply::split("data: " + QByteArray(200 * 1024, 'x'), 16 * 1024),
                  "Respuesta demasiado grande: más de 64 KiB"},
        LimitCase{"ManyTokens", tokenLines(100, 1000),
                  "Respuesta demasiado grande: más de 64 KiB"}),
    [](const ::testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

TEST_F(ChatTurnsTest, ThoughtsAndToolCallsBecomeTheStatusLineAndTokensTheirOwnMessage)
{
    const auto model = readyModel();
    model->messages()->append(ChatMessage(ChatMessage::Role::user, QStringLiteral("¿Qué hay en mis notas?")));
    AppModel::StreamedReply reply;

    model->applyStreamEvent(reply, KavrinStreamEvent::thought(QStringLiteral("  buscando en las notas…")));
    EXPECT_EQ(model->stepLine(), QStringLiteral("  buscando en las notas…"));
    model->applyStreamEvent(reply, KavrinStreamEvent::toolCall(QStringLiteral("files"), QStringLiteral("read")));
    EXPECT_EQ(model->stepLine(), QStringLiteral("⚡️ files: read"));
    model->applyStreamEvent(reply, KavrinStreamEvent::done());
    EXPECT_EQ(model->messages()->count(), 1);

    model->applyStreamEvent(reply, KavrinStreamEvent::token(QStringLiteral("<think>x</think> Tres")));
    model->applyStreamEvent(reply, KavrinStreamEvent::token(QStringLiteral(" notas")));
    model->showStreamedReply(reply);
    ASSERT_EQ(model->messages()->count(), 2);
    const ChatMessage message = model->messages()->messages().at(1);
    EXPECT_EQ(message.id, reply.placeholder);
    EXPECT_EQ(message.role, ChatMessage::Role::robot);
    EXPECT_EQ(message.text, QStringLiteral("Tres notas"));
    EXPECT_EQ(message.timestamp, fixedNow());
    // A reply whose message is gone writes nowhere.
    model->messages()->remove(reply.placeholder);
    model->applyStreamEvent(reply, KavrinStreamEvent::token(QStringLiteral(" más")));
    model->showStreamedReply(reply);
    EXPECT_EQ(model->messages()->count(), 1);
}

TEST_F(ChatTurnsTest, TokensThatArriveWithinOneFrameChangeTheMessageOnce)
{
    AppModel::Options options = readinessOptions();
    options.streamFrameInterval = 40ms;
    const auto model = readyModel(options);
    AppModel::StreamedReply reply;
    const auto shown = watchTexts(*model, [](const ChatMessage &m) { return m.role == ChatMessage::Role::robot; });
    QSignalSpy inserted(model->messages(), &ChatMessageList::rowsInserted);

    // A burst: the message is there at once, its text comes with the frame.
    QString whole;
    for (int i = 0; i < 5000; ++i) {
        const QString token = QStringLiteral("t%1 ").arg(i);
        whole += token;
        model->applyStreamEvent(reply, KavrinStreamEvent::token(token));
    }
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_TRUE(shown->isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !shown->isEmpty(); }));
    EXPECT_EQ(*shown, QStringList{whole.trimmed()});

    // The next tokens again wait for their frame, and show together.
    model->applyStreamEvent(reply, KavrinStreamEvent::token(QStringLiteral("uno ")));
    model->applyStreamEvent(reply, KavrinStreamEvent::token(QStringLiteral("dos")));
    EXPECT_EQ(shown->size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return shown->size() == 2; }));
    EXPECT_EQ(shown->constLast(), whole + QStringLiteral("uno dos"));
    EXPECT_EQ(model->messages()->messages().constLast().text, whole + QStringLiteral("uno dos"));
}

// ---- Refused turns --------------------------------------------------------------------------

TEST_F(ChatTurnsTest, ABlankDraftSendsNothing)
{
    const auto model = readyModel();
    model->setDraft(QStringLiteral(" \n\t "));
    runTask(model->sendDraftTask());
    EXPECT_EQ(model->messages()->count(), 0);
    EXPECT_EQ(model->draft(), QStringLiteral(" \n\t "));
    EXPECT_EQ(engine().requestCount(), 0);
    EXPECT_TRUE(records(QStringLiteral("chat.send")).isEmpty());
}

TEST_F(ChatTurnsTest, ASendWhileThinkingChangesNothing)
{
    const auto model = readyModel();
    ScriptedReply slow = TestEngine::tokenStream({QStringLiteral("tarde")});
    slow.headerDelay = 300ms;
    engine().route("POST", QStringLiteral("/api/stream"), slow);
    model->setDraft(QStringLiteral("primera"));
    model->sendDraft();
    ASSERT_TRUE(test::waitUntil([&] { return model->state() == KavrinState::thinking; }));

    model->setDraft(QStringLiteral("segunda"));
    runTask(model->sendDraftTask());
    EXPECT_EQ(model->draft(), QStringLiteral("segunda"));
    EXPECT_EQ(lines(*model), QStringList{QStringLiteral("user: primera")});

    ASSERT_TRUE(test::waitUntil([&] { return model->stepLine() == QStringLiteral("Ready"); }));
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: primera"), QStringLiteral("robot: tarde")}));
    EXPECT_EQ(records(QStringLiteral("chat.send")).size(), 1);
}

TEST_F(ChatTurnsTest, AnEngineThatStaysOfflineAddsNoMessageAndNamesTheFirstFailingStep)
{
    putModelFile(QStringLiteral("chat-a.gguf"));
    const auto model = makeReadyModel();
    model->models()->setModelInRAM(true);   // loaded before the engine went away
    model->setDraft(QStringLiteral("Hola"));

    runTask(model->sendDraftTask());

    EXPECT_EQ(records(QStringLiteral("boot.start")).size(), 1);
    EXPECT_EQ(model->messages()->count(), 0);
    EXPECT_EQ(model->draft(), QStringLiteral("Hola"));
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Motor de IA no encontrado en ") + engineFolder());
}

// ---- Text voice turn ------------------------------------------------------------------------

TEST_F(ChatTurnsTest, WithSpokenRepliesTheTurnIsOneVoiceTurnWhoseAudioPlaysForTwoSeconds)
{
    const auto model = readyModel();
    model->setSpeakEnabled(true);
    const std::vector<float> samples(8000 * 5, 0.25f);
    const QByteArray wav = PCMRecorder::wav(samples, 8000);
    QJsonObject reply = voiceAnswer(QStringLiteral("Escucha esto"));
    reply.insert(QStringLiteral("audio_base64"), QString::fromLatin1(wav.toBase64()));
    answerVoiceTurns(reply);
    QList<KavrinState> states;
    QObject::connect(model.get(), &AppModel::stateChanged, [&] { states.append(model->state()); });
    QStringList stepLines;
    QObject::connect(model.get(), &AppModel::stepLineChanged, [&] { stepLines.append(model->stepLine()); });
    const QString prompt = model->wrapForKavrin(QStringLiteral("Háblame"));

    send(*model, QStringLiteral("Háblame"));

    EXPECT_TRUE(engine().requests(QStringLiteral("/api/stream")).isEmpty());
    EXPECT_EQ(bodies(QStringLiteral("/v1/voice/turn")),
              (QList<QJsonObject>{{{QStringLiteral("session_id"), model->sessionId()},
                                   {QStringLiteral("text_fallback"), prompt},
                                   {QStringLiteral("speak"), true}}}));
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Háblame"), QStringLiteral("robot: Escucha esto")}));
    EXPECT_EQ(states, (QList<KavrinState>{KavrinState::thinking, KavrinState::speaking, KavrinState::idle}));
    EXPECT_EQ(stepLines, (QStringList{QStringLiteral("Thinking…"), QStringLiteral("Speaking"), QStringLiteral("Ready")}));
    // Five seconds of audio get two: played, a two-second wait, stopped.
    EXPECT_EQ(speaker->plays, 1);
    EXPECT_TRUE(clock->sleeps.contains(2000ms));
    EXPECT_EQ(speaker->events.last(), QStringLiteral("playback stopped"));
    EXPECT_FALSE(model->audio()->isPlaying());
    EXPECT_EQ(model->audioLevel(), 0);
    EXPECT_TRUE(model->audio()->onChange());
    EXPECT_TRUE(voice->spoken.isEmpty());   // never the system voice on this road
}

// A stop as the reply shows, while its long audio is still being decoded: the audio never
// starts.
TEST_F(ChatTurnsTest, AStopWhileTheReplyAudioIsDecodedMeansItNeverPlays)
{
    const auto model = readyModel();
    model->setSpeakEnabled(true);
    // A minute of audio: past a megabyte in Base64, decoded off the GUI thread.
    QJsonObject reply = voiceAnswer(QStringLiteral("Escucha esto"));
    reply.insert(QStringLiteral("audio_base64"),
                 QString::fromLatin1(PCMRecorder::wav(std::vector<float>(8000 * 60, 0.25f), 8000).toBase64()));
    answerVoiceTurns(reply);
    // The decode is held from the moment the reply shows, until the stop has been made.
    std::optional<test::GlobalPoolHold> pool;
    QObject::connect(model->messages(), &ChatMessageList::rowsInserted, model.get(), [&] {
        if (pool || lines(*model).constLast() != QStringLiteral("robot: Escucha esto"))
            return;
        pool.emplace();
        QMetaObject::invokeMethod(
            model.get(),
            [&] {
                model->stop();
                pool->release();
            },
            Qt::QueuedConnection);
    });

    send(*model, QStringLiteral("Háblame"));

    ASSERT_TRUE(pool);
    EXPECT_EQ(speaker->plays, 0);
    EXPECT_FALSE(model->audio()->isPlaying());
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Háblame"), QStringLiteral("robot: Escucha esto")}));
    EXPECT_EQ(savedLines(), lines(*model));
}

TEST_F(ChatTurnsTest, ReplyAudioThatIsNotStrictBase64IsNotPlayed)
{
    const auto model = readyModel();
    model->setSpeakEnabled(true);
    const QByteArray wav = PCMRecorder::wav(std::vector<float>(8000, 0.25f), 8000);
    QJsonObject reply = voiceAnswer(QStringLiteral("Sin audio"));
    const QString encoded = QString::fromLatin1(wav.toBase64());
    reply.insert(QStringLiteral("audio_base64"), encoded.left(40) + QLatin1Char('\n') + encoded.mid(40));
    answerVoiceTurns(reply);

    send(*model, QStringLiteral("Hola"));

    EXPECT_EQ(speaker->plays, 0);
    EXPECT_FALSE(clock->sleeps.contains(2000ms));
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
}

TEST_F(ChatTurnsTest, WithTheCameraOnASuccessfulReplyKeepsTheFrameOnTheUserMessage)
{
    const auto model = readyModel();
    runTask(model->media()->startCamera());
    FakeCamera::deliver(*camera, makeBgraFrame(QSize(40, 30), Qt::red, Qt::blue));

    send(*model, QStringLiteral("¿Qué ves?"));

    const QList<QJsonObject> turns = bodies(QStringLiteral("/v1/voice/turn"));
    ASSERT_EQ(turns.size(), 1);
    const QByteArray frame = QByteArray::fromBase64(turns.first().value(QStringLiteral("frame_base64")).toString().toLatin1());
    EXPECT_EQ(QImage::fromData(frame, "JPEG").size(), QSize(40, 30));
    EXPECT_FALSE(turns.first().value(QStringLiteral("speak")).toBool());
    EXPECT_EQ(records(QStringLiteral("chat.send")), QStringList{QStringLiteral("CRUMB chat.send camera=1 chars=9")});
    const QList<ChatMessage> messages = model->messages()->messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.at(0).imageData, std::optional<QByteArray>(frame));
    EXPECT_EQ(messages.at(1).text, TestEngine::defaultAnswer());

    // A failed turn keeps no picture.
    engine().route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::text("no", 404));
    send(*model, QStringLiteral("¿Y ahora?"));
    ASSERT_EQ(model->messages()->count(), 4);
    EXPECT_FALSE(model->messages()->messages().at(2).imageData);
}

struct VoiceFailureCase
{
    const char *name;
    const char *language;
    int status;      // 0: the connection drops
    QByteArray body;
    bool engineClass;
    const char *stepLine;
    const char *notice;   // the failure notice's beginning
};

class VoiceFailureTest : public ChatTurnsTest, public ::testing::WithParamInterface<VoiceFailureCase>
{
};

TEST_P(VoiceFailureTest, EachFailureClassHasItsStatusLineAndNotice)
{
    const VoiceFailureCase &c = GetParam();
    const auto model = readyModel();
    OrvantaL10n::shared().setManual(QString::fromLatin1(c.language));
    model->setSpeakEnabled(true);
    ScriptedReply failure = ScriptedReply::text(c.body, c.status == 0 ? 200 : c.status);
    if (c.status == 0)
        failure.closeAfterBodyBytes = 0;
    engine().route("POST", QStringLiteral("/v1/voice/turn"), failure);

    send(*model, QStringLiteral("Hola"));

    const QList<ChatMessage> messages = model->messages()->messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages.at(0).text, QStringLiteral("Hola"));
    EXPECT_EQ(messages.at(1).role, ChatMessage::Role::system);
    EXPECT_TRUE(messages.at(1).text.startsWith(QString::fromUtf8(c.notice))) << messages.at(1).text.toStdString();
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_EQ(model->stepLine(), QString::fromUtf8(c.stepLine));
    EXPECT_EQ(model->kavrinOnline(), !c.engineClass);
    // A failed turn writes nothing more than its question, stored when the turn started.
    EXPECT_EQ(savedLines(), QStringList{QStringLiteral("user: Hola")});
    if (c.engineClass) {
        // A boot follows on its own.
        EXPECT_TRUE(test::waitUntil([] { return !records(QStringLiteral("boot.start")).isEmpty(); }));
    } else {
        EXPECT_TRUE(records(QStringLiteral("boot.start")).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, VoiceFailureTest,
    ::testing::Values(
        VoiceFailureCase{"ServerError", "es", 503, "ocupado", true, "Motor desconectado", "Error: HTTP 503: ocupado"},
        VoiceFailureCase{"ServerErrorEnglish", "en", 500, "down", true, "Engine offline", "Error: HTTP 500: down"},
        VoiceFailureCase{"Dropped", "en", 0, "{\"answer\":\"x\"}", true, "Engine offline", "Error: "},
        VoiceFailureCase{"NotFound", "es", 404, "nope", false, "Listo", "Error: HTTP 404: nope"},
        VoiceFailureCase{"Undecodable", "en", 200, " \n ", false, "Ready", "Error: Respuesta no interpretada: "}),
    [](const ::testing::TestParamInfo<VoiceFailureCase> &info) { return std::string(info.param.name); });

TEST_F(ChatTurnsTest, AVoiceTurnAnsweringNothingUnloadsTheModelAndSaysSo)
{
    const auto model = readyModel();
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    model->setSpeakEnabled(true);
    answerVoiceTurns(voiceAnswer(QStringLiteral(" \n\t ")));

    send(*model, QStringLiteral("Hola"));

    const QString notice = QStringLiteral("El archivo está en disco, pero el motor no cargó el modelo. Reintenta o reinicia.");
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Hola"), QStringLiteral("system: ") + notice}));
    EXPECT_EQ(model->stepLine(), notice);
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_FALSE(model->models()->modelInRAM());
    EXPECT_EQ(records(QStringLiteral("chat.empty_answer")), QStringList{QStringLiteral("ERROR chat.empty_answer")});
}

// ---- Latency --------------------------------------------------------------------------------

TEST_F(ChatTurnsTest, ALatencyNoIntegerCanHoldIsStoredAsAbsent)
{
    const auto model = readyModel();
    model->setSpeakEnabled(true);
    QJsonObject reply = voiceAnswer(QStringLiteral("Rápido"));
    reply.insert(QStringLiteral("latency_ms"), 1e300);
    answerVoiceTurns(reply);

    send(*model, QStringLiteral("Hola"));

    ASSERT_EQ(model->messages()->count(), 2);
    EXPECT_EQ(model->messages()->messages().at(1).text, QStringLiteral("Rápido"));
    EXPECT_FALSE(model->messages()->messages().at(1).latencyMs);
}

TEST(ReplyLatency, WholeMillisecondsOrNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        std::optional<double> in;
        std::optional<qint64> out;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {42.9, 42},
        {-1.9, -1},
        {0.0, 0},
        {9.2e18, qint64(9200000000000000000)},
        {-9223372036854775808.0, std::numeric_limits<qint64>::min()},
        {9223372036854775808.0, std::nullopt},
        {-9.3e18, std::nullopt},
        {1e300, std::nullopt},
        {nan, std::nullopt},
        {inf, std::nullopt},
        {-inf, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppModel::replyLatency(c.in), c.out) << (c.in ? *c.in : -0.0);
}

// ---- A new conversation while a turn runs ----------------------------------------------------

// The engine answers every question with "ANSWER TO: " and the question; the first voice turn
// only long after any deadline here, so a turn left running would still be waiting for it.
class TurnInFlightTest : public ChatTurnsTest
{
protected:
    // After the model is ready: its warm-up is a voice turn too.
    void answerWithTheQuestion(bool firstLate)
    {
        engine().route("POST", QStringLiteral("/v1/voice/turn"), [late = std::make_shared<bool>(firstLate)](const test::RecordedRequest &request) {
            const QString prompt = request.jsonObject().value(QStringLiteral("text_fallback")).toString();
            const QString question = prompt.contains(QStringLiteral("OLD QUESTION")) ? QStringLiteral("OLD QUESTION")
                                                                                    : QStringLiteral("NEW QUESTION");
            ScriptedReply reply = ScriptedReply::json(
                QJsonDocument(voiceAnswer(QStringLiteral("ANSWER TO: ") + question)).toJson(QJsonDocument::Compact));
            if (std::exchange(*late, false))
                reply.headerDelay = 60s;
            return reply;
        });
    }

    // The new conversation holds only its own turn, on disk too, and the engine is still up.
    void expectOnlyTheNewTurn(AppModel &model)
    {
        EXPECT_TRUE(lines(model).isEmpty());
        EXPECT_EQ(model.state(), KavrinState::idle);
        EXPECT_EQ(readFile(historyPath()), QByteArray("[]"));
        EXPECT_TRUE(model.kavrinOnline());
        model.setSpeakEnabled(true);
        send(model, QStringLiteral("NEW QUESTION"));
        EXPECT_EQ(lines(model), (QStringList{QStringLiteral("user: NEW QUESTION"), QStringLiteral("robot: ANSWER TO: NEW QUESTION")}));
        EXPECT_EQ(savedLines(), lines(model));
    }
};

// A voice turn (spoken replies on) still waiting for its answer when a new chat starts: its
// request is given up and it ends at once, adding nothing, and the engine is not blamed.
TEST_F(TurnInFlightTest, ANewChatEndsAVoiceTurnStillWaitingForItsAnswer)
{
    const auto model = readyModel();
    answerWithTheQuestion(true);
    model->setSpeakEnabled(true);
    model->setDraft(QStringLiteral("OLD QUESTION"));
    QCoro::Task<> turn = model->sendDraftTask();
    ASSERT_TRUE(test::waitUntil([&] { return engine().requests(QStringLiteral("/v1/voice/turn")).size() == 1; }));
    ASSERT_EQ(model->state(), KavrinState::thinking);

    model->newSession();
    ASSERT_TRUE(test::waitUntil([&] { return turn.isReady(); }));
    EXPECT_EQ(records(QStringLiteral("chat.turn.ended_with_conversation")).size(), 1);

    EXPECT_EQ(engine().requests(QStringLiteral("/v1/voice/turn")).size(), 1);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    expectOnlyTheNewTurn(*model);
}

// A streamed reply under way when a new chat starts, whose stream the engine would cut a moment
// later: the stream ends with the old conversation, so the text voice turn it would fall back
// to is never asked.
TEST_F(TurnInFlightTest, ANewChatEndsAStreamBeforeItsCutCanBeAskedAgain)
{
    const auto model = readyModel();
    answerWithTheQuestion(false);
    ScriptedReply cut = TestEngine::tokenStream({QStringLiteral("Poco"), QStringLiteral(" a poco.")}, false);
    ASSERT_EQ(cut.chunks.size(), 2);
    cut.chunkDelay = 2s;
    cut.closeAfterBodyBytes = cut.chunks.first().size() + 4;
    engine().route("POST", QStringLiteral("/api/stream"), cut);
    model->setDraft(QStringLiteral("OLD QUESTION"));
    QCoro::Task<> turn = model->sendDraftTask();
    ASSERT_TRUE(test::waitUntil([&] { return lines(*model).size() == 2 && lines(*model).last() == QStringLiteral("robot: Poco"); }));

    model->clearChat();
    ASSERT_TRUE(test::waitUntil([&] { return turn.isReady(); }));
    EXPECT_EQ(records(QStringLiteral("chat.turn.ended_with_conversation")).size(), 1);

    EXPECT_TRUE(engine().requests(QStringLiteral("/v1/voice/turn")).isEmpty());
    EXPECT_TRUE(records(QStringLiteral("stream.fail")).isEmpty());
    expectOnlyTheNewTurn(*model);
}

// A spoken reply the engine fails with a server error while a new chat starts: the turn's probe
// of the engine still runs, and what it found is kept, but the new conversation's status line
// is not the old turn's to change, nor is a boot started for it.
TEST_F(TurnInFlightTest, ANewChatWhileAFailedTurnProbesTheEngineLeavesTheStatusLineAlone)
{
    const auto model = readyModel();
    newChatWhileAFailedTurnProbes(*model);
    QSignalSpy probed(model.get(), &AppModel::engineProbeChanged);
    model->setSpeakEnabled(true);
    model->setDraft(QStringLiteral("OLD QUESTION"));
    QCoro::Task<> turn = model->sendDraftTask();

    ASSERT_TRUE(test::waitUntil([&] { return turn.isReady(); }, 20s));
    EXPECT_EQ(records(QStringLiteral("chat.turn.ended_with_conversation")).size(), 1);
    EXPECT_GE(probed.size(), 1);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_FALSE(model->booting());
    EXPECT_TRUE(records(QStringLiteral("boot.start")).isEmpty());
    EXPECT_TRUE(lines(*model).isEmpty());
    EXPECT_EQ(readFile(historyPath()), QByteArray("[]"));
}

// A turn sent while the model is not loaded waits for its warm-up; one sent while the engine is
// offline waits for its boot. A new chat meanwhile ends it: when the wait is over, the turn says
// nothing, neither in the new conversation nor in the status line (the boot's own closing line
// stands), and asks the engine nothing more.
struct EndedWaitCase
{
    const char *name;
    bool warmUp;   // else a boot
    const char *stepLine;
};

class EndedWhileWaitingTest : public TurnInFlightTest, public ::testing::WithParamInterface<EndedWaitCase>
{
};

TEST_P(EndedWhileWaitingTest, ATurnWhoseConversationEndedWhileItWaitedSaysNothing)
{
    const EndedWaitCase &c = GetParam();
    // The boot waits three seconds for an engine it started.
    AppModel::Options options = readinessOptions();
    options.supervisor.spawnWaitSeconds = 3;
    options.supervisor.pollSleep = 500ms;
    const auto model = readyModel(options);
    if (c.warmUp) {
        ScriptedReply empty = ScriptedReply::json(R"({"answer":""})");
        empty.headerDelay = 2s;
        engine().route("POST", QStringLiteral("/v1/voice/turn"), empty);
        model->models()->setModelInRAM(false);
    } else {
        // The engine has gone; the boot starts one that never listens, and waits for it.
        engineDown();
        runTask(model->refreshHealth());
        installTestEngine();
        qputenv("KAVRIN_TEST_ENGINE_NEVER_LISTEN", "1");
    }
    model->setDraft(QStringLiteral("OLD QUESTION"));
    QCoro::Task<> turn = model->sendDraftTask();
    if (c.warmUp)
        ASSERT_TRUE(test::waitUntil([&] { return engine().requests(QStringLiteral("/v1/voice/turn")).size() == 1; }));
    else
        ASSERT_TRUE(test::waitUntil([] { return !records(QStringLiteral("engine.spawn")).isEmpty(); }));

    model->newSession();
    ASSERT_EQ(model->stepLine(), QStringLiteral("Ready"));
    ASSERT_TRUE(test::waitUntil([&] { return turn.isReady(); }, 20s));

    EXPECT_TRUE(lines(*model).isEmpty());
    EXPECT_EQ(readFile(historyPath()), QByteArray("[]"));
    EXPECT_EQ(model->stepLine(), QString::fromUtf8(c.stepLine));
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_EQ(model->draft(), QString());
    if (c.warmUp) {
        // What the warm-up found is still recorded.
        EXPECT_FALSE(model->models()->modelInRAM());
        EXPECT_EQ(records(QStringLiteral("warmup.empty")).size(), 1);
        EXPECT_EQ(engine().requests(QStringLiteral("/v1/voice/turn")).size(), 1);
        EXPECT_TRUE(engine().requests(QStringLiteral("/api/stream")).isEmpty());
    } else {
        EXPECT_FALSE(model->kavrinOnline());
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, EndedWhileWaitingTest,
                         ::testing::Values(EndedWaitCase{"WarmUp", true, "Ready"},
                                           // What the boot says of an engine found but silent.
                                           EndedWaitCase{"Boot", false, "Loading model into memory…"}),
                         [](const ::testing::TestParamInfo<EndedWaitCase> &info) { return std::string(info.param.name); });

// ---- Prompt ---------------------------------------------------------------------------------

TEST_F(ChatTurnsTest, ThePromptHoldsTheSystemPromptTheRecentTurnsAndTheText)
{
    const auto model = readyModel();
    PersonalityProfile personality = model->personality();
    personality.systemPrompt = QStringLiteral("  Eres Nova.  ");
    model->setPersonality(personality);
    model->messages()->append(ChatMessage(ChatMessage::Role::user, QStringLiteral("hola")));
    model->messages()->append(ChatMessage(ChatMessage::Role::system, QStringLiteral("aviso")));
    model->messages()->append(ChatMessage(ChatMessage::Role::robot, QStringLiteral("¡hola!")));
    model->messages()->append(ChatMessage(ChatMessage::Role::user, QStringLiteral("busca en internet el tiempo")));

    EXPECT_EQ(model->wrapForKavrin(QStringLiteral("busca en internet el tiempo")),
              QStringLiteral("[SISTEMA]\nEres Nova. [AGENTIC AUTO-ROUTER: User intent detected. You have active tools: "
                             "web_search. Use them or confirm their availability if asked about tools or internet "
                             "search.]\n[/SISTEMA]\n\n[HISTORIAL_RECIENTE]\nUser: hola\nAssistant: ¡hola!\n"
                             "[/HISTORIAL_RECIENTE]\n\nbusca en internet el tiempo"));
}

// ---- One-shot question ----------------------------------------------------------------------

TEST_F(ChatTurnsTest, TheOneShotQuestionNeedsTheEngineOnlineAndLeavesTheChatAlone)
{
    engineUp();
    const auto offline = makeReadyModel();
    try {
        runTask(offline->sendMessageDirectTask(QStringLiteral("hola")));
        ADD_FAILURE() << "no error";
    } catch (const KavrinError &error) {
        EXPECT_EQ(error.kind(), KavrinError::Kind::badURL);
    }
    EXPECT_EQ(engine().requestCount(), 0);

    const auto model = readyModel();
    answerVoiceTurns(voiceAnswer(QStringLiteral("\n  Me llamo Nova. ")));
    QSignalSpy changes(model->messages(), &ChatMessageList::rowsInserted);
    const QString stepLine = model->stepLine();

    EXPECT_EQ(runTask(model->sendMessageDirectTask(QStringLiteral("  ¿Cómo te llamas? "))), QStringLiteral("Me llamo Nova."));
    EXPECT_EQ(bodies(QStringLiteral("/v1/voice/turn")),
              (QList<QJsonObject>{{{QStringLiteral("session_id"), model->sessionId()},
                                   {QStringLiteral("text_fallback"), QStringLiteral("  ¿Cómo te llamas? ")},
                                   {QStringLiteral("speak"), false}}}));
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(model->stepLine(), stepLine);
    EXPECT_FALSE(QFile::exists(historyPath()));

    engine().route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::text("lleno", 429));
    try {
        runTask(model->sendMessageDirectTask(QStringLiteral("otra")));
        ADD_FAILURE() << "no error";
    } catch (const KavrinError &error) {
        EXPECT_EQ(error.kind(), KavrinError::Kind::http);
        EXPECT_EQ(error.code(), 429);
    }
}

// QML gets the answer as a promise: fulfilled with the answer, rejected with the engine's error.
const QByteArray askingView = R"(
import QtQuick
import Orvanta
Item {
    required property AppModel model
    property string answer: ""
    property string failure: ""
    property string kind: ""
    property int code: 0
    function ask(text) {
        model.sendMessageDirect(text).then(a => { answer = a },
                                           e => { failure = e.message; kind = e.kind; code = e.code || 0 })
    }
}
)";

TEST_F(ChatTurnsTest, QmlGetsTheOneShotAnswerOrTheEngineErrorThroughAPromise)
{
    const auto model = readyModel();
    answerVoiceTurns(voiceAnswer(QStringLiteral(" Nova ")));
    test::ViewHarness view({120, 80});
    QObject *root = view.loadSource(askingView, {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
    ASSERT_TRUE(root);

    QMetaObject::invokeMethod(root, "ask", Q_ARG(QVariant, QVariant(QStringLiteral("¿Tu nombre?"))));
    ASSERT_TRUE(test::waitUntil([&] { return !root->property("answer").toString().isEmpty(); }));
    EXPECT_EQ(root->property("answer").toString(), QStringLiteral("Nova"));

    engine().route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::text("ocupado", 503));
    QMetaObject::invokeMethod(root, "ask", Q_ARG(QVariant, QVariant(QStringLiteral("¿Otra vez?"))));
    ASSERT_TRUE(test::waitUntil([&] { return !root->property("failure").toString().isEmpty(); }));
    EXPECT_EQ(root->property("failure").toString(), QStringLiteral("HTTP 503: ocupado"));
    EXPECT_EQ(root->property("kind").toString(), QStringLiteral("http"));
    EXPECT_EQ(root->property("code").toInt(), 503);
    EXPECT_EQ(model->messages()->count(), 0);
}

TEST_F(ChatTurnsTest, QmlAskingWhileTheEngineIsOfflineIsRejectedAtOnce)
{
    const auto model = makeReadyModel();
    test::ViewHarness view({120, 80});
    QObject *root = view.loadSource(askingView, {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
    ASSERT_TRUE(root);

    QMetaObject::invokeMethod(root, "ask", Q_ARG(QVariant, QVariant(QStringLiteral("hola"))));
    ASSERT_TRUE(test::waitUntil([&] { return !root->property("failure").toString().isEmpty(); }));
    EXPECT_EQ(root->property("failure").toString(), QStringLiteral("URL del motor local inválida"));
    EXPECT_EQ(root->property("kind").toString(), QStringLiteral("badURL"));
}

} // namespace
