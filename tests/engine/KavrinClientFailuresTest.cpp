/*
 * Tests how KavrinClient reports failures. The client talks either to a scripted TestEngine or to
 * a loopback port nothing listens on, and the cases cover refused connections, non-2xx statuses,
 * undecodable bodies, replies cut short, values JSON cannot encode, bad base URLs, idle timeouts,
 * reply size limits and cancellation. Each test runs a client call through kavrinFailure to get an
 * optional KavrinError, or through runTask to get its value. It then checks the error's kind and
 * fields and the exact lines httpLog captured. Those lines are CRUMB entries for a request sent
 * and for a 2xx status received, and ERROR entries tagged fail, decode, transport or too_large.
 * Requests whose path ends in health log only a health_down crumb when the connection fails, and
 * nothing when they succeed.
 */
#include "engine/KavrinClient.h"

#include "engine/EngineReply.h"
#include "json/Json.h"

#include "ClientTesting.h"
#include "OrvantaTest.h"
#include "TestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

// Shared fixture. The three static helpers build the URLs and expected log text that the tests
// compare against.
class KavrinClientFailure : public OrvantaTest
{
protected:
    // The port comes from TestHttpServer::deadPort, and the tests expect every connection to it to
    // be refused with "Connection refused".
    static QUrl nowhere() { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(TestHttpServer::deadPort())); }

    // Rebuilds the detail the client writes into a decode ERROR line by parsing the same bytes
    // with Json::parse. It returns the formatted DecodingError. For a body that parses it returns
    // the marker "(parsed)", which can never match a real decode line, so a wrong expectation
    // shows up as a visible mismatch.
    static QString detailOf(const QByteArray &body)
    {
        try {
            Json::parse(body);
        } catch (const DecodingError &error) {
            return error.formatted();
        }
        return QStringLiteral("(parsed)");
    }

    // Joins log lines with newlines, for gtest failure messages and substring searches over the
    // whole log.
    static QString joined(const QStringList &log) { return log.join(QLatin1Char('\n')); }
};

// A refused health check is a transport error carrying ConnectionRefusedError. The log holds
// exactly one health_down crumb and no request crumb or ERROR line.
TEST_F(KavrinClientFailure, HealthWhileNothingListensIsOneBreadcrumbAndNoErrorLine)
{
    KavrinClient client(nowhere());
    const std::optional<KavrinError> error = kavrinFailure(client.health());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), KavrinError::Kind::transport);
    EXPECT_EQ(error->networkError(), QNetworkReply::ConnectionRefusedError);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("Connection refused"));
    EXPECT_EQ(httpLog(), QStringList{QStringLiteral("CRUMB 🍞 http.get.health_down error=Connection refused url=/health")});
}

// When health gets an answer, even a 503 one, the result is an http error that keeps the code and
// the body. The only log line is the ERROR fail line, because health logs no request crumb.
TEST_F(KavrinClientFailure, HealthAnsweredWithAnErrorStatusIsAnErrorLine)
{
    TestEngine engine;
    engine.route("GET", QStringLiteral("/health"), ScriptedReply::text("starting", 503));
    KavrinClient client(engine.baseUrl());
    const std::optional<KavrinError> error = kavrinFailure(client.health());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), KavrinError::Kind::http);
    EXPECT_EQ(error->code(), 503);
    EXPECT_EQ(error->body(), QStringLiteral("starting"));
    EXPECT_EQ(httpLog(), QStringList{QStringLiteral("ERROR http.get.fail url=/health HTTP 503: starting")});
}

// The health treatment follows the path, not the method. A watch fetch for a session named
// "health" goes to /v1/vision/watch/health, logs nothing when it succeeds, and when refused logs a
// health_down crumb carrying the full watch path.
TEST_F(KavrinClientFailure, TheHealthExceptionFollowsTheLoggedPath)
{
    TestEngine engine;
    KavrinClient client(engine.baseUrl());
    EXPECT_EQ(runTask(client.watchGet(QStringLiteral("health"))).sessionId, QStringLiteral("health"));
    EXPECT_EQ(engine.requests().first().path, QStringLiteral("/v1/vision/watch/health"));
    EXPECT_TRUE(httpLog().isEmpty()) << joined(httpLog()).toStdString();

    KavrinClient stopped(nowhere());
    ASSERT_TRUE(kavrinFailure(stopped.watchGet(QStringLiteral("health"))));
    EXPECT_EQ(httpLog(), QStringList{QStringLiteral("CRUMB 🍞 http.get.health_down error=Connection refused url=/v1/vision/watch/health")});
}

