// The settings screen's rules without the screen: the tabs, the update card's action and status
// line, and the system prompt's counter and cut, then the cut as it follows the model.
#include "SettingsTabs.h"
#include "SoftwareUpdateCard.h"
#include "SystemPromptLimit.h"

#include "SettingsTesting.h"

#include "platform/Graphemes.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::repeated;

namespace {

// Each row pairs a tab with its raw value, its title with the flag true (Spanish) and false
// (English), and its symbol.
TEST(SettingsTabs, OrderRawValuesTitlesAndSymbols)
{
    const struct
    {
        SettingsTabs::Tab tab;
        const char *raw;
        QString spanish;
        QString english;
        const char *symbol;
    } cases[] = {
        {SettingsTabs::General, "general", QStringLiteral("General"), QStringLiteral("General"), "gearshape"},
        {SettingsTabs::Assistant, "assistant", QStringLiteral("Asistente"), QStringLiteral("Assistant"), "person.crop.circle"},
        {SettingsTabs::Vault, "vault", QStringLiteral("Bóveda"), QStringLiteral("Vault"), "folder.badge.gearshape"},
        {SettingsTabs::Models, "models", QStringLiteral("Modelos"), QStringLiteral("Models"), "cpu"},
    };
    const SettingsTabs tabs;
    QList<SettingsTabs::Tab> order;
    for (const auto &c : cases) {
        order.append(c.tab);
        EXPECT_EQ(tabs.rawValue(c.tab), QLatin1String(c.raw));
        EXPECT_EQ(tabs.title(c.tab, true), c.spanish);
        EXPECT_EQ(tabs.title(c.tab, false), c.english);
        EXPECT_EQ(tabs.symbol(c.tab), QLatin1String(c.symbol));
    }
    // The rows are appended in table order, so allCases must list the four tabs in exactly this
    // order; moving a row changes what the test demands.
    EXPECT_EQ(tabs.allCases(), order);
}

// All eight combinations of the three flags are listed, which fixes the precedence: downloaded
// beats everything, then downloading, then an offer, and only with none of them is the action
// Check. For example, {false, true, true} gives Downloading even though an offer exists.
TEST(SoftwareUpdateCard, TheFirstActionThatApplies)
{
    using Card = SoftwareUpdateCard;
    const struct
    {
        bool downloaded;
        bool downloading;
        bool offer;
        Card::Action action;
    } cases[] = {
        {false, false, false, Card::Check},
        {false, false, true, Card::Download},
        {false, true, false, Card::Downloading},
        {false, true, true, Card::Downloading},
        {true, false, false, Card::Restart},
        {true, false, true, Card::Restart},
        {true, true, false, Card::Restart},
        {true, true, true, Card::Restart},
    };
    for (const auto &c : cases) {
        // The three flags are streamed so a failure names its row.
        EXPECT_EQ(Card::actionFor(c.downloaded, c.downloading, c.offer), c.action)
            << c.downloaded << c.downloading << c.offer;
    }
}

// With an offer, the line names it in the chosen language and the second field is true, whatever
// the message says. Without one, the message is shown untranslated with false. A present but empty
// message gives an empty line, not the fallback. Only with neither does the start-up check text
// appear, translated.
TEST(SoftwareUpdateCard, TheStatusLineNamesTheOfferThenTheCheckThenTheStartUpCheck)
{
    using Status = SoftwareUpdateCard::Status;
    // none is an absent optional, which the rows keep apart from QString(), a message that is
    // present but empty.
    const std::optional<QString> none;
    const std::optional<QString> offer = QStringLiteral("9.9.9");
    const std::optional<QString> upToDate = QStringLiteral("Pelmora Orvanta is up to date");
    const struct
    {
        std::optional<QString> offer;
        std::optional<QString> message;
        bool spanish;
        Status status;
    } cases[] = {
        {offer, none, false, {QStringLiteral("New version available: v9.9.9"), true}},
        {offer, upToDate, false, {QStringLiteral("New version available: v9.9.9"), true}},
        {offer, none, true, {QStringLiteral("Nueva versión disponible: v9.9.9"), true}},
        {none, upToDate, true, {QStringLiteral("Pelmora Orvanta is up to date"), false}},   // shown as it came
        {none, QString(), false, {QString(), false}},
        {none, none, false, {QStringLiteral("Automatic check on startup"), false}},
        {none, none, true, {QStringLiteral("Comprobación automática al iniciar"), false}},
    };
    for (const auto &c : cases) {
        // value_or prints an absent optional as a dash, so the failure output tells absent from
        // empty.
        EXPECT_EQ(SoftwareUpdateCard::statusFor(c.offer, c.message, c.spanish), c.status)
            << c.offer.value_or(QStringLiteral("-")).toStdString() << " " << c.message.value_or(QStringLiteral("-")).toStdString();
    }
}

TEST(SoftwareUpdateCard, TheTitleCarriesTheInstalledVersionOrTheFallback)
{
    // The test needs the application version to already be 0.3.0 on entry, and stops here if it is
    // not.
    ASSERT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("0.3.0"));
    EXPECT_EQ(SoftwareUpdateCard::title(), QStringLiteral("Pelmora Orvanta v0.3.0"));
    // The application version is process-wide, so clearing it outlives this test; with no version,
    // the title falls back to v0.2.1.
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(SoftwareUpdateCard::title(), QStringLiteral("Pelmora Orvanta v0.2.1"));
}

