#include "RecordTesting.h"

#include "engine/VoiceTurnRequest.h"
#include "engine/VoiceTurnResponse.h"

#include <limits>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// ---- request -----------------------------------------------------------------------------

TEST(VoiceTurnRequestEncoding, WritesSpeakAlwaysAndOptionalsOnlyWhenSet)
{
    const struct
    {
        VoiceTurnRequest request;
        const char *json;
    } cases[] = {
        {{QStringLiteral("orvanta-1700000000"), QStringLiteral("ok"), std::nullopt, std::nullopt, false, std::nullopt},
         R"({"session_id":"orvanta-1700000000","text_fallback":"ok","speak":false})"},
        {{QStringLiteral("s"), QStringLiteral("¿qué ves?"), std::nullopt, QStringLiteral("/9j/4AAQ"), true, std::nullopt},
         R"({"session_id":"s","text_fallback":"¿qué ves?","frame_base64":"/9j/4AAQ","speak":true})"},
        {{QStringLiteral("s"), std::nullopt, QStringLiteral("UklGRg=="), std::nullopt, true, 1.0},
         R"({"session_id":"s","audio_base64":"UklGRg==","speak":true,"speed":1.0})"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Json::encode(c.request).toStdString(), std::string(c.json));
        EXPECT_EQ(Json::decode<VoiceTurnRequest>(c.json), c.request);
    }
}

TEST(VoiceTurnRequestEncoding, RefusesAnInfiniteSpeedBeforeWritingAnything)
{
    const VoiceTurnRequest request{QStringLiteral("s"), QStringLiteral("hola"), std::nullopt, std::nullopt, false,
                                   std::numeric_limits<double>::infinity()};
    try {
        Json::encode(request);
        ADD_FAILURE() << "wrote infinity";
    } catch (const EncodingError &e) {
        EXPECT_EQ(e.formatted(), QStringLiteral("invalidValue at 'speed': Unable to encode Double.infinity directly in JSON."));
    }
}

TEST(VoiceTurnRequestDecoding, FollowsTheStrictRule)
{
    EXPECT_EQ(decodeOutcome<VoiceTurnRequest>(R"({"session_id":"s"})"),
              R"(keyNotFound('speak') at '': No value associated with key "speak".)");
    EXPECT_EQ(decodeOutcome<VoiceTurnRequest>(R"({"session_id":"s","speak":1})"),
              "typeMismatch(Bool) at 'speak': Expected to decode Bool but found a number instead.");
}

// ---- tolerant reply decoder ---------------------------------------------------------------

// The reply as JSON text, then what the tolerant decoder must make of it, re-encoded.
struct ReplyCase
{
    const char *name;
    const char *reply;
    const char *decoded;
};

void PrintTo(const ReplyCase &c, std::ostream *os)
{
    *os << c.name;
}

class VoiceTurnReplyDecoding : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P(VoiceTurnReplyDecoding, NeverFailsAndReadsEveryVariant)
{
    const ReplyCase &c = GetParam();
    const VoiceTurnResponse response = Json::decode<VoiceTurnResponse>(c.reply);
    EXPECT_EQ(Json::encode(response).toStdString(), std::string(c.decoded));
    // Whatever came in, a decoded reply always carries these.
    EXPECT_TRUE(response.sources.has_value());
    EXPECT_TRUE(response.spoken.has_value());
    // Its own encoding reads back as the same reply.
    EXPECT_EQ(Json::decode<VoiceTurnResponse>(Json::encode(response)), response);
}