TEST_F(KavrinClientFailure, ASuccessfulGetLeavesTwoBreadcrumbs)
{
    // The body is padded to exactly 512 bytes so the ok crumb's byte count is a known number.
    QByteArray list = R"([{"name":"filesystem","type":"stdio","cmd":""}])";
    // Inserting three bytes before the end puts the 'x' padding inside the empty "cmd" string,
    // just before the closing quote and brackets. The JSON stays valid while growing to 512 bytes.
    list.insert(list.size() - 3, QByteArray(512 - list.size(), 'x'));
    ASSERT_EQ(list.size(), 512);
    TestEngine engine;
    engine.route("GET", QStringLiteral("/api/mcp/servers"), ScriptedReply::json(list));
    KavrinClient client(engine.baseUrl());
    EXPECT_EQ(runTask(client.listMCPServers()).size(), 1);
    // The ok crumb reports the received body size and the status. The request crumb before it has
    // no bytes field, because a GET sends no body.
    EXPECT_EQ(httpLog(), (QStringList{QStringLiteral("CRUMB 🍞 http.get url=/api/mcp/servers"),
                                      QStringLiteral("CRUMB 🍞 http.get.ok bytes=512 status=200 url=/api/mcp/servers")}));
}

// As the expected log shows, the engine answers this unknown name with 404 and a not_found JSON
// body. A non-2xx status gets no ok crumb, only the request crumb and the ERROR line.
TEST_F(KavrinClientFailure, DeleteAnsweredWith404HasNoOkBreadcrumb)
{
    TestEngine engine;
    KavrinClient client(engine.baseUrl());
    const std::optional<KavrinError> error = kavrinFailure(client.removeMCPServer(QStringLiteral("nadie")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 404);
    EXPECT_EQ(httpLog(), (QStringList{QStringLiteral("CRUMB 🍞 http.delete url=/api/mcp/servers/nadie"),
                                      QStringLiteral("ERROR http.delete.fail url=/api/mcp/servers/nadie HTTP 404: "
                                                     "{\"name\":\"nadie\",\"status\":\"not_found\"}")}));
}

// A DELETE that succeeds still gets an ok crumb, but unlike a GET it carries only the status, with
// no byte count.
TEST_F(KavrinClientFailure, ASuccessfulDeleteLogsItsStatusButNoBytes)
{
    TestEngine engine;
    KavrinClient client(engine.baseUrl());
    runTask(client.removeMCPServer(QStringLiteral("filesystem")));
    EXPECT_EQ(httpLog(), (QStringList{QStringLiteral("CRUMB 🍞 http.delete url=/api/mcp/servers/filesystem"),
                                      QStringLiteral("CRUMB 🍞 http.delete.ok status=200 url=/api/mcp/servers/filesystem")}));
}

// The ERROR line replaces the e-mail address in the body with a redaction marker. The KavrinError
// keeps the body exactly as the engine sent it.
TEST_F(KavrinClientFailure, TheErrorLineScrubsTheBodyButTheErrorKeepsIt)
{
    TestEngine engine;
    const QByteArray body = "no autorizado para ana@example.com";
    engine.route("GET", QStringLiteral("/api/status"), ScriptedReply::text(body, 401));
    KavrinClient client(engine.baseUrl());
    const std::optional<KavrinError> error = kavrinFailure(client.status());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->body(), QString::fromUtf8(body));
    EXPECT_EQ(httpLog().last(), QStringLiteral("ERROR http.get.fail url=/api/status HTTP 401: no autorizado para [REDACTED_EMAIL]"));
}

struct StatusCase
{
    // The status code the engine answers with.
    int status;
    // Raw bytes of the reply body.
    QByteArray body;
    QString bodyText;   // in the error
};

// Statuses just below 200 and anywhere from 300 upward all fail as http errors, and the error
// carries the code and the body text.
TEST_F(KavrinClientFailure, EveryStatusOutside2xxFailsValidation)
{
    const StatusCase cases[] = {
        {199, {}, QString()},   // an informational status has no body
        {300, "{}", QStringLiteral("{}")},
        {400, "mal", QStringLiteral("mal")},
        // Qt files 407 with the proxy failures; from the engine it is an answer like any other.
        {407, "proxy says no", QStringLiteral("proxy says no")},
        {500, QByteArray("\xff\xfe\x80", 3), QString()},   // not UTF-8: an empty body text
    };
    TestEngine engine;
    KavrinClient client(engine.baseUrl());
    for (const StatusCase &c : cases) {
        // Each iteration re-routes the same GET path to the current case's status and body, and
        // reuses one client.
        engine.route("GET", QStringLiteral("/api/status"), ScriptedReply::bytes(c.body, "text/plain", c.status));
        const std::optional<KavrinError> error = kavrinFailure(client.status());
        ASSERT_TRUE(error) << c.status;
        EXPECT_EQ(error->kind(), KavrinError::Kind::http);
        EXPECT_EQ(error->code(), c.status);
        EXPECT_EQ(error->body(), c.bodyText);
    }
    // Only the last case's line is checked. A 500 whose body is not UTF-8 logs nothing after "HTTP
    // 500: ", which matches its empty body text.
    EXPECT_EQ(httpLog().last(), QStringLiteral("ERROR http.get.fail url=/api/status HTTP 500: "));
}

