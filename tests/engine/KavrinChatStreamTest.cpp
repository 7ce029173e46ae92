#include "engine/KavrinClient.h"
#include "engine/NetworkFailure.h"

#include "ClientTesting.h"
#include "OrvantaTest.h"
#include "TestEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

struct Drained
{
    QList<KavrinStreamEvent> events;
    std::exception_ptr failure;
};

QCoro::Task<Drained> drain(KavrinChatStream *stream)
{
    Drained drained;
    try {
        for (;;) {
            auto next = stream->next();
            std::optional<KavrinStreamEvent> event = co_await next;
            if (!event)
                break;
            drained.events.append(*event);
        }
    } catch (...) {
        drained.failure = std::current_exception();
    }
    co_return drained;
}

KavrinStreamEvent token(const char *text)
{
    return KavrinStreamEvent::token(QString::fromUtf8(text));
}

std::string describe(const QList<KavrinStreamEvent> &events)
{
    std::string text;
    for (const KavrinStreamEvent &event : events)
        text += event.kind() == KavrinStreamEvent::Kind::done ? "done | " : "token(" + event.text().toStdString() + ") | ";
    return text;
}

// One engine reply body and the events it must give. Unless the case is about how a reply
// ends, the body is closed by "data: [DONE]" and the events by `done`. Otherwise the body ends
// as given: after a whole line the stream ends normally, in the middle of a line it was cut
// and ends with a failure after its events.
struct LineCase
{
    const char *name;
    QByteArray body;
    QList<KavrinStreamEvent> events;
    enum Ending { closedByTheTest, complete, cut } ending = closedByTheTest;
};

QList<LineCase> lineCases()
{
    const KavrinStreamEvent done = KavrinStreamEvent::done();
    return {
        {"json_delta", "data: {\"choices\":[{\"delta\":{\"content\":\"Hola\"}}]}\n\n", {token("Hola")}},
        {"tokens_then_done",
         "data: {\"choices\":[{\"delta\":{\"content\":\"Hola\"}}]}\n\n"
         "data: {\"choices\":[{\"delta\":{\"content\":\", señor \xF0\x9F\x99\x82\"}}]}\n\n"
         "data: [DONE]\n\n",
         {token("Hola"), token(", señor 🙂"), done}, LineCase::complete},
        {"raw_text", "data: Hola mundo\n", {token("Hola mundo")}},
        {"raw_text_multibyte", "data: ¿Qué tal? 🇪🇸\n", {token("¿Qué tal? 🇪🇸")}},
        {"done_with_blanks_around", "   data: [DONE]   \ndata: nunca\n", {done}, LineCase::complete},
        {"lines_after_done_are_not_read", "data: uno\ndata: [DONE]\ndata: dos\n", {token("uno"), done}, LineCase::complete},
        {"done_without_its_line_end", "data: uno\ndata: [DONE]", {token("uno"), done}, LineCase::complete},
        {"two_blanks_before_done", "data:  [DONE]\n", {token(" [DONE]")}},
        {"blanks_after_the_first_stay", "data:   x  \n", {token("  x")}},
        {"skipped_lines", "data:Hola\n\nevent: message\nid: 7\nretry: 100\n: comentario\nDATA: no\ndata: fin\n", {token("fin")}},
        {"role_only_delta", "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n",
         {token("{\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}")}},
        {"empty_choices", "data: {\"choices\":[]}\n", {token("{\"choices\":[]}")}},
        {"null_content", "data: {\"choices\":[{\"delta\":{\"content\":null}}]}\n",
         {token("{\"choices\":[{\"delta\":{\"content\":null}}]}")}},
        {"empty_content", "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n", {token("")}},
        {"number_content", "data: {\"choices\":[{\"delta\":{\"content\":5}}]}\n",
         {token("{\"choices\":[{\"delta\":{\"content\":5}}]}")}},
        {"a_choice_that_is_not_an_object", "data: {\"choices\":[{\"delta\":{\"content\":\"a\"}},1]}\n",
         {token("{\"choices\":[{\"delta\":{\"content\":\"a\"}},1]}")}},
        {"delta_not_an_object", "data: {\"choices\":[{\"delta\":\"Hola\"}]}\n", {token("{\"choices\":[{\"delta\":\"Hola\"}]}")}},
        {"json_array", "data: [1,2]\n", {token("[1,2]")}},
        {"broken_json", "data: {\"choices\":[\n", {token("{\"choices\":[")}},
        {"json_after_a_blank", "data:  {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n", {token("a")}},
        // Cut on the way: the unfinished line is never a token.
        {"last_line_without_end", "data: uno\ndata: último", {token("uno")}, LineCase::cut},
        {"cut_inside_a_chunk", "data: uno\ndata: {\"choices\":[{\"delta\":{\"content\":\"caf\xC3", {token("uno")}, LineCase::cut},
        // Ended after a whole line without "[DONE]": a normal end, without `done`.
        {"ends_without_done", "data: uno\n\n", {token("uno")}, LineCase::complete},
        {"ends_right_after_a_token_line", "data: uno\ndata: dos\n", {token("uno"), token("dos")}, LineCase::complete},
        {"empty_reply", "", {}, LineCase::complete},
    };
}

