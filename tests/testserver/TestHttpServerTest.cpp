#include "TestHttpServer.h"

#include "OrvantaTest.h"
#include "RawHttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using orvanta::test::OrvantaTest;
using orvanta::test::RawHttpClient;
using orvanta::test::RawReply;
using orvanta::test::RecordedRequest;
using orvanta::test::ScriptedReply;
using orvanta::test::TestHttpServer;
using orvanta::test::waitUntil;
using Framing = ScriptedReply::Framing;

namespace {

QByteArray get(const QString &path)
{
    return "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

RawReply fetch(quint16 port, const QByteArray &request)
{
    RawHttpClient client(port);
    client.send(request);
    std::optional<RawReply> reply = client.readReply();
    if (!reply)
        throw std::runtime_error("no reply");
    return *reply;
}

class TestHttpServerTest : public OrvantaTest
{
protected:
    TestHttpServer server;
};

TEST_F(TestHttpServerTest, ChunkedReplyArrivesInExactlyTheScriptedChunks)
{
    ScriptedReply reply;
    reply.framing = Framing::chunked;
    reply.chunks = {"da", "ta: Ho", "", "la ñ\n\n", "data: [DONE]\n"};
    reply.chunkDelay = 20ms;  // each piece goes out on its own
    server.route("GET", QStringLiteral("/stream"), reply);

    const RawReply got = fetch(server.port(), get(QStringLiteral("/stream")));

    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.header("Transfer-Encoding"), "chunked");
    EXPECT_FALSE(got.hasHeader("Content-Length"));
    EXPECT_TRUE(got.complete);
    // An empty piece would end a chunked body, so it is not sent.
    EXPECT_EQ(got.chunks, (QList<QByteArray>{"da", "ta: Ho", "la ñ\n\n", "data: [DONE]\n"}));
}

struct FramingCase
{
    const char *name;
    Framing framing;
    bool lengthHeader;
    bool chunkedHeader;
    bool closes;
};

class TestHttpServerFraming : public TestHttpServerTest, public ::testing::WithParamInterface<FramingCase>
{
};

TEST_P(TestHttpServerFraming, AnnouncesTheBodyAsScripted)
{
    const FramingCase &sample = GetParam();
    ScriptedReply reply = ScriptedReply::bytes("0123456789abcdef");
    reply.chunks = ScriptedReply::split(reply.body, 5);
    reply.body.clear();
    reply.framing = sample.framing;
    server.route("GET", QStringLiteral("/file"), reply);

    RawHttpClient client(server.port());
    client.send(get(QStringLiteral("/file")));
    const std::optional<RawReply> got = client.readReply();

    ASSERT_TRUE(got);
    EXPECT_TRUE(got->complete);
    EXPECT_EQ(got->body, "0123456789abcdef");
    EXPECT_EQ(got->header("Content-Length"), sample.lengthHeader ? "16" : "");
    EXPECT_EQ(got->hasHeader("Transfer-Encoding"), sample.chunkedHeader);
    EXPECT_EQ(got->header("Connection"), sample.closes ? "close" : "");
    EXPECT_EQ(client.waitForClose(sample.closes ? 10s : 200ms), sample.closes);
}

INSTANTIATE_TEST_SUITE_P(Framings, TestHttpServerFraming,
                         ::testing::Values(FramingCase{"contentLength", Framing::contentLength, true, false, false},
                                           FramingCase{"chunked", Framing::chunked, false, true, false},
                                           FramingCase{"untilClose", Framing::untilClose, false, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TestHttpServerTest, DropsTheConnectionMidBodyWhereScripted)
{
    for (const Framing framing : {Framing::contentLength, Framing::chunked}) {
        SCOPED_TRACE(int(framing));
        ScriptedReply reply = ScriptedReply::bytes("0123456789");
        reply.chunks = {"0123", "456789"};
        reply.framing = framing;
        reply.closeAfterBodyBytes = 6;
        server.route("GET", QStringLiteral("/cut"), reply);

        RawHttpClient client(server.port());
        client.send(get(QStringLiteral("/cut")));
        const std::optional<RawReply> got = client.readReply();

        ASSERT_TRUE(got);
        EXPECT_TRUE(client.closedByServer());
        EXPECT_FALSE(got->complete);
        EXPECT_EQ(got->body, "012345");
        if (framing == Framing::contentLength) {
            EXPECT_EQ(got->header("Content-Length"), "10");  // it promised the whole body
        }
    }
}

// A cut right after a piece: chunked, that chunk arrives whole and only the last chunk is
// missing; with a delay, the connection stays open and silent for it before it closes.
TEST_F(TestHttpServerTest, DropsTheConnectionAfterAWholePieceAndAfterItsDelay)
{
    for (const Framing framing : {Framing::contentLength, Framing::chunked}) {
        SCOPED_TRACE(int(framing));
        ScriptedReply reply = ScriptedReply::bytes("0123456789");
        reply.chunks = {"0123", "456789"};
        reply.framing = framing;
        reply.closeAfterBodyBytes = 4;
        reply.closeDelay = 2s;
        server.route("GET", QStringLiteral("/cut"), reply);

        RawHttpClient client(server.port());
        client.send(get(QStringLiteral("/cut")));
        ASSERT_TRUE(client.readUntilContains("0123"));
        EXPECT_FALSE(client.waitForClose(200ms));
        EXPECT_TRUE(client.waitForClose(10s));
        const std::optional<RawReply> got = RawHttpClient::parse(client.received(), true);
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->complete);
        EXPECT_EQ(got->body, "0123");
        if (framing == Framing::chunked) {
            EXPECT_EQ(got->chunks, QList<QByteArray>{"0123"});
            EXPECT_TRUE(client.received().endsWith("4\r\n0123\r\n"));
        }
    }
}

// Delays are checked as order only: a delayed reply is overtaken by a prompt one.
TEST_F(TestHttpServerTest, ADelayedReplyIsOvertakenByAPromptOne)
{
    ScriptedReply late = ScriptedReply::text("late");
    late.headerDelay = 1500ms;
    server.route("GET", QStringLiteral("/late"), late);
    server.route("GET", QStringLiteral("/now"), ScriptedReply::text("now"));

    RawHttpClient slow(server.port());
    slow.send(get(QStringLiteral("/late")));
    ASSERT_TRUE(server.waitForRequests(1));

    const RawReply prompt = fetch(server.port(), get(QStringLiteral("/now")));
    EXPECT_EQ(prompt.body, "now");
    EXPECT_TRUE(slow.received().isEmpty());
    EXPECT_EQ(server.repliesInProgress(), 1);

    const std::optional<RawReply> delayed = slow.readReply();
    ASSERT_TRUE(delayed);
    EXPECT_EQ(delayed->body, "late");
    EXPECT_TRUE(waitUntil([&] { return server.repliesInProgress() == 0; }));
}

TEST_F(TestHttpServerTest, ThePauseBetweenChunksComesBetweenThem)
{
    ScriptedReply drip;
    drip.framing = Framing::chunked;
    drip.chunks = {"first", "second"};
    drip.chunkDelay = 1500ms;
    server.route("GET", QStringLiteral("/drip"), drip);
    server.route("GET", QStringLiteral("/now"), ScriptedReply::text("now"));

    RawHttpClient dripping(server.port());
    dripping.send(get(QStringLiteral("/drip")));
    ASSERT_TRUE(dripping.readUntilContains("first\r\n"));

    EXPECT_EQ(fetch(server.port(), get(QStringLiteral("/now"))).body, "now");
    EXPECT_FALSE(dripping.received().contains("second"));

    const std::optional<RawReply> got = dripping.readReply();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->chunks, (QList<QByteArray>{"first", "second"}));
}

TEST_F(TestHttpServerTest, RecordsABodySentInSeveralSegmentsWhole)
{
    server.route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::json("{}"));
    const QByteArray body = R"({"session_id":"s1","text_fallback":"hola ñandú","speak":true})";