// counterText always prints the raw count over 1000, even past the limit: 1200 gives "1200 /
// 1000". nearLimit turns true at 950 and stays true beyond 1000, so 949 is the last count that
// does not warn.
TEST(SystemPromptLimit, TheCounterWarnsFromNineHundredFifty)
{
    const struct
    {
        qsizetype count;
        QString text;
        bool warns;
    } cases[] = {
        {0, QStringLiteral("0 / 1000"), false},
        {949, QStringLiteral("949 / 1000"), false},
        {950, QStringLiteral("950 / 1000"), true},
        {1000, QStringLiteral("1000 / 1000"), true},
        {1200, QStringLiteral("1200 / 1000"), true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SystemPromptLimit::counterText(c.count), c.text);
        EXPECT_EQ(SystemPromptLimit::nearLimit(c.count), c.warns) << c.count;
    }
}

// cut counts characters as a reader sees them (grapheme clusters), not UTF-16 code units. It
// returns nullopt when the text has at most 1000 of them, and the first 1000 otherwise.
TEST(SystemPromptLimit, TheCutKeepsTheFirstThousandCharactersAsAReaderCountsThem)
{
    const QString family = QStringLiteral("👩‍👩‍👧");     // seven code points, one character
    // A flag is one character made of two regional-indicator code points; the row with 1001 flags
    // keeps 1000 of them.
    const QString flag = QStringLiteral("🇪🇸");
    // An e followed by a combining acute is one character. 999 of them plus "xy" make 1001
    // characters, so only the "y" goes.
    const QString accented = QStringLiteral("e\u0301");
    const struct
    {
        QString text;
        std::optional<QString> kept;
    } cases[] = {
        {QString(), std::nullopt},
        {repeated(QStringLiteral("a"), 1000), std::nullopt},
        {repeated(QStringLiteral("a"), 1001), repeated(QStringLiteral("a"), 1000)},
        {repeated(QStringLiteral("a"), 1500), repeated(QStringLiteral("a"), 1000)},
        // Longer than 1000 code units, but not 1000 characters.
        {repeated(family, 1000), std::nullopt},
        {repeated(family, 1001), repeated(family, 1000)},
        {repeated(flag, 1000) + flag, repeated(flag, 1000)},
        {repeated(accented, 999) + QStringLiteral("xy"), repeated(accented, 999) + QStringLiteral("x")},
        {repeated(QStringLiteral("a"), 999) + family + flag, repeated(QStringLiteral("a"), 999) + family},
        {QStringLiteral("a\r\n") + repeated(QStringLiteral("b"), 999), QStringLiteral("a\r\n") + repeated(QStringLiteral("b"), 998)},
    };
    // In the row with 999 a's, a family and a flag, the family is the 1000th character and stays
    // whole, and the flag is dropped. In the last row, "\r\n" counts as one character, so a, CRLF
    // and 998 b's make the 1000.
    for (const auto &c : cases) {
        EXPECT_EQ(SystemPromptLimit::cut(c.text), c.kept) << c.text.left(20).toStdString() << "… " << c.text.size();
    }
}