// A 407 is checked on a GET, a POST, a DELETE and a watch stop. Each must come back as an ordinary
// http error with its code and body.
TEST_F(KavrinClientFailure, A407FromTheEngineIsAnHttpErrorWithItsBodyOnEveryRoute)
{
    TestEngine engine;
    const ScriptedReply refusal = ScriptedReply::text("auth needed", 407);
    engine.route("GET", QStringLiteral("/health"), refusal);
    engine.route("POST", QStringLiteral("/api/ingest/text"), refusal);
    engine.route("DELETE", QStringLiteral("/api/mcp/servers/x"), refusal);
    engine.route("POST", QStringLiteral("/v1/vision/watch/stop"), refusal);
    KavrinClient client(engine.baseUrl());

    const std::optional<KavrinError> errors[] = {
        kavrinFailure(client.health()),
        kavrinFailure(client.ingestText({QStringLiteral("/tmp/a.md"), QStringLiteral("x")})),
        kavrinFailure(client.removeMCPServer(QStringLiteral("x"))),
        kavrinFailure(client.watchStop(QStringLiteral("w1"))),
    };
    for (const std::optional<KavrinError> &error : errors) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), KavrinError::Kind::http);
        EXPECT_EQ(error->code(), 407);
        EXPECT_EQ(error->body(), QStringLiteral("auth needed"));
    }
    // Four calls leave five lines. Health logs only its ERROR line, ingest and delete each log a
    // request crumb and an ERROR line, and the watch stop logs nothing. bytes=34 is the size of
    // this ingest request's encoded body.
    EXPECT_EQ(httpLog(), (QStringList{QStringLiteral("ERROR http.get.fail url=/health HTTP 407: auth needed"),
                                      QStringLiteral("CRUMB 🍞 http.post bytes=34 url=/api/ingest/text"),
                                      QStringLiteral("ERROR http.post.fail url=/api/ingest/text HTTP 407: auth needed"),
                                      QStringLiteral("CRUMB 🍞 http.delete url=/api/mcp/servers/x"),
                                      QStringLiteral("ERROR http.delete.fail url=/api/mcp/servers/x HTTP 407: auth needed")}));
}

// A 2xx HTML page is a decoding error. The log shows the ok crumb with the page's full size, then
// a decode line with the JSON detail and the page's first 800 bytes as the snippet.
TEST_F(KavrinClientFailure, AnHtmlPageIsADecodingErrorWithTheFirst800Bytes)
{
    QByteArray page = "<!DOCTYPE html><html><head><title>Proxy</title></head><body>";
    // Repeats the paragraph until the page reaches 3000 bytes, well past the 800-byte snippet. The
    // closing tags come after that.
    while (page.size() < 3000)
        page += "<p>Algo respondió en lugar del motor.</p>";
    page += "</body></html>";
    // Checks that a multi-byte UTF-8 character lies inside the first 800 bytes. The snippet
    // therefore has real non-ASCII text to carry through.
    ASSERT_LT(page.indexOf("\xC3"), 800);   // the snippet is cut by bytes, not characters
    TestEngine engine;
    engine.route("GET", QStringLiteral("/api/status"), ScriptedReply::bytes(page, "text/html"));
    KavrinClient client(engine.baseUrl());
    const std::optional<KavrinError> error = kavrinFailure(client.status());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), KavrinError::Kind::decoding);

    // This page is cut between two characters, so the snippet is text.
    const std::optional<QString> snippet = EngineReply::strictUtf8(page.first(800));
    ASSERT_TRUE(snippet);
    EXPECT_EQ(httpLog(), (QStringList{QStringLiteral("CRUMB 🍞 http.get url=/api/status"),
                                      QStringLiteral("CRUMB 🍞 http.get.ok bytes=%1 status=200 url=/api/status").arg(page.size()),
                                      QStringLiteral("ERROR http.get.decode url=/api/status ") + detailOf(page)
                                          + QStringLiteral(" snippet=") + *snippet}));
}

// 799 'a' bytes plus the two-byte 'é' put the character's first byte at position 800, so the
// 800-byte cut is not valid UTF-8. The 'b' padding brings the total to 2000 bytes, which is the
// number the placeholder reports.
TEST_F(KavrinClientFailure, ASnippetCutInsideACharacterIsNotText)
{
    QByteArray body(799, 'a');
    body += "é";   // two bytes: the 800th byte is the first half
    body += QByteArray(2000 - body.size(), 'b');
    TestEngine engine;
    engine.route("GET", QStringLiteral("/api/status"), ScriptedReply::bytes(body, "text/plain"));
    KavrinClient client(engine.baseUrl());
    ASSERT_TRUE(kavrinFailure(client.status()));
    EXPECT_TRUE(httpLog().last().endsWith(QStringLiteral(" snippet=<non-utf8 2000 bytes>"))) << httpLog().last().toStdString();
}