    RawHttpClient client(server.port());
    // The client waits for "100 Continue", which proves the server has read the head while the
    // body has not been sent at all; the body then goes in three segments.
    client.send("POST /v1/voice/turn?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    client.send("Content-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n");
    const std::optional<RawReply> interim = client.readReply();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    EXPECT_EQ(server.requestCount(), 0);
    client.send(body.left(10));
    client.send(body.mid(10, 17));
    client.send(body.mid(27));
    const std::optional<RawReply> reply = client.readReply();

    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, QStringLiteral("/v1/voice/turn"));
    EXPECT_EQ(request.query, QStringLiteral("x=1"));
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.body, body);
}

TEST_F(TestHttpServerTest, RecordsAChunkedRequestBodyWhole)
{
    server.route("POST", QStringLiteral("/upload"), ScriptedReply::empty(204));

    RawHttpClient client(server.port());
    client.send("POST /upload HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nHola\r\n");
    client.send("5\r\n, mun\r\n");
    client.send("2\r\ndo\r\n0\r\n\r\n");
    const std::optional<RawReply> reply = client.readReply();

    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 204);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().body, "Hola, mundo");
}

TEST_F(TestHttpServerTest, RecordsALargeUploadFromTheNetworkClientWhole)
{
    server.route("PUT", QStringLiteral("/blob"), ScriptedReply::empty(201));
    QByteArray blob(3 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < blob.size(); ++i)
        blob[i] = char(i * 7 % 251);

    QNetworkAccessManager network;
    QNetworkReply *reply = network.put(QNetworkRequest(server.url(QStringLiteral("/blob"))), blob);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(20000));

    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(server.requests().first().body == blob);
    reply->deleteLater();
}

