/*
 * Tests voice turn salvage. When a 2xx reply to a voice turn does not decode as JSON, the client
 * may build a response with status "ok" whose answer is the trimmed body text, and log a
 * salvaged_raw_text crumb counting characters. Each SalvageCase runs under three framings: length
 * announced, chunked, and ended by a close. Cases marked asTextOnlyWhenWhole are salvaged only
 * when the length was announced; under the other framings they are expected to fail decoding.
 * Every request is built to encode to exactly 2345 bytes, so the request crumb is predictable.
 * Error statuses are never salvaged, and the salvaged answer is the whole body however long.
 */
#include "engine/KavrinClient.h"

#include "json/Json.h"
#include "log/OrvantaLog.h"

#include "ClientTesting.h"
#include "OrvantaTest.h"
#include "TestEngine.h"

#include <gtest/gtest.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// A voice turn whose body is exactly 2345 bytes.
VoiceTurnRequest turnOf2345Bytes()
{
    // Encodes the request with an empty textFallback, then fills it with 'a' characters until the
    // encoded body reaches 2345. Each ASCII 'a' adds exactly one byte to the JSON. For example, a
    // 100-byte empty encoding would get 2245 'a's.
    VoiceTurnRequest request{QStringLiteral("s1"), QString(), {}, {}, true, {}};
    request.textFallback = QString(2345 - Json::encode(request).size(), QLatin1Char('a'));
    return request;
}

struct SalvageCase
{
    // Also used in the instantiated test names.
    const char *name;
    QByteArray body;
    int status = 200;
    // Salvaged or decoded: the answer; nothing when the turn fails.
    std::optional<QString> answer;
    // Entries after "http.post" and "http.post.ok"; "%1" is the reply's size.
    QStringList log;
    // When true, the whole response is expected to be built from the text alone, and it is
    // compared field by field with one holding just status and answer.
    bool salvaged = true;
    // Begins as a JSON object or array and does not decode: taken as text only when every byte
    // the reply announced came; chunked or ended by a close, it may have been cut on the way
    // and fails to decode.
    bool asTextOnlyWhenWhole = false;
};