// A 204 counts as success, so it gets an ok crumb with bytes=0. Its empty body then fails to
// decode, with the detail from parsing nothing and an empty snippet.
TEST_F(KavrinClientFailure, A204WithoutBodyFailsToDecodeAfterItsOkBreadcrumb)
{
    TestEngine engine;
    engine.route("GET", QStringLiteral("/api/status"), ScriptedReply::empty(204));
    KavrinClient client(engine.baseUrl());
    const std::optional<KavrinError> error = kavrinFailure(client.status());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), KavrinError::Kind::decoding);
    EXPECT_EQ(httpLog(), (QStringList{QStringLiteral("CRUMB 🍞 http.get url=/api/status"),
                                      QStringLiteral("CRUMB 🍞 http.get.ok bytes=0 status=204 url=/api/status"),
                                      QStringLiteral("ERROR http.get.decode url=/api/status ") + detailOf({})
                                          + QStringLiteral(" snippet=")}));
}

// A server entry without "name" fails as keyNotFound. The log line names the key and, after "at
// '", the place it was missing. The snippet is the whole short body.
TEST_F(KavrinClientFailure, TheDecodeDetailNamesTheMissingKeyAndWhereItWasMissing)
{
    TestEngine engine;
    engine.route("GET", QStringLiteral("/api/mcp/servers"), ScriptedReply::json(R"([{"type":"stdio"}])"));
    KavrinClient client(engine.baseUrl());
    const std::optional<KavrinError> error = kavrinFailure(client.listMCPServers());
    ASSERT_TRUE(error);
    ASSERT_TRUE(error->decodingError());
    EXPECT_EQ(error->decodingError()->kind(), DecodingError::Kind::keyNotFound);
    EXPECT_TRUE(httpLog().last().startsWith(QStringLiteral("ERROR http.get.decode url=/api/mcp/servers keyNotFound('name') at '")))
        << httpLog().last().toStdString();
    EXPECT_TRUE(httpLog().last().endsWith(QStringLiteral(R"( snippet=[{"type":"stdio"}])")));
}

// A POST answered with 500 gets no ok crumb. Its request crumb reports the encoded request's size,
// computed here with Json::encode.
TEST_F(KavrinClientFailure, APostWithAnErrorStatusHasNoOkBreadcrumb)
{
    TestEngine engine;
    engine.route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::text("motor caído", 500));
    KavrinClient client(engine.baseUrl());
    const VoiceTurnRequest request{QStringLiteral("s1"), QStringLiteral("hola"), {}, {}, false, {}};
    const std::optional<KavrinError> error = kavrinFailure(client.voiceTurn(request));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 500);
    EXPECT_EQ(error->body(), QStringLiteral("motor caído"));
    EXPECT_EQ(httpLog(), (QStringList{QStringLiteral("CRUMB 🍞 http.post bytes=%1 url=/v1/voice/turn").arg(Json::encode(request).size()),
                                      QStringLiteral("ERROR http.post.fail url=/v1/voice/turn HTTP 500: motor caído")}));
}

// A plain-text 2xx answer to a file ingestion is not turned into a result; it fails decoding. Only
// the voice turn salvages text. The three lines are the request crumb, the ok crumb and the decode
// ERROR line.
TEST_F(KavrinClientFailure, OnlyTheVoiceTurnIsSalvaged)
{
    TestEngine engine;
    engine.route("POST", QStringLiteral("/api/ingest/file"), ScriptedReply::text("OK"));
    KavrinClient client(engine.baseUrl());
    const std::optional<KavrinError> error = kavrinFailure(client.ingestFile({QStringLiteral("/tmp/a.pdf")}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), KavrinError::Kind::decoding);
    const QStringList log = httpLog();
    ASSERT_EQ(log.size(), 3) << joined(log).toStdString();
    EXPECT_TRUE(log.at(2).startsWith(QStringLiteral("ERROR http.post.decode url=/api/ingest/file ")));
    EXPECT_TRUE(log.at(2).endsWith(QStringLiteral(" snippet=OK")));
}

struct TransportCase
{
    // Used only to label failures.
    const char *name;
    // Every case's call is wrapped in discard, so calls with different result types fit one
    // std::function type.
    std::function<QCoro::Task<>(KavrinClient &)> call;
    QStringList log;   // "%1": the request body's size
};