// How the bytes are cut on the wire. Each piece is one HTTP chunk, so the client reads them
// apart (a CR and its LF, the two halves of "ó", a token and its end).
struct Chunking
{
    const char *name;
    bool crlf;
    qsizetype pieceSize;   // 0: the whole body in one piece
};

const Chunking chunkings[] = {
    {"whole", false, 0},
    {"byte_by_byte", false, 1},
    {"pieces_of_3", false, 3},   // cuts most multi-byte characters
    {"crlf_whole", true, 0},
    {"crlf_byte_by_byte", true, 1},
};

class StreamLines : public OrvantaTest, public ::testing::WithParamInterface<std::tuple<LineCase, Chunking>>
{
};

TEST_P(StreamLines, GiveTheirEventsHoweverTheBytesArrive)
{
    const auto &[c, chunking] = GetParam();
    QByteArray body = c.body;
    QList<KavrinStreamEvent> expected = c.events;
    if (c.ending == LineCase::closedByTheTest) {
        body += "data: [DONE]\n";
        expected.append(KavrinStreamEvent::done());
    }
    if (chunking.crlf)
        body.replace("\n", "\r\n");
    ScriptedReply reply = ScriptedReply::bytes(body, "text/event-stream");
    reply.framing = ScriptedReply::Framing::chunked;
    reply.chunks = chunking.pieceSize == 0 ? QList<QByteArray>{body} : ScriptedReply::split(body, chunking.pieceSize);
    // Paced, so that the client reads the pieces apart instead of finding them joined.
    if (chunking.pieceSize != 0)
        reply.chunkDelay = 1ms;

    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), reply);
    KavrinClient client(engine.baseUrl());
    const std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
    const Drained drained = runTask(drain(stream.get()));

    EXPECT_EQ(drained.events, expected) << describe(drained.events);
    if (c.ending != LineCase::cut) {
        EXPECT_FALSE(drained.failure);
        return;
    }
    ASSERT_TRUE(drained.failure);
    EXPECT_THROW(std::rethrow_exception(drained.failure), NetworkFailure);
}

