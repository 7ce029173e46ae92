/*
 * Each row of a table pairs an input with the exact text PIIScrubber::scrub must return, and each
 * row runs as its own parameterised test named after its name field. The rows show rule order, the
 * edges of each match and word boundaries on unusual characters. Separate tests feed inputs of
 * hundreds of thousands of characters and call the scrubber from eight threads at once.
 */
#include "log/PIIScrubber.h"

#include <gtest/gtest.h>

#include <QThread>

#include <vector>

using orvanta::PIIScrubber;

namespace {

// name becomes the test's name, so it may use only letters, digits and underscores.
struct ScrubCase
{
    const char *name;
    const char *input;
    const char *expected;
};

class PIIScrubberTable : public ::testing::TestWithParam<ScrubCase>
{
};

TEST_P(PIIScrubberTable, ScrubsExactly)
{
    const ScrubCase &c = GetParam();
    // Inputs and expectations are UTF-8 byte strings, which is why non-ASCII characters appear as
    // \x escapes.
    EXPECT_EQ(PIIScrubber::scrub(QString::fromUtf8(c.input)).toStdString(), std::string(c.expected));
}

// The name part of a document may contain blanks, dots and word characters. In "a.jpeg b.jpg" a
// single match therefore runs from "a" to the last extension it reaches, giving one
// [REDACTED_DOC.jpg]. In "file_uri_then_document" the URI stops at the blank, and "final.pdf" is
// then redacted as a document.
const ScrubCase cases[] = {
    {"empty", "", ""},
    {"no_match", "engine ready in 3 s", "engine ready in 3 s"},
    {"file_uri_then_document", "Cannot open file:///Users/me/Informe final.pdf",
     "Cannot open [REDACTED_LOCAL_URI] [REDACTED_DOC.pdf]"},
    {"file_uri_case_insensitive", "see FILE:///tmp/x, done", "see [REDACTED_LOCAL_URI], done"},
    {"mac_path_stops_at_comma", "see /Users/me/notes.txt, then", "see [LOCAL_PATH], then"},
    {"linux_home_path", "open /home/ana/Documentos/plan.odt failed", "open [LOCAL_PATH] failed"},
    {"tmp_path_stops_at_quote", "path='/tmp/abc/def' end", "path='[LOCAL_PATH]' end"},
    {"other_root_stays", "read /opt/kavrin/bin ok", "read /opt/kavrin/bin ok"},
    {"quoted_document", "no se pudo leer 'Informe final.pdf'", "no se pudo leer '[REDACTED_DOC.pdf]'"},
    {"document_at_start_keeps_ext_case", "Report.PDF", "[REDACTED_DOC.PDF]"},
    {"name_spans_earlier_word", "archivo datos.xlsx listo", "[REDACTED_DOC.xlsx] listo"},
    {"document_in_brackets", "[notas.md]", "[[REDACTED_DOC.md]]"},
    {"jpeg_and_jpg", "a.jpeg b.jpg", "[REDACTED_DOC.jpg]"},
    {"unknown_extension_stays", "file report.odt", "file report.odt"},
    // "café" with its accent as a combining mark, as names from a Mac often come: the accent is
    // a word character, so the whole name goes.
    {"decomposed_accent_in_name", "informe cafe\xCC\x81.pdf listo", "[REDACTED_DOC.pdf] listo"},
    {"email", "write to ana.perez+x@example.co.uk now", "write to [REDACTED_EMAIL] now"},
    {"email_is_case_sensitive_pattern_but_matches_caps", "ANA@EXAMPLE.COM", "[REDACTED_EMAIL]"},
    {"ipv4", "host 192.168.0.10 unreachable", "host [REDACTED_IP] unreachable"},
    {"ipv4_out_of_range_stays", "999.1.1.1", "999.1.1.1"},
    {"bearer_any_case", "Authorization: BEARER abc.DEF-123_x", "Authorization: [REDACTED_TOKEN]"},
    {"pelm_key_16_hex", "key pelm-0123456789abcdef end", "key [REDACTED_TOKEN] end"},
    {"pelm_key_15_hex_stays", "key pelm-0123456789abcde end", "key pelm-0123456789abcde end"},
    {"openai_style_key", "token sk-ABCDEFGHIJKLMNOP1234 used", "token [REDACTED_TOKEN] used"},
    {"github_token", "ghp_abcdefghijklmnop1234 leaked", "[REDACTED_TOKEN] leaked"},
    {"short_vendor_key_stays", "sk-short", "sk-short"},
    // Word boundaries as ICU draws them: an "other number" is no word character, and neither a
    // combining mark nor a format character starts or ends a word.
    {"email_after_other_number", "\xC2\xB2john@example.com", "\xC2\xB2[REDACTED_EMAIL]"},
    {"token_after_circled_digit", "\xE2\x91\xA0pelm-0123456789abcdef", "\xE2\x91\xA0[REDACTED_TOKEN]"},
    {"ipv4_after_fraction", "\xC2\xBD" "192.168.0.10", "\xC2\xBD[REDACTED_IP]"},
    {"ipv4_before_superscript", "192.168.0.10\xC2\xB2", "[REDACTED_IP]\xC2\xB2"},
    {"email_after_decomposed_accent_stays", "Jose\xCC\x81john@example.com", "Jose\xCC\x81john@example.com"},
    {"token_before_combining_mark_stays", "pelm-0123456789abcdef\xCC\x81", "pelm-0123456789abcdef\xCC\x81"},
    {"email_before_soft_hyphen_stays", "ana@example.com\xC2\xAD", "ana@example.com\xC2\xAD"},
    {"document_name_after_an_emoji_word", "ok \xF0\x9F\x98\x80notas.md", "ok [REDACTED_DOC.md]"},
    // ".txt" before a comma ends no name; the next name starts at "c.txt," and runs to ".md".
    {"document_name_takes_the_last_extension_the_words_reach", "a.jpeg b.pdf c.txt, d.md",
     "[REDACTED_DOC.pdf] [REDACTED_DOC.md]"},
    {"panic_detail_keeps_json_shape",
     "{\"error\":\"panic recovered during PDF parsing: runtime error at 0x1234\"}",
     "{\"error\":\"panic recovered during PDF parsing: [REDACTED_INTERNAL]\"}"},
    {"panic_detail_to_end", "panic recovered during PDF parsing: boom",
     "panic recovered during PDF parsing: [REDACTED_INTERNAL]"},
    {"everything_in_order",
     "user ana@x.io at 10.0.0.1 read /home/ana/a.pdf and file:///home/ana/b.txt with Bearer tok",
     "user [REDACTED_EMAIL] at [REDACTED_IP] read [LOCAL_PATH] and [REDACTED_LOCAL_URI] with [REDACTED_TOKEN]"},
};

// The fourth argument names each instance after its row's name field.
INSTANTIATE_TEST_SUITE_P(Cases, PIIScrubberTable, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A run of 20000 characters with no stop character comes before the document and the email, which
// must still be found after it.
TEST(PIIScrubber, ALongRunWithoutStopCharactersDoesNotHideWhatFollows)
{
    // An identifier or an encoded blob of some thousands of characters in an engine's error body.
    for (const QString &blob : {QString(20000, QLatin1Char('a')), QStringLiteral("ab.c-d_e").repeated(2500)}) {
        EXPECT_EQ(PIIScrubber::scrub(blob + QStringLiteral(", 'Informe final.pdf' de ana@example.com")),
                  blob + QStringLiteral(", '[REDACTED_DOC.pdf]' de [REDACTED_EMAIL]"));
    }
}

// The hex key is 640000 characters long and the domain 300000, and each must become a single
// replacement.
TEST(PIIScrubber, LongTokensAndAddressesAreRedactedWhole)
{
    // Far beyond what a backtracking stack of fixed size would hold.
    const QString hex = QStringLiteral("0123456789abcdef").repeated(40000);
    EXPECT_EQ(PIIScrubber::scrub(QStringLiteral("key pelm-") + hex + QStringLiteral(" and ana@example.com")),
              QStringLiteral("key [REDACTED_TOKEN] and [REDACTED_EMAIL]"));
    const QString domain = QStringLiteral("a@b.") + QString(300000, QLatin1Char('c'));
    EXPECT_EQ(PIIScrubber::scrub(domain + QStringLiteral(" 10.0.0.1")), QStringLiteral("[REDACTED_EMAIL] [REDACTED_IP]"));
}

// 8 threads each scrub the same text 200 times. Any result that differs from expected is counted
// in an atomic counter.
TEST(PIIScrubber, IsSafeFromManyThreadsAtOnce)
{
    const QString input = QStringLiteral("mail ana@example.com from 10.1.2.3 about 'Plan.pdf'");
    const QString expected = QStringLiteral("mail [REDACTED_EMAIL] from [REDACTED_IP] about '[REDACTED_DOC.pdf]'");
    std::vector<QThread *> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t) {
        threads.push_back(QThread::create([&] {
            for (int i = 0; i < 200; ++i) {
                if (PIIScrubber::scrub(input) != expected)
                    ++mismatches;
            }
        }));
        threads.back()->start();
    }
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