// Awaits the task and drops its value. An exception the task throws still reaches the caller
// through co_await.
template<typename T>
QCoro::Task<> discard(QCoro::Task<T> task)
{
    co_await task;
}

// Against the refused port, a GET, a DELETE and a POST each log their request crumb and then one
// transport ERROR line. The expected log is the cases' lines joined in order.
TEST_F(KavrinClientFailure, EveryVerbLogsItsTransportFailureOnce)
{
    const VoiceTurnRequest turn{QStringLiteral("s1"), QStringLiteral("hola"), {}, {}, false, {}};
    const TransportCase cases[] = {
        {"get", [](KavrinClient &c) { return discard(c.status()); },
         {QStringLiteral("CRUMB 🍞 http.get url=/api/status"), QStringLiteral("ERROR http.get.transport url=/api/status Connection refused")}},
        {"delete", [](KavrinClient &c) { return discard(c.removeMCPServer(QStringLiteral("x"))); },
         {QStringLiteral("CRUMB 🍞 http.delete url=/api/mcp/servers/x"),
          QStringLiteral("ERROR http.delete.transport url=/api/mcp/servers/x Connection refused")}},
        {"post", [turn](KavrinClient &c) { return discard(c.voiceTurn(turn)); },
         {QStringLiteral("CRUMB 🍞 http.post bytes=%1 url=/v1/voice/turn").arg(Json::encode(turn).size()),
          QStringLiteral("ERROR http.post.transport url=/v1/voice/turn Connection refused")}},
    };
    KavrinClient client(nowhere());
    QStringList expected;
    for (const TransportCase &c : cases) {
        const std::optional<KavrinError> error = kavrinFailure(c.call(client));
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), KavrinError::Kind::transport) << c.name;
        expected += c.log;
    }
    EXPECT_EQ(httpLog(), expected);
}

// A reply whose connection closes a moment after it stopped short of its end: Qt 6.4 sometimes
// finishes it as if it were whole, so each framing is tried many times over one warm client.
// With a length announced it is always a lost connection; chunked, with whole chunks and only
// the last one missing, Qt may not tell, and then the cut JSON is a reply that did not decode;
// without a length, the close is the reply's end, and the cut JSON does not decode either.
// Never an answer.
TEST_F(KavrinClientFailure, AReplyCutBeforeItsEndIsNeverTakenAsTheAnswer)
{
    // The body is a valid voice turn reply padded with 'A' to exactly 1000 bytes. With "\"}" as
    // the 2-byte tail, the padding is 1000 − head size − 2.
    const QByteArray head = R"({"status":"ok","answer":"x","audio_base64":")";
    const QByteArray body = head + QByteArray(1000 - head.size() - 2, 'A') + "\"}";
    ASSERT_EQ(body.size(), 1000);
    const VoiceTurnRequest turn{QStringLiteral("s1"), QStringLiteral("hola"), {}, {}, true, {}};
    TestEngine engine;
    KavrinClient client(engine.baseUrl());
    for (const ScriptedReply::Framing framing :
         {ScriptedReply::Framing::contentLength, ScriptedReply::Framing::chunked, ScriptedReply::Framing::untilClose}) {
        const bool announced = framing == ScriptedReply::Framing::contentLength;
        // The engine sends the body as two 500-byte halves and closes 50 ms after the first half.
        // The reply therefore always stops at byte 500, in the middle of the audio string.
        ScriptedReply cut = ScriptedReply::json(QByteArray());
        cut.chunks = {body.first(500), body.sliced(500)};
        cut.framing = framing;
        cut.closeAfterBodyBytes = 500;
        cut.closeDelay = 50ms;
        engine.route("POST", QStringLiteral("/v1/voice/turn"), cut);
        for (int attempt = 0; attempt < 40; ++attempt) {
            SCOPED_TRACE(std::string(announced ? "Content-Length" : framing == ScriptedReply::Framing::chunked ? "chunked" : "until close")
                         + " attempt " + std::to_string(attempt));
            // A connection kept alive from the health check carries the turn.
            runTask(client.health());
            const std::optional<KavrinError> error = kavrinFailure(client.voiceTurn(turn));
            ASSERT_TRUE(error);
            const QString last = httpLog().constLast();
            // With an announced length the error must be transport. With the other framings,
            // either a transport error or a decode failure is accepted. Success is never accepted,
            // because the call must have failed.
            if (announced || error->kind() == KavrinError::Kind::transport) {
                EXPECT_EQ(error->kind(), KavrinError::Kind::transport);
                EXPECT_TRUE(last.startsWith(QStringLiteral("ERROR http.post.transport url=/v1/voice/turn "))) << last.toStdString();
            } else {
                EXPECT_EQ(error->kind(), KavrinError::Kind::decoding);
                EXPECT_TRUE(last.startsWith(QStringLiteral("ERROR http.post.decode url=/v1/voice/turn "))) << last.toStdString();
            }
        }
    }
    // Across every attempt, no cut reply may be salvaged as text. Salvage would have turned the
    // truncated JSON into an answer.
    EXPECT_FALSE(joined(httpLog()).contains(QStringLiteral("salvaged_raw_text")));

    // Every verb counts what its reply announced: a GET cut short is a lost connection too.
    ScriptedReply list = ScriptedReply::json(R"([{"name":"filesystem","type":"stdio"}])");
    list.closeAfterBodyBytes = 20;
    list.closeDelay = 50ms;
    engine.route("GET", QStringLiteral("/api/mcp/servers"), list);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::optional<KavrinError> error = kavrinFailure(client.listMCPServers());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), KavrinError::Kind::transport);
    }
}

