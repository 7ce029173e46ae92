// The scrubber against ICU itself: the seven patterns exactly as written, each run by ICU's own
// replaceAll in their order, on generated texts full of characters where engines disagree.
#include "log/DocumentNameCharacters.h"
#include "log/PIIScrubber.h"

#include "TrickyText.h"

#include <unicode/regex.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using orvanta::DocumentNameCharacters;
using orvanta::PIIScrubber;
using orvanta::test::TrickyText;

namespace {

// A pattern that fails to compile throws a runtime_error carrying ICU's error name, so a broken
// pattern stops the test at once instead of leaving a null pattern behind.
std::unique_ptr<icu::RegexPattern> compile(const char16_t *pattern, bool caseInsensitive)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, where, status));
    if (U_FAILURE(status))
        throw std::runtime_error(u_errorName(status));
    return compiled;
}

// QChar and UChar are both 16-bit UTF-16 code units, so the text is handed over unit for unit with
// its length and no terminator.
icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    // The length is taken from ICU, so the buffer needs no terminator.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

class IcuReference
{
public:
    QString scrub(const QString &text) const
    {
        // Empty text comes back unchanged and never reaches ICU.
        if (text.isEmpty())
            return text;
        icu::UnicodeString result = toIcu(text);
        for (const Rule &rule : m_rules) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::RegexMatcher> matcher(rule.pattern->matcher(result, status));
            result = matcher->replaceAll(icu::UnicodeString(rule.replacement), status);
            // ICU leaves status failed once an error occurs, so one check after replaceAll also
            // covers a failed matcher creation.
            if (U_FAILURE(status))
                throw std::runtime_error(u_errorName(status));
        }
        return fromIcu(result);
    }

private:
    // $2 in the document replacement is the second group, the extension with its dot. It is kept
    // as written, so "Report.PDF" becomes [REDACTED_DOC.PDF].
    struct Rule
    {
        std::unique_ptr<icu::RegexPattern> pattern;
        const char16_t *replacement;
    };
    // The rules are built once for each IcuReference by a lambda called on the spot. The URI,
    // path, document, token and panic rules ignore case, while the email and IP rules match case
    // as written.
    std::vector<Rule> m_rules = [] {
        std::vector<Rule> rules;
        rules.push_back({compile(uR"re(file:\/\/\/[^\s\:\'\"\`\)\],]+)re", true), u"[REDACTED_LOCAL_URI]"});
        rules.push_back({compile(uR"re((\/(Users|home|var|tmp|private)\/[^\s\:\'\"\`\)\],]+))re", true), u"[LOCAL_PATH]"});
        rules.push_back({compile(uR"re((?<=[\s\'\"\`\[\(]|^)([^\s\/\:\'\"\`\[\]\(\)]+[\s\w\-\._¿?¡!()]*)(\.(pdf|docx|xlsx|xls|csv|txt|json|md|png|jpe?g|m4a|wav|mp3|zip))(?=[\s\'\"\`\]\)]|$))re",
                                 true),
                         u"[REDACTED_DOC$2]"});
        rules.push_back({compile(uR"re(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}\b)re", false), u"[REDACTED_EMAIL]"});
        rules.push_back({compile(uR"re(\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\b)re",
                                 false),
                         u"[REDACTED_IP]"});
        rules.push_back({compile(uR"re(\b(bearer\s+[A-Za-z0-9\-\._~+/]+=*|pelm-[a-f0-9]{16,}|sk-[A-Za-z0-9]{16,}|ghp_[A-Za-z0-9]{16,})\b)re",
                                 true),
                         u"[REDACTED_TOKEN]"});
        rules.push_back({compile(uR"re(panic recovered during PDF parsing:[^\"]+)re", true),
                         u"panic recovered during PDF parsing: [REDACTED_INTERNAL]"});
        return rules;
    }();
};

// The pieces TrickyText builds its texts from. They include near misses such as 256 (too large for
// an IPv4 byte), ".odt" (not an extension the rules list) and "pdf" with no dot.
const QStringList scrubberFragments = {
    // words, digits and the punctuation the patterns care about
    QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("x9"), QStringLiteral("informe"), QStringLiteral("Informe final"),
    QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("25"), QStringLiteral("255"), QStringLiteral("256"),
    QStringLiteral("192.168.0.10"), QStringLiteral("."), QStringLiteral(".."), QStringLiteral(","), QStringLiteral(";"),
    QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("'"),
    QStringLiteral("\""), QStringLiteral("`"), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("("),
    QStringLiteral(")"), QStringLiteral("/"), QStringLiteral(":"), QStringLiteral("@"), QStringLiteral("-"),
    QStringLiteral("_"), QStringLiteral("%"), QStringLiteral("+"), QStringLiteral("="), QStringLiteral("~"),
    QStringLiteral("¿"), QStringLiteral("?"), QStringLiteral("¡"), QStringLiteral("!"), QStringLiteral("#"),
    // extensions, path and URI starts, credentials, addresses, the panic message
    QStringLiteral("pdf"), QStringLiteral(".pdf"), QStringLiteral(".PDF"), QStringLiteral(".jpeg"), QStringLiteral(".jpg"),
    QStringLiteral(".xlsx"), QStringLiteral(".xls"), QStringLiteral(".md"), QStringLiteral(".txt"), QStringLiteral(".zip"),
    QStringLiteral(".odt"), QStringLiteral("file:///"), QStringLiteral("FILE:///"), QStringLiteral("/home/"),
    QStringLiteral("/Users/"), QStringLiteral("/tmp/"), QStringLiteral("/private/"), QStringLiteral("bearer "),
    QStringLiteral("Bearer\t"), QStringLiteral("pelm-"), QStringLiteral("sk-"), QStringLiteral("ghp_"),
    QStringLiteral("0123456789abcdef"), QStringLiteral("ABCDEFGHIJKLMNOP"), QStringLiteral("ana@example.com"),
    QStringLiteral("x.y"), QStringLiteral("com"), QStringLiteral("panic recovered during PDF parsing:"),
};