const ReplyCase replyCases[] = {
    // root
    {"empty_object", R"({})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"array_root", R"([1,2])", R"({"status":"ok","sources":[],"spoken":false})"},
    {"bare_string_root", R"("hola")", R"({"status":"ok","sources":[],"spoken":false})"},
    {"bare_number_root", R"(42)", R"({"status":"ok","sources":[],"spoken":false})"},
    {"null_root", R"(null)", R"({"status":"ok","sources":[],"spoken":false})"},
    {"false_root", R"(false)", R"({"status":"ok","sources":[],"spoken":false})"},
    // status
    {"status_text_unchanged", R"({"status":"degraded"})", R"({"status":"degraded","sources":[],"spoken":false})"},
    {"status_empty_text_kept", R"({"status":""})", R"({"status":"","sources":[],"spoken":false})"},
    {"status_false_with_error_text", R"({"status":false,"error":"sin modelo"})",
     R"({"status":"error","answer":"sin modelo","sources":[],"spoken":false})"},
    {"status_true_is_ok", R"({"status":true})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"status_number_one_is_ok", R"({"status":1})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"status_number_zero_is_ok", R"({"status":0})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"status_null_is_ok", R"({"status":null})", R"({"status":"ok","sources":[],"spoken":false})"},
    // plain texts
    {"ids_and_labels", R"({"session_id":"s1","transcription":"hola","action":"open_camera","audio_base64":"UklGRg=="})",
     R"({"status":"ok","session_id":"s1","transcription":"hola","sources":[],"spoken":false,"action":"open_camera","audio_base64":"UklGRg=="})"},
    {"texts_of_another_type_give_nothing", R"({"session_id":7,"transcription":null,"action":[],"audio_base64":{}})",
     R"({"status":"ok","sources":[],"spoken":false})"},
    // audio, read straight from the text: escapes as in any string, the last of a repeated key
    {"audio_with_escapes", R"({"audio_base64":"Ukl\/Rg\u003d\u003D"})",
     R"({"status":"ok","sources":[],"spoken":false,"audio_base64":"Ukl/Rg=="})"},
    {"audio_not_ascii", R"({"audio_base64":"añ\ud83d\ude00\ud800x"})",
     R"({"status":"ok","sources":[],"spoken":false,"audio_base64":"añ😀�x"})"},
    {"audio_repeated_last_text_wins", R"({"audio_base64":"AAAA","audio_base64":"UklGRg=="})",
     R"({"status":"ok","sources":[],"spoken":false,"audio_base64":"UklGRg=="})"},
    {"audio_repeated_last_not_text_gives_nothing", R"({"audio_base64":"AAAA","audio_base64":5})",
     R"({"status":"ok","sources":[],"spoken":false})"},
    {"audio_of_a_nested_object_is_not_taken", R"({"answer":"a","extra":{"audio_base64":"AAAA"}})",
     R"({"status":"ok","answer":"a","sources":[],"spoken":false})"},
    // answer
    {"answer_key", R"({"answer":"Hola"})", R"({"status":"ok","answer":"Hola","sources":[],"spoken":false})"},
    {"empty_answer_falls_to_text", R"({"answer":"","text":"Desde text"})",
     R"({"status":"ok","answer":"Desde text","sources":[],"spoken":false})"},
    {"empty_answer_alone_stays_empty", R"({"answer":""})", R"({"status":"ok","answer":"","sources":[],"spoken":false})"},
    {"blank_answer_is_the_answer", R"({"answer":"  ","text":"otro"})",
     R"({"status":"ok","answer":"  ","sources":[],"spoken":false})"},
    {"response_before_text", R"({"text":"t","response":"r"})", R"({"status":"ok","answer":"r","sources":[],"spoken":false})"},
    {"content_before_output", R"({"output":"o","content":"c"})", R"({"status":"ok","answer":"c","sources":[],"spoken":false})"},
    {"output_before_message", R"({"message":"m","output":"o"})", R"({"status":"ok","answer":"o","sources":[],"spoken":false})"},
    {"message_before_error", R"({"error":"e","message":"m"})", R"({"status":"ok","answer":"m","sources":[],"spoken":false})"},
    {"error_last", R"({"error":"e"})", R"({"status":"ok","answer":"e","sources":[],"spoken":false})"},
    {"non_text_answer_skipped", R"({"answer":5,"content":"c"})", R"({"status":"ok","answer":"c","sources":[],"spoken":false})"},
    {"empty_alternatives_give_nothing", R"({"text":"","message":""})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"null_answer_gives_nothing", R"({"answer":null})", R"({"status":"ok","sources":[],"spoken":false})"},
    // sources
    {"sources_list_unchanged", R"({"sources":[" a.pdf","b.md"]})", R"({"status":"ok","sources":[" a.pdf","b.md"],"spoken":false})"},
    {"sources_empty_list", R"({"sources":[]})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"sources_list_of_numbers_is_empty", R"({"sources":[1,2]})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"sources_mixed_list_is_empty", R"({"sources":["a",2]})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"sources_comma_text", R"({"sources":"a.pdf, b.md,, c.txt "})",
     R"({"status":"ok","sources":["a.pdf","b.md","c.txt"],"spoken":false})"},
    {"sources_blank_piece_kept_empty", R"({"sources":"a, ,b"})", R"({"status":"ok","sources":["a","","b"],"spoken":false})"},
    {"sources_tabs_trimmed_newlines_kept", "{\"sources\":\"\\ta\\t,\\nb\"}",
     R"({"status":"ok","sources":["a","\nb"],"spoken":false})"},
    {"sources_empty_text", R"({"sources":""})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"sources_only_commas", R"({"sources":",,"})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"sources_object_is_empty", R"({"sources":{"a":1}})", R"({"status":"ok","sources":[],"spoken":false})"},
    // spoken
    {"spoken_true", R"({"spoken":true})", R"({"status":"ok","sources":[],"spoken":true})"},
    {"spoken_zero", R"({"spoken":0})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"spoken_two", R"({"spoken":2})", R"({"status":"ok","sources":[],"spoken":true})"},
    {"spoken_minus_one", R"({"spoken":-1})", R"({"status":"ok","sources":[],"spoken":true})"},
    {"spoken_text", R"({"spoken":"true"})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"spoken_fraction_is_not_an_integer", R"({"spoken":1.5})", R"({"status":"ok","sources":[],"spoken":false})"},
    // latency
    {"latency_number", R"({"latency_ms":850})", R"({"status":"ok","sources":[],"spoken":false,"latency_ms":850.0})"},
    {"latency_double", R"({"latency_ms":12.25})", R"({"status":"ok","sources":[],"spoken":false,"latency_ms":12.25})"},
    {"latency_text_with_blank_unit", R"({"latency_ms":"850 ms"})",
     R"({"status":"ok","sources":[],"spoken":false,"latency_ms":850.0})"},
    {"latency_text_with_unit", R"({"latency_ms":"850ms"})", R"({"status":"ok","sources":[],"spoken":false,"latency_ms":850.0})"},
    {"latency_plain_text", R"({"latency_ms":" 850\t"})", R"({"status":"ok","sources":[],"spoken":false,"latency_ms":850.0})"},
    {"latency_exponent_text", R"({"latency_ms":"8.5e2"})", R"({"status":"ok","sources":[],"spoken":false,"latency_ms":850.0})"},
    {"latency_capital_unit", R"({"latency_ms":"850 MS"})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"latency_decimal_comma", R"({"latency_ms":"850,5"})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"latency_trailing_words", R"({"latency_ms":"850 msec"})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"latency_unit_only", R"({"latency_ms":"ms"})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"latency_newline_not_trimmed", "{\"latency_ms\":\"850\\n\"}", R"({"status":"ok","sources":[],"spoken":false})"},
    {"latency_infinite_text_refused", R"({"latency_ms":"inf"})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"latency_overflowing_text_refused", R"({"latency_ms":"1e999"})", R"({"status":"ok","sources":[],"spoken":false})"},
    {"latency_nan_text_refused", R"({"latency_ms":"nan"})", R"({"status":"ok","sources":[],"spoken":false})"},
    // Numbers beyond a double's range are still well-formed JSON: the reply decodes, and a
    // latency too large to hold is none.
    {"latency_overflowing_number_is_none", R"({"answer":"Hola","latency_ms":1e999})",
     R"({"status":"ok","answer":"Hola","sources":[],"spoken":false})"},
    {"latency_underflowing_number_is_zero", R"({"answer":"Hola","latency_ms":-1e-999})",
     R"({"status":"ok","answer":"Hola","sources":[],"spoken":false,"latency_ms":-0.0})"},
    {"latency_boolean", R"({"latency_ms":true})", R"({"status":"ok","sources":[],"spoken":false})"},
};

INSTANTIATE_TEST_SUITE_P(Table, VoiceTurnReplyDecoding, ::testing::ValuesIn(replyCases),
                         [](const ::testing::TestParamInfo<ReplyCase> &info) { return std::string(info.param.name); });

TEST(VoiceTurnReplyDecoding, ReadsAFullReplyIntoEveryField)
{
    const VoiceTurnResponse response = Json::decode<VoiceTurnResponse>(
        R"({"status":"ok","session_id":"orvanta-1","transcription":"¿qué hora es?","answer":"Son las tres.",)"
        R"("sources":["agenda.md"],"spoken":true,"latency_ms":"1200 ms","action":"none","audio_base64":"UklGRg==",)"
        R"("response":"ignored","text":"ignored"})");
    const VoiceTurnResponse expected{QStringLiteral("ok"),
                                     QStringLiteral("orvanta-1"),
                                     QStringLiteral("¿qué hora es?"),
                                     QStringLiteral("Son las tres."),
                                     QStringList{QStringLiteral("agenda.md")},
                                     true,
                                     1200.0,
                                     QStringLiteral("none"),
                                     QByteArray("UklGRg==")};
    EXPECT_EQ(response, expected);
}

TEST(VoiceTurnReplyDecoding, MalformedJsonStillFailsInTheReader)
{
    // The reader fails before the record is reached, as the generic one does, with the same
    // detail; salvaging plain text is the client's job.
    for (const char *text : {"Hola", "{\"answer\":\"cut", "", "{\"audio_base64\":\"AAAA", "{\"audio_base64\":\"AA\nAA\"}",
                             "{\"audio_base64\":\"AA\xC3\"}", "{\"audio_base64\":\"AAAA\",}", "{\"audio_base64\":\"AAAA\"} x",
                             "{\"audio_base64\":\"\\q\"}"}) {
        QString generic;
        try {
            Json::parse(text, JsonNumbers::outOfRangeKept);
        } catch (const DecodingError &error) {
            generic = error.formatted();
        }
        ASSERT_FALSE(generic.isEmpty()) << text;
        try {
            Json::decode<VoiceTurnResponse>(text);
            ADD_FAILURE() << "decoded: " << text;
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.formatted(), generic) << text;
        }
    }
}

TEST(VoiceTurnReplyEncoding, ASalvagedReplyWritesOnlyWhatItHolds)
{
    const VoiceTurnResponse salvaged{QStringLiteral("ok"), std::nullopt, std::nullopt, QStringLiteral("Hola"),
                                     std::nullopt,         std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt};
    EXPECT_EQ(Json::encode(salvaged), QByteArray(R"({"status":"ok","answer":"Hola"})"));
    // Decoding that back fills the list and the flag, so it is no longer the same value.
    const VoiceTurnResponse decoded = Json::decode<VoiceTurnResponse>(Json::encode(salvaged));
    EXPECT_EQ(decoded.sources, QStringList{});
    EXPECT_EQ(decoded.spoken, false);
}

TEST(VoiceTurnReplyEncoding, RefusesANonFiniteLatency)
{
    VoiceTurnResponse response = Json::decode<VoiceTurnResponse>("{}");
    response.latencyMs = -std::numeric_limits<double>::infinity();
    EXPECT_THROW(Json::encode(response), EncodingError);
}

} // namespace