// Salvage counts characters as users see them: the flag, the space and the accented 'e' count as
// 3. It trims Unicode white space as well as ASCII white space. A body that is well-formed JSON is
// decoded, even as an array, and never salvaged. %2 in an expected line stands for the parse
// detail.
QList<SalvageCase> salvageCases()
{
    return {
        {"plain_text", "Hola", 200, QStringLiteral("Hola"),
         {QStringLiteral("CRUMB 🍞 http.post.salvaged_raw_text chars=4 url=/v1/voice/turn")}},
        {"trimmed_at_both_ends", "\n  Hola mundo \n", 200, QStringLiteral("Hola mundo"),
         {QStringLiteral("CRUMB 🍞 http.post.salvaged_raw_text chars=10 url=/v1/voice/turn")}},
        {"characters_not_bytes", "café\n", 200, QStringLiteral("café"),
         {QStringLiteral("CRUMB 🍞 http.post.salvaged_raw_text chars=4 url=/v1/voice/turn")}},
        {"grapheme_clusters", "🇪🇸 e\xCC\x81", 200, QString::fromUtf8("🇪🇸 e\xCC\x81"),
         {QStringLiteral("CRUMB 🍞 http.post.salvaged_raw_text chars=3 url=/v1/voice/turn")}},
        {"unicode_white_space", "\xC2\xA0\xE2\x80\xA8Hola\xE3\x80\x80\xC2\x85", 200, QStringLiteral("Hola"),
         {QStringLiteral("CRUMB 🍞 http.post.salvaged_raw_text chars=4 url=/v1/voice/turn")}},
        // What begins as a JSON object or array and does not decode is text as the engine sent
        // it when its whole announced length came; otherwise it may have been cut on the way.
        {"cut_off_json_object", R"({"status":"ok","answer":"x","audio_base6)", 200,
         QStringLiteral(R"({"status":"ok","answer":"x","audio_base6)"),
         {QStringLiteral("CRUMB 🍞 http.post.salvaged_raw_text chars=40 url=/v1/voice/turn")}, true, true},
        {"cut_off_json_array_after_blanks", "\n  [{\"answer\":\"Ho", 200, QStringLiteral(R"([{"answer":"Ho)"),
         {QStringLiteral("CRUMB 🍞 http.post.salvaged_raw_text chars=14 url=/v1/voice/turn")}, true, true},
        {"malformed_json_object", R"({"answer":"Hola",})", 200, QStringLiteral(R"({"answer":"Hola",})"),
         {QStringLiteral("CRUMB 🍞 http.post.salvaged_raw_text chars=18 url=/v1/voice/turn")}, true, true},
        {"text_in_brackets_first", "[risas] Hola", 200, QStringLiteral("[risas] Hola"),
         {QStringLiteral("CRUMB 🍞 http.post.salvaged_raw_text chars=12 url=/v1/voice/turn")}, true, true},
        {"text_with_braces_inside", R"(Usa {"a": 1} así)", 200, QStringLiteral(R"(Usa {"a": 1} así)"),
         {QStringLiteral("CRUMB 🍞 http.post.salvaged_raw_text chars=16 url=/v1/voice/turn")}},
        {"html_page", "<html><body>Error</body></html>", 200, QStringLiteral("<html><body>Error</body></html>"),
         {QStringLiteral("CRUMB 🍞 http.post.salvaged_raw_text chars=31 url=/v1/voice/turn")}},
        // Well-formed JSON always decodes as a reply: nothing to salvage.
        {"json_array_decodes", "[1,2]", 200, std::nullopt, {}, false},
        {"json_object_decodes", R"({"text":"Hola"})", 200, QStringLiteral("Hola"), {}, false},
        {"number_beyond_a_double_decodes", R"({"answer":"Hola","latency_ms":1e999})", 200, QStringLiteral("Hola"), {}, false},
        {"empty_body", "", 200, std::nullopt, {QStringLiteral("ERROR http.post.decode url=/v1/voice/turn %2 snippet=")}, false},
        // The log writes control characters escaped: one record, one line.
        {"only_white_space", " \n\t\r\n ", 200, std::nullopt,
         {QStringLiteral(R"(ERROR http.post.decode url=/v1/voice/turn %2 snippet= \n\t\r\n )")}, false},
        {"not_utf8", QByteArray(1000, '\xFF'), 200, std::nullopt,
         {QStringLiteral("ERROR http.post.decode url=/v1/voice/turn %2 snippet=<non-utf8 1000 bytes>")}, false},
    };
}

// Each body with its length announced (and all of it sent), chunked, and ended by closing the
// connection.
class VoiceTurnSalvage : public OrvantaTest,
                         public ::testing::WithParamInterface<std::tuple<SalvageCase, ScriptedReply::Framing>>
{
};