TEST_F(TestHttpServerTest, AnswersSeveralRequestsOnOneConnection)
{
    server.route("GET", QStringLiteral("/a"), ScriptedReply::text("A"));
    server.route("GET", QStringLiteral("/b"), ScriptedReply::text("BB"));

    RawHttpClient client(server.port());
    const auto nextBody = [&client] { return client.readReply().value_or(RawReply{}).body; };
    client.send(get(QStringLiteral("/a")));
    EXPECT_EQ(nextBody(), "A");
    // Pipelined: both requests in one write, answered in order.
    client.send(get(QStringLiteral("/b")) + get(QStringLiteral("/a")));
    EXPECT_EQ(nextBody(), "BB");
    EXPECT_EQ(nextBody(), "A");
    // The client asks to close: the server says so and does.
    client.send("GET /b HTTP/1.1\r\nConnection: close\r\n\r\n");
    const std::optional<RawReply> last = client.readReply();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->body, "BB");
    EXPECT_EQ(last->header("Connection"), "close");
    EXPECT_TRUE(client.waitForClose());
    EXPECT_EQ(server.requestCount(), 4);
}

TEST_F(TestHttpServerTest, AHeadReplyAnnouncesItsBodyWithoutSendingIt)
{
    server.route("HEAD", QStringLiteral("/update.tar.gz"), ScriptedReply::bytes("0123456789"));
    server.route("GET", QStringLiteral("/next"), ScriptedReply::text("next"));

    RawHttpClient client(server.port());
    client.send("HEAD /update.tar.gz HTTP/1.1\r\n\r\n" + get(QStringLiteral("/next")));
    ASSERT_TRUE(client.readUntilContains("next"));

    // Nothing between the HEAD reply's headers and the next reply: the connection stays in step.
    const QByteArray wire = client.received();
    const qsizetype headEnd = wire.indexOf("\r\n\r\n") + 4;
    EXPECT_TRUE(wire.left(headEnd).contains("Content-Length: 10\r\n"));
    EXPECT_TRUE(wire.mid(headEnd).startsWith("HTTP/1.1 200 OK\r\n"));
}

TEST_F(TestHttpServerTest, RoutesByMethodAndPathAndTheLatestRouteWins)
{
    server.route("GET", QStringLiteral("/health"), ScriptedReply::json(R"({"status":"ok"})"));
    server.route("GET", QStringLiteral("/health"), ScriptedReply::text("starting", 503));
    server.route("DELETE", QStringLiteral("/api/mcp/servers/*"), [](const RecordedRequest &request) {
        return ScriptedReply::text(request.decodedPath().toUtf8());
    });
    server.route("GET", QStringLiteral("/boom"), [](const RecordedRequest &) -> ScriptedReply {
        throw std::runtime_error("handler bug");
    });

    const RawReply health = fetch(server.port(), get(QStringLiteral("/health")));
    EXPECT_EQ(health.status, 503);
    EXPECT_EQ(health.body, "starting");

    const RawReply removal = fetch(server.port(), "DELETE /api/mcp/servers/a/mi%20servidor HTTP/1.1\r\n\r\n");
    EXPECT_EQ(removal.status, 200);
    EXPECT_EQ(removal.body, "/api/mcp/servers/a/mi servidor");

    EXPECT_EQ(fetch(server.port(), "POST /health HTTP/1.1\r\nContent-Length: 0\r\n\r\n").status, 404);
    EXPECT_EQ(fetch(server.port(), get(QStringLiteral("/nowhere"))).status, 404);
    EXPECT_EQ(fetch(server.port(), get(QStringLiteral("/api/mcp/servers/x"))).status, 404);
    EXPECT_EQ(fetch(server.port(), get(QStringLiteral("/boom"))).status, 500);
    // Unmatched requests are recorded like any other.
    EXPECT_EQ(server.requests(QStringLiteral("/nowhere")).size(), 1);
}