INSTANTIATE_TEST_SUITE_P(KavrinChatStream, StreamLines, ::testing::Combine(::testing::ValuesIn(lineCases()), ::testing::ValuesIn(chunkings)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// What may follow a complete reply's last line end, without a line end of its own. When the
// reply announced its length and every byte of it came, nothing can have been cut: the fragment
// is its last line, handled as any other. Otherwise (chunked, or ended by closing the
// connection) what cannot be a cut data line (white space, a comment, any line the line rules
// skip, a data line whose JSON is whole) ends the reply normally, that line handled as any
// other; a data line that may have lost its end is a failure. A connection dropped there with
// more announced is a failure, whatever came before the drop.
struct TrailingCase
{
    const char *name;
    QByteArray fragment;
    // What the fragment gives read as a line.
    QList<KavrinStreamEvent> fromTheFragment;
    // It may be a data line cut on the way.
    bool cut;
};

enum class TrailingEnd { announcedLength, announcedLengthThenDropped, chunked, closed };

const char *suffix(TrailingEnd ending)
{
    switch (ending) {
    case TrailingEnd::announcedLength: return "";
    case TrailingEnd::announcedLengthThenDropped: return "_then_dropped";
    case TrailingEnd::chunked: return "_chunked";
    case TrailingEnd::closed: return "_closed";
    }
    return "";
}

class TrailingFragment : public OrvantaTest, public ::testing::WithParamInterface<std::tuple<TrailingCase, TrailingEnd>>
{
};

TEST_P(TrailingFragment, EndsTheReplyNormallyUnlessItIsACutLineOrTheConnectionDrops)
{
    const auto &[c, ending] = GetParam();
    const QByteArray lines = "data: {\"choices\":[{\"delta\":{\"content\":\"Hola\"}}]}\n\n";
    ScriptedReply reply = ScriptedReply::bytes(lines + c.fragment, "text/event-stream");
    reply.chunks = {lines, c.fragment};
    // Paced, so that the fragment comes on its own after the lines.
    reply.chunkDelay = 20ms;
    const bool dropped = ending == TrailingEnd::announcedLengthThenDropped;
    if (dropped) {
        // The headers promise a further line; the connection drops right after the fragment.
        reply.chunks.append("\ndata: más\n");
        reply.closeAfterBodyBytes = lines.size() + c.fragment.size();
    }
    if (ending == TrailingEnd::chunked)
        reply.framing = ScriptedReply::Framing::chunked;
    if (ending == TrailingEnd::closed)
        reply.framing = ScriptedReply::Framing::untilClose;
    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), reply);
    KavrinClient client(engine.baseUrl());
    const std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
    const Drained drained = runTask(drain(stream.get()));

    const bool fails = dropped || (c.cut && ending != TrailingEnd::announcedLength);
    QList<KavrinStreamEvent> expected{token("Hola")};
    if (!fails)
        expected += c.fromTheFragment;
    EXPECT_EQ(drained.events, expected) << describe(drained.events);
    if (!fails) {
        EXPECT_FALSE(drained.failure);
        return;
    }
    ASSERT_TRUE(drained.failure);
    EXPECT_THROW(std::rethrow_exception(drained.failure), NetworkFailure);
}

INSTANTIATE_TEST_SUITE_P(
    KavrinChatStream, TrailingFragment,
    ::testing::Combine(
        ::testing::Values(TrailingCase{"blank", " ", {}, false}, TrailingCase{"tab", "\t", {}, false},
                          TrailingCase{"blanks_and_tabs", " \t  ", {}, false},
                          TrailingCase{"keep_alive_comment", ": keep-alive", {}, false},
                          TrailingCase{"whole_json_data_line", "data: {\"choices\":[{\"delta\":{\"content\":\" y adiós\"}}]}",
                                       {token(" y adiós")}, false},
                          // Skipped whole or cut: none can be the start of a data line.
                          TrailingCase{"event_line", "event: end", {}, false}, TrailingCase{"id_line", "id: 7", {}, false},
                          TrailingCase{"retry_line", "retry: 100", {}, false},
                          TrailingCase{"data_without_its_blank", "data:Hola", {}, false},
                          TrailingCase{"cut_json_data_line", "data: {\"tok", {token("{\"tok")}, true},
                          TrailingCase{"cut_text_data_line", "data: Hola mun", {token("Hola mun")}, true},
                          TrailingCase{"text_data_line", "data: Hola", {token("Hola")}, true},
                          TrailingCase{"number_data_line", "data: 42", {token("42")}, true},
                          TrailingCase{"start_of_a_data_line", "dat", {}, true},
                          TrailingCase{"data_line_without_its_payload", "data: ", {}, true}),
        ::testing::Values(TrailingEnd::announcedLength, TrailingEnd::announcedLengthThenDropped, TrailingEnd::chunked,
                          TrailingEnd::closed)),
    [](const auto &info) { return std::string(std::get<0>(info.param).name) + suffix(std::get<1>(info.param)); });

class KavrinChatStreamTest : public OrvantaTest
{
};

TEST_F(KavrinChatStreamTest, PostsThePromptAndLogsNothing)
{
    TestEngine engine;
    KavrinClient client(engine.baseUrl());
    const std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("¿Qué hora es?"));
    const Drained drained = runTask(drain(stream.get()));
    QList<KavrinStreamEvent> expected;
    for (const QString &text : TestEngine::defaultTokens())
        expected.append(KavrinStreamEvent::token(text));
    expected.append(KavrinStreamEvent::done());
    EXPECT_EQ(drained.events, expected);

    ASSERT_EQ(engine.requestCount(), 1);
    const RecordedRequest request = engine.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/api/stream"));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.body, QByteArray(R"({"prompt":"¿Qué hora es?"})"));
    EXPECT_TRUE(httpLog().isEmpty());
}