TEST_P(VoiceTurnSalvage, TurnsPlainTextIntoAnAnswer)
{
    // The case is copied so that it can be rewritten for framings where a cut-off JSON body cannot
    // be taken as text.
    const auto &[given, framing] = GetParam();
    SalvageCase c = given;
    if (c.asTextOnlyWhenWhole && framing != ScriptedReply::Framing::contentLength) {
        c.answer.reset();
        // For those framings the expected log becomes a decode ERROR line whose snippet is the
        // body as one log line.
        c.log = QStringList{QStringLiteral("ERROR http.post.decode url=/v1/voice/turn %2 snippet=")
                            + OrvantaLog::oneLine(QString::fromUtf8(c.body))};
        c.salvaged = false;
    }
    TestEngine engine;
    ScriptedReply answer = ScriptedReply::bytes(c.body, "text/plain", c.status);
    answer.framing = framing;
    engine.route("POST", QStringLiteral("/v1/voice/turn"), answer);
    KavrinClient client(engine.baseUrl());
    const VoiceTurnRequest request = turnOf2345Bytes();

    // A case fails when its only expected entry after the two crumbs is an ERROR line.
    const bool fails = c.log.size() == 1 && c.log.first().startsWith(QStringLiteral("ERROR"));
    QString detail;
    // Parses the body the same way the client does, to get the detail that replaces %2 in the
    // expected lines. It stays empty when the body parses.
    try {
        Json::parse(c.body);
    } catch (const DecodingError &error) {
        detail = error.formatted();
    }
    if (fails) {
        const std::optional<KavrinError> error = kavrinFailure(client.voiceTurn(request));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), KavrinError::Kind::decoding);
    } else {
        const VoiceTurnResponse reply = runTask(client.voiceTurn(request));
        EXPECT_EQ(reply.status, QStringLiteral("ok"));
        EXPECT_EQ(reply.answer, c.answer);
        if (c.salvaged) {
            // Built, not decoded: every other field is absent, sources and spoken included.
            VoiceTurnResponse expected;
            expected.status = QStringLiteral("ok");
            expected.answer = c.answer;
            EXPECT_EQ(reply, expected);
        } else {
            EXPECT_EQ(reply.sources, QStringList());
            EXPECT_EQ(reply.spoken, false);
        }
    }

    // Every run starts with the 2345-byte request crumb and an ok crumb showing the reply body's
    // size.
    QStringList expected{QStringLiteral("CRUMB 🍞 http.post bytes=2345 url=/v1/voice/turn"),
                         QStringLiteral("CRUMB 🍞 http.post.ok bytes=%1 status=200 url=/v1/voice/turn").arg(c.body.size())};
    for (const QString &line : c.log)
        expected.append(QString(line).replace(QStringLiteral("%2"), OrvantaLog::oneLine(detail)));
    EXPECT_EQ(httpLog(), expected);
}

// Seventeen cases times three framings make 51 tests. Chunked and until-close runs get a suffix on
// the case name.
INSTANTIATE_TEST_SUITE_P(KavrinClient, VoiceTurnSalvage,
                         ::testing::Combine(::testing::ValuesIn(salvageCases()),
                                            ::testing::Values(ScriptedReply::Framing::contentLength,
                                                              ScriptedReply::Framing::chunked,
                                                              ScriptedReply::Framing::untilClose)),
                         [](const auto &info) {
                             const ScriptedReply::Framing framing = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name)
                                 + (framing == ScriptedReply::Framing::contentLength ? ""
                                    : framing == ScriptedReply::Framing::chunked     ? "_chunked"
                                                                                     : "_until_close");
                         });

class KavrinClientSalvage : public OrvantaTest
{
};

// A 500 whose body is plain text stays an http error with that body. Only 2xx replies are
// salvaged.
TEST_F(KavrinClientSalvage, AnErrorStatusIsNeverSalvaged)
{
    TestEngine engine;
    engine.route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::text("Hola", 500));
    KavrinClient client(engine.baseUrl());
    const std::optional<KavrinError> error = kavrinFailure(client.voiceTurn(turnOf2345Bytes()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), KavrinError::Kind::http);
    EXPECT_EQ(error->body(), QStringLiteral("Hola"));
    EXPECT_EQ(httpLog(), (QStringList{QStringLiteral("CRUMB 🍞 http.post bytes=2345 url=/v1/voice/turn"),
                                      QStringLiteral("ERROR http.post.fail url=/v1/voice/turn HTTP 500: Hola")}));
}

TEST_F(KavrinClientSalvage, TheWholeBodyIsTheAnswerHoweverLong)
{
    // 200 repetitions of a 17-byte sentence make 3400 bytes. The answer must be all of it, with
    // only the trailing space trimmed.
    const QByteArray text = QByteArray("Respuesta larga. ").repeated(200);
    TestEngine engine;
    engine.route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::text(text));
    KavrinClient client(engine.baseUrl());
    EXPECT_EQ(runTask(client.voiceTurn(turnOf2345Bytes())).answer, QString::fromUtf8(text).trimmed());
}

} // namespace
