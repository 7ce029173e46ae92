// The memory note's capitalised phrases against ICU itself, running the concept pattern as
// written, on generated texts full of characters where engines disagree.
#include "conversation/ObsidianMemoryVault.h"

#include "TrickyText.h"

#include <unicode/regex.h>

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <memory>

using orvanta::ObsidianMemoryVault;
using orvanta::test::TrickyText;

namespace {

// The phrases ICU's engine finds, three characters or longer, in code-point order.
QStringList icuPhrases(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    static const std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        icu::UnicodeString(uR"(\b[A-Z][a-z0-9]+(?:[ \t]+[A-Z][a-z0-9]+)*\b)"), 0, where, status));
    const icu::UnicodeString input(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    QSet<QString> found;
    while (matcher->find(status)) {
        const QString phrase = text.mid(matcher->start(status), matcher->end(status) - matcher->start(status)).trimmed();
        if (phrase.size() >= 3)
            found.insert(phrase);
    }
    EXPECT_TRUE(U_SUCCESS(status));
    QStringList sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

TEST(ConceptsIcu, CapitalisedPhrasesAreIcusOnGeneratedTexts)
{
    // Words that can form neither a known term nor a stop word, whatever their order, so the
    // concepts are exactly the phrases.
    TrickyText texts({QStringLiteral("Ana"), QStringLiteral("Ben"), QStringLiteral("Carla"), QStringLiteral("Jens"),
                      QStringLiteral("Lis"), QStringLiteral("Tere"), QStringLiteral("Bea2"), QStringLiteral("Xr9"),
                      QStringLiteral("Zet"), QStringLiteral("Neil"), QStringLiteral("Ab"), QStringLiteral("A"),
                      QStringLiteral("B"), QStringLiteral("ab"), QStringLiteral("7"), QStringLiteral(" "),
                      QStringLiteral("  "), QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral(","),
                      QStringLiteral("."), QStringLiteral("_"), QStringLiteral("-"), QStringLiteral("'")});
    int withPhrases = 0;
    for (int i = 0; i < 20000; ++i) {
        const QString text = texts.next();
        const QStringList expected = icuPhrases(text);
        ASSERT_EQ(ObsidianMemoryVault::extractEntities(text), expected) << "text: " << TrickyText::printable(text);
        withPhrases += !expected.isEmpty();
    }
    EXPECT_GT(withPhrases, 2000);
}

} // namespace