// Qt's warnings while a test runs, beside the usual printing.
QStringList qtWarnings;
QtMessageHandler printing = nullptr;

void recordWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        qtWarnings.append(message);
    printing(type, context, message);
}

TEST_F(KavrinChatStreamTest, AnErrorStatusEndsItWithAnEmptyBodyText)
{
    qtWarnings.clear();
    printing = qInstallMessageHandler(recordWarning);
    // 407 too: Qt files it with the proxy failures, but it is the engine's answer.
    for (const int status : {500, 407}) {
        TestEngine engine;
        engine.route("POST", QStringLiteral("/api/stream"), ScriptedReply::text("data: no es un token\n", status));
        KavrinClient client(engine.baseUrl());
        const std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
        const Drained drained = runTask(drain(stream.get()));
        EXPECT_TRUE(drained.events.isEmpty());
        ASSERT_TRUE(drained.failure);
        try {
            std::rethrow_exception(drained.failure);
        } catch (const KavrinError &error) {
            EXPECT_EQ(error.kind(), KavrinError::Kind::http);
            EXPECT_EQ(error.code(), status);
            EXPECT_EQ(error.body(), QString());
        }
        // The failure is given once; the stream has ended.
        auto again = stream->next();
        EXPECT_EQ(runTask(std::move(again)), std::nullopt);
        // Qt reports the status as an error of its own once the reply is in; the stream that
        // ended at the status must not make that a second error ("…must only be called once").
        ASSERT_TRUE(waitUntil([&] { return engine.repliesInProgress() == 0; }));
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    qInstallMessageHandler(printing);
    EXPECT_EQ(qtWarnings, QStringList());
    EXPECT_TRUE(httpLog().isEmpty());
}

TEST_F(KavrinChatStreamTest, AStoppedEngineEndsItWithTheNetworkFailureItself)
{
    KavrinClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::deadPort())));
    const std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
    const Drained drained = runTask(drain(stream.get()));
    ASSERT_TRUE(drained.failure);
    EXPECT_THROW(std::rethrow_exception(drained.failure), NetworkFailure);
    try {
        std::rethrow_exception(drained.failure);
    } catch (const NetworkFailure &failure) {
        EXPECT_EQ(failure.error(), QNetworkReply::ConnectionRefusedError);
        EXPECT_EQ(failure.errorString(), QStringLiteral("Connection refused"));
    }
}

TEST_F(KavrinChatStreamTest, AConnectionLostMidReplyEndsItAfterTheTokensSoFar)
{
    ScriptedReply reply = TestEngine::tokenStream({QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")});
    // With a length announced: Qt 6.4 sometimes reports a chunked body cut short as complete.
    reply.framing = ScriptedReply::Framing::contentLength;
    reply.closeAfterBodyBytes = reply.chunks.at(0).size() + reply.chunks.at(1).size() + 5;
    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), reply);
    KavrinClient client(engine.baseUrl());
    const std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
    const Drained drained = runTask(drain(stream.get()));
    EXPECT_EQ(drained.events, (QList<KavrinStreamEvent>{token("uno"), token("dos")}));
    ASSERT_TRUE(drained.failure);
    EXPECT_THROW(std::rethrow_exception(drained.failure), NetworkFailure);
}

// Closed a moment after a whole line, short of its announced length: Qt 6.4 sometimes reports
// such a reply as finished without an error, so it is tried many times; it fails every time,
// after the tokens that came whole.
TEST_F(KavrinChatStreamTest, AReplyShortOfItsAnnouncedLengthFailsAfterItsWholeLines)
{
    ScriptedReply reply = TestEngine::tokenStream({QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")});
    reply.framing = ScriptedReply::Framing::contentLength;
    reply.closeAfterBodyBytes = reply.chunks.at(0).size() + reply.chunks.at(1).size();
    reply.closeDelay = 50ms;
    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), reply);
    KavrinClient client(engine.baseUrl());
    for (int attempt = 0; attempt < 25; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
        const Drained drained = runTask(drain(stream.get()));
        EXPECT_EQ(drained.events, (QList<KavrinStreamEvent>{token("uno"), token("dos")}));
        ASSERT_TRUE(drained.failure);
        EXPECT_THROW(std::rethrow_exception(drained.failure), NetworkFailure);
    }
}