TEST_F(TestHttpServerTest, AnswersMalformedInputWith400AndClosesWithoutRecording)
{
    RawHttpClient client(server.port());
    client.send("HELLO THERE\r\n\r\n");
    const std::optional<RawReply> reply = client.readReply();

    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
    EXPECT_TRUE(client.waitForClose());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(TestHttpServerTest, CountsAReplyTheClientGaveUpOn)
{
    ScriptedReply stream = ScriptedReply::eventStream({"data: one", "data: two"});
    stream.chunkDelay = 1h;
    server.route("POST", QStringLiteral("/api/stream"), stream);

    RawHttpClient client(server.port());
    client.send("POST /api/stream HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(client.readUntilContains("data: one"));
    EXPECT_EQ(server.repliesInProgress(), 1);
    client.close();

    EXPECT_TRUE(waitUntil([&] { return server.abandonedReplies() == 1; }));
    EXPECT_EQ(server.repliesInProgress(), 0);
}

struct FileCase
{
    const char *name;
    Framing framing;
    bool lengthKnown;
};

class TestHttpServerFiles : public TestHttpServerTest, public ::testing::WithParamInterface<FileCase>
{
};

// As a file server for downloads: the network client sees the length, or not, as scripted.
TEST_P(TestHttpServerFiles, ServesAFileWithOrWithoutItsLength)
{
    QByteArray content;
    for (int i = 0; i < 200000; ++i)
        content += char('a' + i % 26);
    const QString path = home() + QStringLiteral("/update.tar.gz");
    writeFile(path, content);
    server.route("GET", QStringLiteral("/download/update.tar.gz"), ScriptedReply::file(path, GetParam().framing, 8192));

    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(server.url(QStringLiteral("/download/update.tar.gz"))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(20000));

    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentLengthHeader).isValid(), GetParam().lengthKnown);
    EXPECT_TRUE(reply->readAll() == content);
    reply->deleteLater();
}

INSTANTIATE_TEST_SUITE_P(Framings, TestHttpServerFiles,
                         ::testing::Values(FileCase{"contentLength", Framing::contentLength, true},
                                           FileCase{"chunked", Framing::chunked, false},
                                           FileCase{"untilClose", Framing::untilClose, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TestHttpServerTest, AMissingFileIsServedAs404)
{
    server.route("GET", QStringLiteral("/f"), ScriptedReply::file(home() + QStringLiteral("/absent")));
    EXPECT_EQ(fetch(server.port(), get(QStringLiteral("/f"))).status, 404);
}

TEST(TestHttpServerPortTest, ListensOnTheGivenLoopbackPortAndRefusesATakenOne)
{
    const quint16 port = TestHttpServer::freePort();
    TestHttpServer first(port);
    EXPECT_EQ(first.port(), port);
    EXPECT_EQ(first.baseUrl().toString(), QStringLiteral("http://127.0.0.1:%1").arg(port));
    EXPECT_THROW(TestHttpServer second(port), std::runtime_error);
}

} // namespace

namespace {

TEST(TestHttpServerPortTest, ADeadPortRefusesConnectionsAndCannotBeTaken)
{
    const quint16 port = orvanta::test::TestHttpServer::deadPort();
    EXPECT_EQ(orvanta::test::TestHttpServer::deadPort(), port) << "one per process";
    EXPECT_THROW(orvanta::test::TestHttpServer taken(port), std::runtime_error);

    QTcpSocket socket;
    QSignalSpy failed(&socket, &QAbstractSocket::errorOccurred);
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_EQ(socket.error(), QAbstractSocket::ConnectionRefusedError);
}

} // namespace