// Infinity and NaN cannot be written as JSON. Both calls throw EncodingError out of runTask before
// any request reaches the engine, and before any log line is written.
TEST_F(KavrinClientFailure, ARequestRecordJsonCannotHoldFailsBeforeAnythingIsSentOrLogged)
{
    TestEngine engine;
    KavrinClient client(engine.baseUrl());
    VoiceTurnRequest request{QStringLiteral("s1"), QStringLiteral("hola"), {}, {}, false, std::numeric_limits<double>::infinity()};
    EXPECT_THROW(runTask(client.voiceTurn(request)), EncodingError);
    WatchConfig config;
    config.sessionId = QStringLiteral("w1");
    config.maxFpsInfer = std::nan("");
    EXPECT_THROW(runTask(client.watchStart(config)), EncodingError);
    EXPECT_EQ(engine.requestCount(), 0);
    EXPECT_TRUE(httpLog().isEmpty());
}

// An empty URL, an unclosed IPv6 bracket, a host and port without a scheme, a file URL and a
// relative path all make every call fail as badURL. Nothing is sent and nothing is logged.
TEST_F(KavrinClientFailure, NoURLMeansBadURLWithNothingSentOrLogged)
{
    TestEngine engine;
    const QUrl bases[] = {QUrl(), QUrl(QStringLiteral("http://[::1")), QUrl(QStringLiteral("127.0.0.1:8787")),
                          QUrl(QStringLiteral("file:///tmp")), QUrl(QStringLiteral("relative/path"))};
    for (const QUrl &base : bases) {
        KavrinClient client(base);
        for (const std::optional<KavrinError> &error :
             {kavrinFailure(client.health()), kavrinFailure(client.voiceTurn({QStringLiteral("s1"), {}, {}, {}, false, {}})),
              kavrinFailure(client.removeMCPServer(QStringLiteral("x"))), kavrinFailure(client.watchStop(QStringLiteral("w"))),
              kavrinFailure(client.watchEvents(QStringLiteral("w"), 0, 0))}) {
            ASSERT_TRUE(error) << base.toString().toStdString();
            EXPECT_EQ(error->kind(), KavrinError::Kind::badURL);
            EXPECT_EQ(error->errorDescription(), QStringLiteral("URL del motor local inválida"));
        }
    }
    EXPECT_TRUE(httpLog().isEmpty()) << joined(httpLog()).toStdString();
}

// With a 200 ms idle timeout, a reply held back by answeredLate ends as a transport error. The
// engine then counts one abandoned reply and none still in progress, which shows the client
// dropped the connection.
TEST_F(KavrinClientFailure, TheIdleTimeoutEndsARequestThatHearsNothing)
{
    TestEngine engine;
    const ScriptedReply silent = answeredLate(ScriptedReply::json("{}"));
    engine.route("GET", QStringLiteral("/api/status"), silent);
    KavrinClient client(engine.baseUrl(), 200ms);
    const std::optional<KavrinError> error = kavrinFailure(client.status());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), KavrinError::Kind::transport);
    EXPECT_EQ(httpLog().last(), QStringLiteral("ERROR http.get.transport url=/api/status ") + error->errorDescription());
    EXPECT_TRUE(waitUntil([&] { return engine.abandonedReplies() == 1 && engine.repliesInProgress() == 0; }));
}

TEST_F(KavrinClientFailure, TheIdleTimeoutIsNotALimitOnTheWholeReply)
{
    // 40 pieces 50 ms apart: two seconds in all, never a second of silence.
    QByteArray json = R"({"model":"m","backend":")" + QByteArray(40 * 8 - 32, 'x') + R"("})";
    ScriptedReply trickle = ScriptedReply::json(json);
    trickle.chunks = ScriptedReply::split(json, 8);
    trickle.chunkDelay = 50ms;
    TestEngine engine;
    engine.route("GET", QStringLiteral("/api/status"), trickle);
    // The idle timeout is 1 s. The gaps between pieces are only 50 ms, so the roughly two-second
    // reply must still decode, and its model comes back as "m".
    KavrinClient client(engine.baseUrl(), 1s);
    EXPECT_EQ(runTask(client.status()).model, QStringLiteral("m"));
}