TEST_F(KavrinChatStreamTest, NoURLEndsItAtOnceWithBadURL)
{
    KavrinClient client{QUrl()};
    const std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
    const Drained drained = runTask(drain(stream.get()));
    ASSERT_TRUE(drained.failure);
    try {
        std::rethrow_exception(drained.failure);
    } catch (const KavrinError &error) {
        EXPECT_EQ(error.kind(), KavrinError::Kind::badURL);
    }
}

TEST_F(KavrinChatStreamTest, TheIdleTimeoutEndsASilentStream)
{
    const ScriptedReply silent = answeredLate(TestEngine::tokenStream({QStringLiteral("uno")}));
    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), silent);
    KavrinClient client(engine.baseUrl(), 200ms);
    const std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
    const Drained drained = runTask(drain(stream.get()), 5s);
    ASSERT_TRUE(drained.failure);
    EXPECT_THROW(std::rethrow_exception(drained.failure), NetworkFailure);
}

TEST_F(KavrinChatStreamTest, ItIsBufferedWhileNobodyReads)
{
    QStringList tokens;
    for (int i = 0; i < 2000; ++i)
        tokens.append(QStringLiteral("t%1 ").arg(i));
    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream(tokens));
    KavrinClient client(engine.baseUrl());
    const std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
    // The whole reply is written and taken in before the first next().
    ASSERT_TRUE(waitUntil([&] { return engine.requestCount() == 1 && engine.repliesInProgress() == 0; }));
    EXPECT_EQ(engine.abandonedReplies(), 0);
    const Drained drained = runTask(drain(stream.get()));
    ASSERT_EQ(drained.events.size(), tokens.size() + 1);
    EXPECT_EQ(drained.events.at(1999), KavrinStreamEvent::token(QStringLiteral("t1999 ")));
}

// The reader stops after the first token: the rest of the reply (30 s away) is never read and
// the connection is closed at once.
class EarlyStop : public OrvantaTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(EarlyStop, LeavesNoRequestRunning)
{
    const bool destroy = GetParam();
    ScriptedReply slow = TestEngine::tokenStream({QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")});
    slow.chunkDelay = 30s;
    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), slow);
    KavrinClient client(engine.baseUrl());
    std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));

    auto first = stream->next();
    EXPECT_EQ(runTask(std::move(first)), KavrinStreamEvent::token(QStringLiteral("uno")));
    EXPECT_EQ(engine.repliesInProgress(), 1);
    if (destroy) {
        stream.reset();
    } else {
        stream->cancel();
        auto after = stream->next();
        EXPECT_EQ(runTask(std::move(after)), std::nullopt);
    }
    EXPECT_TRUE(waitUntil([&] { return engine.abandonedReplies() == 1 && engine.repliesInProgress() == 0; }, 5s));
}

INSTANTIATE_TEST_SUITE_P(KavrinChatStream, EarlyStop, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "destroyed" : "cancelled"); });

TEST_F(KavrinChatStreamTest, CancellingWakesAPendingReader)
{
    const ScriptedReply silent = answeredLate(TestEngine::tokenStream({QStringLiteral("uno")}));
    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), silent);
    KavrinClient client(engine.baseUrl());
    std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
    Running<Drained> reader(drain(stream.get()));
    ASSERT_TRUE(engine.waitForRequests(1));
    EXPECT_FALSE(reader.finished());
    stream.reset();
    ASSERT_TRUE(reader.waitFinished(2s));
    EXPECT_FALSE(reader.error());
    EXPECT_TRUE(waitUntil([&] { return engine.abandonedReplies() == 1 && engine.repliesInProgress() == 0; }, 5s));
}

// An engine that sends far more than the limit as fast as it can: the stream fails the moment
// the limit is passed and closes the connection, long before the engine has written it all.
struct FloodCase
{
    const char *name;
    QByteArray head;
    QByteArray block;   // written over and over
    const char *why;
};