// ASSERT stops at the first text where the two scrubbers disagree and prints that text in
// printable form.
TEST(PIIScrubberIcu, AgreesWithIcuOnGeneratedTexts)
{
    const IcuReference icu;
    TrickyText texts(scrubberFragments);
    int checked = 0;
    int redacted = 0;
    for (int i = 0; i < 20000; ++i) {
        const QString text = texts.next();
        const QString expected = icu.scrub(text);
        ASSERT_EQ(PIIScrubber::scrub(text), expected) << "text: " << TrickyText::printable(text);
        ++checked;
        // A text counts as redacted when the ICU reference changed it in any way.
        redacted += expected != text;
    }
    // The texts exercise the rules, not only the unchanged path.
    EXPECT_GT(redacted, checked / 4);
}

// Texts that take the patterns' backtracking far: long runs of name characters, words and full
// stops, local parts and tokens, each with a twist at the end.
TEST(PIIScrubberIcu, AgreesWithIcuOnLongRuns)
{
    // 6 openings times 6 runs times 8 endings give 288 texts, all compared against ICU.
    const IcuReference icu;
    const QStringList runs = {
        QStringLiteral("Uno dos. Tres cuatro. ").repeated(20), QStringLiteral("a.").repeated(60),
        QStringLiteral("ab").repeated(80), QStringLiteral("x, ").repeated(30), QStringLiteral("0123456789abcdef").repeated(8),
        QStringLiteral("a b ").repeated(40) + QStringLiteral("\u00B2"),
    };
    const QStringList endings = {
        QString(), QStringLiteral(".pdf"), QStringLiteral(".pdf)"), QStringLiteral("@example.com"), QStringLiteral("\u0301"),
        QStringLiteral(".PDF, informe.md"), QStringLiteral("@x.io\u0301"), QStringLiteral("\u00AD.pdf"),
    };
    const QStringList openings = {QString(), QStringLiteral("'"), QStringLiteral("pelm-"), QStringLiteral("Bearer "),
                                  QStringLiteral("\u0301"), QStringLiteral("[")};
    for (const QString &opening : openings) {
        for (const QString &run : runs) {
            for (const QString &ending : endings) {
                const QString text = opening + run + ending;
                ASSERT_EQ(PIIScrubber::scrub(text), icu.scrub(text)) << "text: " << TrickyText::printable(text);
            }
        }
    }
}

// The document-name rule reads three character classes outside the engine; they are the
// engine's own on every code point.
TEST(PIIScrubberIcu, DocumentNameClassesAreIcusOnEveryCodePoint)
{
    // These are the three classes inside the document-name rule: the first character of a name,
    // the characters that may follow it, and those the lookbehind accepts before a name.
    const auto name = compile(uR"re([^\s\/\:\'\"\`\[\]\(\)])re", true);
    const auto words = compile(uR"re([\s\w\-\._¿?¡!()])re", true);
    const auto before = compile(uR"re([\s\'\"\`\[\(])re", true);
    UErrorCode status = U_ZERO_ERROR;
    // Each matcher is reused across code points: it is reset onto a one-code-point string, and
    // lookingAt tells whether the class matches at its start.
    icu::UnicodeString one;
    std::unique_ptr<icu::RegexMatcher> nameMatcher(name->matcher(one, status));
    std::unique_ptr<icu::RegexMatcher> wordsMatcher(words->matcher(one, status));
    std::unique_ptr<icu::RegexMatcher> beforeMatcher(before->matcher(one, status));
    const DocumentNameCharacters &chars = DocumentNameCharacters::instance();
    int differences = 0;
    // Every code point from 0 to 0x10FFFF is checked, surrogates included. The loop stops after 10
    // differences to keep the failure output short.
    for (UChar32 c = 0; c <= 0x10FFFF && differences < 10; ++c) {
        one.setTo(c);
        auto engine = [&](icu::RegexMatcher &m) {
            m.reset(one);
            return bool(m.lookingAt(status));
        };
        const bool sameName = engine(*nameMatcher) == chars.isName(char32_t(c));
        const bool sameWords = engine(*wordsMatcher) == chars.isWords(char32_t(c));
        const bool sameBefore = engine(*beforeMatcher) == chars.isBefore(char32_t(c));
        if (!(sameName && sameWords && sameBefore)) {
            ++differences;
            ADD_FAILURE() << "U+" << std::hex << c << " name " << sameName << " words " << sameWords << " before " << sameBefore;
        }
    }
    // ICU calls do nothing once status holds a failure, so a single check at the end catches an
    // error from any of the calls.
    EXPECT_TRUE(U_SUCCESS(status));
}

} // namespace