// Each kind of request has its limit: a voice turn's reply (which carries its spoken answer)
// may be far larger than any other. An answer far past its limit, sent as fast as the client
// takes it, fails with "too large" the moment the limit is passed (or at once, when its length
// is announced) and its connection is closed long before the engine has written it all; an
// answer of exactly the limit is still taken.
struct ReplyLimitCase
{
    // Used as the instantiated test's name suffix.
    const char *name;
    bool voiceTurn;         // else a text ingestion
    // When set, the flood reply also carries a Content-Length header for its full size, so the
    // client can refuse it before reading the body.
    bool lengthAnnounced;
};

// Adds the per-case parameter to the failure fixture, so each case shares its helpers and log
// capture.
class ReplyLimit : public KavrinClientFailure, public ::testing::WithParamInterface<ReplyLimitCase>
{
};

TEST_P(ReplyLimit, AnAnswerPastItsKindsLimitIsDroppedAsItArrivesAndSaidToBeTooLarge)
{
    const ReplyLimitCase &c = GetParam();
    // Small limits keep the test fast. They are set on the client below, and the voice turn gets
    // four times the limit of other requests.
    constexpr qsizetype otherLimit = 16 * 1024;
    constexpr qsizetype voiceLimit = 64 * 1024;
    const qsizetype limit = c.voiceTurn ? voiceLimit : otherLimit;
    const QString path = c.voiceTurn ? QStringLiteral("/v1/voice/turn") : QStringLiteral("/api/ingest/text");
    const QByteArray head = c.voiceTurn ? R"({"status":"ok","answer":"sí","audio_base64":")" : R"({"status":"ok","path":"/a.md","chunks":3,"x":")";
    const QByteArray block(64 * 1024, 'A');
    constexpr qsizetype pieces = 4096;   // 256 MiB
    TestEngine engine;
    // The flood is the head followed by 4096 blocks of 64 KiB. It is far more than either limit,
    // and the closing quote never comes.
    ScriptedReply large = flood(head, block, pieces, "application/json");
    if (c.lengthAnnounced) {
        large.framing = ScriptedReply::Framing::contentLength;
        // Announced as it is, without the server joining it first.
        large.headers.append({"Content-Length", QByteArray::number(head.size() + block.size() * pieces)});
    }
    engine.route("POST", path, large);
    KavrinClient client(engine.baseUrl());
    // Both limits are set explicitly, so the checks below do not depend on the large defaults.
    client.setReplyByteLimit(otherLimit);
    client.setVoiceTurnReplyByteLimit(voiceLimit);
    VoiceTurnRequest request;
    request.sessionId = QStringLiteral("s");
    std::optional<KavrinError> error;
    // KavrinError is caught directly. Any other exception is recorded as a failure with its
    // message, so a wrong exception type does not abort the test.
    try {
        if (c.voiceTurn)
            runTask(client.voiceTurn(request));
        else
            runTask(client.ingestText({QStringLiteral("/a.md"), QStringLiteral("x")}));
    } catch (const KavrinError &failure) {
        error = failure;
    } catch (const std::exception &other) {
        ADD_FAILURE() << other.what();
    }

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), KavrinError::Kind::tooLarge);
    EXPECT_EQ(error->byteLimit(), limit);
    const QString description = c.voiceTurn ? QStringLiteral("Respuesta demasiado grande: más de 64 KiB")
                                            : QStringLiteral("Respuesta demasiado grande: más de 16 KiB");
    EXPECT_EQ(error->errorDescription(), description);
    // The ERROR line uses the too_large tag followed by the path and the same description the
    // error carries.
    EXPECT_EQ(httpLog().last(), QStringLiteral("ERROR http.post.too_large url=") + path + QLatin1Char(' ') + description);
    ASSERT_TRUE(waitUntil([&] { return engine.repliesInProgress() == 0; }));
    EXPECT_EQ(engine.abandonedReplies(), 1);
    // The engine must have written less than a quarter of the 256 MiB flood. This shows the client
    // closed the connection long before the reply's end.
    EXPECT_LT(engine.bodyBytesWritten(), block.size() * pieces / 4);

    // Exactly the limit is taken; for a voice turn that is past every other kind's limit.
    const QByteArray tail = R"("})";
    // The padding makes the reply exactly the limit. For a voice turn that is 65536 bytes: head +
    // 'A' padding + the 2-byte tail.
    const QByteArray whole = head + QByteArray(limit - head.size() - tail.size(), 'A') + tail;
    ASSERT_EQ(whole.size(), limit);
    ScriptedReply exact = ScriptedReply::json(whole);
    // When no length is announced, the exact reply is chunked in 4096-byte pieces, so the client
    // has to count the bytes as they arrive.
    if (!c.lengthAnnounced) {
        exact.framing = ScriptedReply::Framing::chunked;
        exact.chunks = ScriptedReply::split(whole, 4096);
    }
    engine.route("POST", path, exact);
    if (c.voiceTurn) {
        const VoiceTurnResponse response = runTask(client.voiceTurn(request));
        EXPECT_EQ(response.answer, QStringLiteral("sí"));
        EXPECT_EQ(response.audioBase64, QByteArray(limit - head.size() - tail.size(), 'A'));
    } else {
        EXPECT_EQ(runTask(client.ingestText({QStringLiteral("/a.md"), QStringLiteral("x")})).chunks, 3);
    }
}