class FloodedStream : public OrvantaTest, public ::testing::WithParamInterface<FloodCase>
{
};

TEST_P(FloodedStream, EndsAtTheLimitAndClosesTheConnection)
{
    const FloodCase &c = GetParam();
    constexpr qsizetype limit = 64 * 1024;
    constexpr qsizetype pieces = 4096;   // 256 MiB
    const qint64 total = qint64(c.head.size()) + qint64(c.block.size()) * pieces;
    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), flood(c.head, c.block, pieces));
    KavrinClient client(engine.baseUrl());
    client.setReplyByteLimit(limit);
    const std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
    const Drained drained = runTask(drain(stream.get()));

    ASSERT_TRUE(drained.failure);
    try {
        std::rethrow_exception(drained.failure);
    } catch (const KavrinError &failure) {
        EXPECT_EQ(failure.kind(), KavrinError::Kind::tooLarge);
        EXPECT_EQ(failure.errorDescription(), QString::fromUtf8(c.why));
    } catch (...) {
        ADD_FAILURE() << "not a KavrinError";
    }
    EXPECT_LE(drained.events.size(), limit / 1000);
    ASSERT_TRUE(waitUntil([&] { return engine.repliesInProgress() == 0; }));
    EXPECT_EQ(engine.abandonedReplies(), 1);
    EXPECT_LT(engine.bodyBytesWritten(), total / 4) << "of " << total;
}

QByteArray tokenLines(qsizetype bytes)
{
    const QByteArray line = "data: " + QByteArray(1017, 'y') + "\n";
    QByteArray lines;
    while (lines.size() + line.size() <= bytes)
        lines += line;
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    KavrinChatStream, FloodedStream,
    ::testing::Values(FloodCase{"one_line_without_an_end", "data: ", QByteArray(64 * 1024, 'x'),
                                "Respuesta demasiado grande: más de 64 KiB"},
                      FloodCase{"tokens", QByteArray(), tokenLines(64 * 1024), "Respuesta demasiado grande: más de 64 KiB"}),
    [](const auto &info) { return std::string(info.param.name); });

// The producer queues the reader's wake-up on the stream object when an event arrives; a stream
// destroyed before that wake-up runs must still resume its reader, as cancel() does.
TEST_F(KavrinChatStreamTest, DestroyedWithAnEventsWakeUpQueuedItStillResumesItsReader)
{
    // The engine answers only once the reader waits, so the event's arrival queues a wake-up.
    QSemaphore answer;
    ScriptedReply reply = TestEngine::tokenStream({QStringLiteral("uno"), QStringLiteral("dos")});
    reply.chunkDelay = 30s;
    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), [&answer, reply](const RecordedRequest &) {
        answer.tryAcquire(1, 10000);
        return reply;
    });
    KavrinClient client(engine.baseUrl());
    std::unique_ptr<KavrinChatStream> stream = client.streamChat(QStringLiteral("hola"));
    Running<Drained> reader(drain(stream.get()));
    ASSERT_FALSE(reader.finished());
    answer.release();
    // This thread runs no event loop until the stream is gone: the wake-up stays queued.
    QDeadlineTimer deadline(10s);
    while (!stream->ready() && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_TRUE(stream->ready());
    stream.reset();

    ASSERT_TRUE(reader.waitFinished(2s));
    EXPECT_FALSE(reader.error());
    EXPECT_TRUE(waitUntil([&] { return engine.abandonedReplies() == 1 && engine.repliesInProgress() == 0; }, 5s));
}

TEST_F(KavrinChatStreamTest, ItOutlivesItsClient)
{
    ScriptedReply reply = TestEngine::tokenStream({QStringLiteral("uno"), QStringLiteral("dos")});
    reply.chunkDelay = 100ms;
    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/stream"), reply);
    auto client = std::make_unique<KavrinClient>(engine.baseUrl());
    const std::unique_ptr<KavrinChatStream> stream = client->streamChat(QStringLiteral("hola"));
    client.reset();
    const Drained drained = runTask(drain(stream.get()));
    EXPECT_FALSE(drained.failure);
    EXPECT_EQ(drained.events, (QList<KavrinStreamEvent>{token("uno"), token("dos"), KavrinStreamEvent::done()}));
}

} // namespace