// editorUpdate compares the shown text with the prompt. When they are equal it returns a default
// update. When the prompt is the start of the shown text, it returns removeTail at the prompt's
// length whatever the caret. Otherwise it returns replace with the caret clamped to the new
// length: 12 in the 9-character "Be brief." becomes 9, while 5 stays 5. An empty prompt starts any
// text, so it gives removeTail 0.
TEST(SystemPromptLimit, TheEditorKeepsItsCaretWhenItFollowsThePrompt)
{
    using Update = SystemPromptLimit::EditorUpdate;
    using Kind = Update::Kind;
    const struct
    {
        QString shown;
        int caret;
        QString prompt;
        Update update;
    } cases[] = {
        {QStringLiteral("abc"), 1, QStringLiteral("abc"), {}},
        // A cut: only the tail goes, wherever the caret is.
        {QStringLiteral("abcdef"), 2, QStringLiteral("abcd"), {Kind::removeTail, 4}},
        {QStringLiteral("abcdef"), 6, QStringLiteral("abcd"), {Kind::removeTail, 4}},
        // Anything else replaces the text; the caret stays, inside the new text.
        {QStringLiteral("  Be brief. "), 5, QStringLiteral("Be brief."), {Kind::replace, 5}},
        {QStringLiteral("  Be brief. "), 12, QStringLiteral("Be brief."), {Kind::replace, 9}},
        {QString(), 0, QStringLiteral("You are Nova."), {Kind::replace, 0}},
        {QStringLiteral("abc"), 3, QString(), {Kind::removeTail, 0}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SystemPromptLimit::editorUpdate(c.shown, c.caret, c.prompt), c.update)
            << c.shown.toStdString() << " → " << c.prompt.toStdString();
    }
}

// ---- The cut following the model ------------------------------------------------------------

class SystemPromptLimitModelTest : public test::StateTest
{
protected:
    // Both helpers go through the fixture's model, the same one later handed to the limit.
    void setPrompt(const QString &prompt) { test::setSystemPrompt(*model, prompt); }
    QString prompt() const { return model->personality().systemPrompt; }

    // A fresh model is made for each test through the fixture's makeModel.
    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(SystemPromptLimitModelTest, OnlyAChangeIsCutAndTheCounterFollows)
{
    // The prompt is set before the limit exists, so the limit first meets it already over-long.
    setPrompt(repeated(QStringLiteral("a"), 1200));
    SystemPromptLimit limit;
    // The spy is connected before setModel so that the count reported on attaching is recorded as
    // well.
    QSignalSpy counted(&limit, &SystemPromptLimit::countChanged);
    limit.setModel(model.get());
    // What was there when the editor came up stays whole.
    EXPECT_EQ(prompt().size(), 1200);
    EXPECT_EQ(limit.count(), 1200);
    EXPECT_EQ(limit.counterText(), QStringLiteral("1200 / 1000"));
    EXPECT_TRUE(limit.nearLimit());

    // One more character makes 1201. That change is cut, and the whole prompt goes back to its
    // first 1000 characters.
    setPrompt(prompt() + QStringLiteral("b"));
    EXPECT_EQ(prompt(), repeated(QStringLiteral("a"), 1000));
    EXPECT_EQ(limit.count(), 1000);

    setPrompt(repeated(QStringLiteral("a"), 949));
    EXPECT_EQ(limit.counterText(), QStringLiteral("949 / 1000"));
    EXPECT_FALSE(limit.nearLimit());
    // Four emissions: one on attaching, one for the 1201 seen, one for the cut back to 1000, and
    // one for 949. So the cut's own write is counted too.
    EXPECT_EQ(counted.size(), 4);   // 1200, 1201, 1000, 949

    // Any change counts, also one the editor did not make (a style sentence appended).
    model->applyResponseStyle(repeated(QStringLiteral("z"), 80));
    EXPECT_EQ(limit.count(), 1000);
    EXPECT_EQ(Graphemes::count(prompt()), 1000);
}

TEST_F(SystemPromptLimitModelTest, AnInputMethodsCompositionIsCutOnlyOnceItEnds)
{
    SystemPromptLimit limit;
    limit.setModel(model.get());
    // While composing, a change is counted but not cut, so the count can read 1001.
    limit.setComposing(true);
    setPrompt(repeated(QStringLiteral("あ"), 1001));
    EXPECT_EQ(prompt().size(), 1001);
    EXPECT_EQ(limit.count(), 1001);
    // Ending the composition is what applies the cut held back during it.
    limit.setComposing(false);
    EXPECT_EQ(prompt(), repeated(QStringLiteral("あ"), 1000));

    // A composition that changed nothing leaves an over-long prompt alone.
    limit.setModel(nullptr);
    setPrompt(repeated(QStringLiteral("あ"), 1100));
    limit.setModel(model.get());
    limit.setComposing(true);
    limit.setComposing(false);
    EXPECT_EQ(prompt().size(), 1100);
}

} // namespace