// Four instances: voice turn or text ingestion, each with the body streamed or with its length
// announced. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Kinds, ReplyLimit,
                         ::testing::Values(ReplyLimitCase{"VoiceTurnStreamed", true, false},
                                           ReplyLimitCase{"VoiceTurnAnnounced", true, true},
                                           ReplyLimitCase{"OtherStreamed", false, false},
                                           ReplyLimitCase{"OtherAnnounced", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A default-constructed client allows 256 MiB for a voice turn reply and 8 MiB for every other
// reply.
TEST(ReplyLimits, DefaultToLongSpeechForAVoiceTurnAndEightMiBForTheRest)
{
    const KavrinClient client;
    EXPECT_EQ(client.voiceTurnReplyByteLimit(), 256 * 1024 * 1024);
    EXPECT_EQ(client.replyByteLimit(), 8 * 1024 * 1024);
}

TEST_F(KavrinClientFailure, ACancelledRequestIsATransportFailureAndLeavesNoRequestRunning)
{
    TestEngine engine;
    const ScriptedReply silent = answeredLate(ScriptedReply::json("{}"));
    engine.route("GET", QStringLiteral("/api/status"), silent);
    KavrinClient client(engine.baseUrl());
    const auto cancellation = std::make_shared<KavrinCancellation>();

    // Running starts the status request without waiting for it. The test waits until the engine
    // has received the request and checks it has not finished yet, so the cancellation really
    // interrupts a request in flight.
    Running<EngineStatus> status(client.status(cancellation));
    ASSERT_TRUE(engine.waitForRequests(1));
    EXPECT_FALSE(status.finished());
    cancellation->cancel();
    ASSERT_TRUE(status.waitFinished(2s));
    try {
        std::rethrow_exception(status.error());
    } catch (const KavrinError &error) {
        // A cancelled request is a transport error with OperationCanceledError. Its ERROR line
        // carries the same description the error reports.
        EXPECT_EQ(error.kind(), KavrinError::Kind::transport);
        EXPECT_EQ(error.networkError(), QNetworkReply::OperationCanceledError);
        EXPECT_EQ(httpLog().last(), QStringLiteral("ERROR http.get.transport url=/api/status ") + error.errorDescription());
    }
    EXPECT_TRUE(waitUntil([&] { return engine.abandonedReplies() == 1 && engine.repliesInProgress() == 0; }, 5s));

    // A request started with a token already cancelled fails at once.
    const std::optional<KavrinError> late = kavrinFailure(client.health(cancellation));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->networkError(), QNetworkReply::OperationCanceledError);
    EXPECT_EQ(httpLog().last(), QStringLiteral("CRUMB 🍞 http.get.health_down error=") + late->errorDescription()
                                    + QStringLiteral(" url=/health"));
}

// The token is cancelled on a separate std::thread, which is joined before waiting. The request
// must still end with an error within 5 s, and the engine must see its reply abandoned.
TEST_F(KavrinClientFailure, ACancellationFromAnotherThreadReachesTheRequest)
{
    TestEngine engine;
    const ScriptedReply silent = answeredLate(ScriptedReply::json("{}"));
    engine.route("POST", QStringLiteral("/api/ingest/text"), silent);
    KavrinClient client(engine.baseUrl());
    const auto cancellation = std::make_shared<KavrinCancellation>();
    Running<IngestResponse> ingest(client.ingestText({QStringLiteral("/tmp/a.md"), QStringLiteral("x")}, cancellation));
    ASSERT_TRUE(engine.waitForRequests(1));
    std::thread([cancellation] { cancellation->cancel(); }).join();
    ASSERT_TRUE(ingest.waitFinished(5s));
    EXPECT_TRUE(ingest.error());
    EXPECT_TRUE(waitUntil([&] { return engine.abandonedReplies() == 1 && engine.repliesInProgress() == 0; }, 5s));
}

} // namespace
