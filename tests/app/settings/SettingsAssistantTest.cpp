// The settings' Assistant tab as a user sees it: renaming, the system prompt's counter and
// cut, the response style, saving with its notice (and its failure), and the reset.
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "SettingsTesting.h"

#include "json/Json.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::repeated;
using orvanta::test::ViewHarness;

namespace {

// These are object names the tests look up in the loaded view.
const QString editor = QStringLiteral("systemPromptEditor");
const QString counter = QStringLiteral("promptCounter");

// The fixture builds on the shared settings harness, whose `model` holds the personality and
// profile that the Assistant tab edits and saves.
class SettingsAssistantTest : public test::SettingsTest
{
protected:
    void setPrompt(const QString &prompt) { test::setSystemPrompt(*model, prompt); }
    QString prompt() const { return model->personality().systemPrompt; }

    // The Assistant tab, the prompt already in the model.
    bool openAssistant(ViewHarness &view, int saveNoticeDuration = 2500)
    {
        // saveNoticeDuration is passed to the harness. The saving test passes 600 instead of 2500,
        // so its wait for the notice to go stays short.
        if (!loadSettings(view, saveNoticeDuration))
            return false;
        openTab(view, QStringLiteral("assistant"));
        // openTab may fail through an assertion that only leaves that helper. The fatal-failure
        // check turns such a failure into false, so the caller's ASSERT_TRUE stops the test.
        return !::testing::Test::HasFatalFailure();
    }

    // The editor focused, its caret at `position`.
    static void focusEditor(ViewHarness &view, int position)
    {
        ASSERT_TRUE(view.click(editor));
        // The caret is set after the click, because the click itself places the caret wherever it
        // lands.
        view.item(editor)->setProperty("cursorPosition", position);
    }

    // This sends a composition step straight to the window's focus object, so the editor must
    // already hold focus. The tests show that an empty preedit with a commit ends the composition,
    // while a non-empty preedit keeps it going.
    static void sendInputMethod(ViewHarness &view, const QString &preedit, const QString &commit)
    {
        QInputMethodEvent event(preedit, {});
        event.setCommitString(commit);
        QCoreApplication::sendEvent(view.window()->focusObject(), &event);
    }

    // Makes the per-user folder refuse new files: read-only, or (where permissions do not bind,
    // as for root) a plain file in its place.
    void makeSupportFolderUnwritable()
    {
        // The folder must exist before its permissions can be narrowed to reading and listing for
        // the owner.
        ASSERT_TRUE(QDir().mkpath(supportDir()));
        ASSERT_TRUE(QFile::setPermissions(supportDir(), QFile::ReadOwner | QFile::ExeOwner));
        QFile probe(supportDir() + QStringLiteral("/probe"));
        // If the probe still opens for writing, the permissions do not bind. In that case the
        // probe is removed, write permission is restored so the folder can be deleted, and a plain
        // file is written at its path.
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            QFile::setPermissions(supportDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            ASSERT_TRUE(QDir(supportDir()).removeRecursively());
            writeFile(supportDir(), "not a folder");
        }
    }
};

// ---- Name and prompt --------------------------------------------------------------------------

TEST_F(SettingsAssistantTest, TheFieldsEditThePersonalityInPlaceWithoutSaving)
{
    ViewHarness view({900, 800});
    ASSERT_TRUE(openAssistant(view));
    // The starting values come from the model: the name Orvanta and the seed prompt.
    EXPECT_EQ(textOf(view, QStringLiteral("assistantNameField")), QStringLiteral("Orvanta"));
    EXPECT_EQ(textOf(view, editor), PersonalityProfile::seedPrompt());
    EXPECT_EQ(textOf(view, QStringLiteral("promptLabel")), QStringLiteral("System prompt"));

    // Select-all before typing replaces the whole name, and Return commits it to the model.
    ASSERT_TRUE(view.click(QStringLiteral("assistantNameField")));
    view.keySequence(QKeySequence::SelectAll);
    view.typeText(QStringLiteral("Nova"));
    view.keyClick(Qt::Key_Return);
    EXPECT_EQ(model->personality().name, QStringLiteral("Nova"));
    // Typing in the middle: the name comes back from the model without moving the caret.
    view.item(QStringLiteral("assistantNameField"))->setProperty("cursorPosition", 1);
    view.typeText(QStringLiteral("ee"));
    EXPECT_EQ(model->personality().name, QStringLiteral("Neeova"));
    // Caret 1 plus two typed characters gives 3: "N" + "ee" + "ova".
    EXPECT_EQ(view.read(QStringLiteral("assistantNameField"), "cursorPosition").toInt(), 3);

    // prompt().size() counts UTF-16 units, the same units as cursorPosition, so this puts the
    // caret at the end of the prompt.
    focusEditor(view, int(prompt().size()));
    view.typeText(QStringLiteral(" Be brief."));
    EXPECT_EQ(prompt(), PersonalityProfile::seedPrompt() + QStringLiteral(" Be brief."));
    // Editing alone writes no personality file.
    EXPECT_FALSE(QFileInfo::exists(personalityPath()));

    // The model's own changes reach the editor.
    setPrompt(QStringLiteral("Other."));
    EXPECT_EQ(textOf(view, editor), QStringLiteral("Other."));
}

TEST_F(SettingsAssistantTest, PastingPastTheLimitLeavesTheFirstThousandInOrange)
{
    // With an empty prompt the counter shows zero in the dim colour.
    setPrompt(QString());
    ViewHarness view({900, 800});
    ASSERT_TRUE(openAssistant(view));
    EXPECT_EQ(textOf(view, counter), QStringLiteral("0 / 1000"));
    EXPECT_EQ(colorOf(view, counter), OrvantaTheme::textDim().rgba());

    // 150 repeats of ten digits make 1500 characters, which is 500 past the limit.
    const QString pasted = repeated(QStringLiteral("0123456789"), 150);
    QGuiApplication::clipboard()->setText(pasted);
    focusEditor(view, 0);
    view.keySequence(QKeySequence::Paste);
    // The paste is cut to its first 1000 characters in both the model and the editor, and the
    // caret ends at the cut.
    EXPECT_EQ(prompt(), pasted.left(1000));
    EXPECT_EQ(textOf(view, editor), pasted.left(1000));
    EXPECT_EQ(view.read(editor, "cursorPosition").toInt(), 1000);
    EXPECT_EQ(textOf(view, counter), QStringLiteral("1000 / 1000"));
    EXPECT_EQ(colorOf(view, counter), OrvantaTheme::systemOrange().rgba());
    view.saveScreenshot(QStringLiteral("assistant-full-prompt.png"));
}

TEST_F(SettingsAssistantTest, TheCounterTurnsOrangeAtNineHundredFiftyCountingEmojiAsOne)
{
    // This is one family emoji made of several code points joined by zero-width joiners. The
    // counter counts it as one character, although its QString is longer.
    const QString family = QStringLiteral("👩‍👩‍👧");
    // 949 of them sit one below the orange threshold.
    setPrompt(repeated(family, 949));
    ViewHarness view({900, 800});
    ASSERT_TRUE(openAssistant(view));
    EXPECT_EQ(textOf(view, counter), QStringLiteral("949 / 1000"));
    EXPECT_EQ(colorOf(view, counter), OrvantaTheme::textDim().rgba());

    focusEditor(view, int(prompt().size()));
    // One letter brings the count to 950 and turns the counter orange, so orange starts at 950
    // rather than at the limit.
    view.typeText(QStringLiteral("a"));
    EXPECT_EQ(textOf(view, counter), QStringLiteral("950 / 1000"));
    EXPECT_EQ(colorOf(view, counter), OrvantaTheme::systemOrange().rgba());

    // Fifty more flags reach the limit; the fifty-first goes.
    QGuiApplication::clipboard()->setText(repeated(QStringLiteral("🇪🇸"), 51));
    // Each flag is two regional-indicator code points but counts as one. The cut therefore drops
    // the last flag whole and leaves no half of it behind.
    view.keySequence(QKeySequence::Paste);
    EXPECT_EQ(prompt(), repeated(family, 949) + QStringLiteral("a") + repeated(QStringLiteral("🇪🇸"), 50));
    EXPECT_EQ(textOf(view, counter), QStringLiteral("1000 / 1000"));
}

TEST_F(SettingsAssistantTest, AnOverLongPromptShowsWholeUntilItsFirstEditWhichKeepsTheCaret)
{
    // These 1200 characters are loaded from the model rather than typed, so no cut applies to them
    // yet.
    setPrompt(repeated(QStringLiteral("a"), 1200));
    ViewHarness view({900, 800});
    ASSERT_TRUE(openAssistant(view));
    // The editor shows all 1200 characters, and the counter reports the overflow in orange.
    EXPECT_EQ(textOf(view, editor).size(), 1200);
    EXPECT_EQ(textOf(view, counter), QStringLiteral("1200 / 1000"));
    EXPECT_EQ(colorOf(view, counter), OrvantaTheme::systemOrange().rgba());

    focusEditor(view, 10);
    view.typeText(QStringLiteral("x"));
    // Typing x at position 10 makes 1201 characters. The cut keeps 10 + 1 + 989 = 1000, dropping
    // characters from the end, and the caret moves to 11.
    const QString kept = repeated(QStringLiteral("a"), 10) + QStringLiteral("x") + repeated(QStringLiteral("a"), 989);
    EXPECT_EQ(prompt(), kept);
    EXPECT_EQ(textOf(view, editor), kept);
    EXPECT_EQ(view.read(editor, "cursorPosition").toInt(), 11);
    // Typing on in the middle keeps cutting the end, never the caret's place.
    view.typeText(QStringLiteral("y"));
    // The result is 11 kept characters, then y, then 988 more: 1000 again, with the caret at 12.
    EXPECT_EQ(prompt(), kept.left(11) + QStringLiteral("y") + kept.mid(11, 988));
    EXPECT_EQ(view.read(editor, "cursorPosition").toInt(), 12);
}

TEST_F(SettingsAssistantTest, AnInputMethodsCompositionIsCutOnlyWhenItEnds)
{
    // The prompt starts exactly at the limit, so any committed character overflows it.
    const QString full = repeated(QStringLiteral("b"), 1000);
    setPrompt(full);
    ViewHarness view({900, 800});
    ASSERT_TRUE(openAssistant(view));
    focusEditor(view, 0);

    // Preedit text alone does not reach the prompt.
    sendInputMethod(view, QStringLiteral("あ"), QString());
    EXPECT_TRUE(view.read(editor, "inputMethodComposing").toBool());
    EXPECT_EQ(prompt(), full);
    // One character committed while the next is composed: past the limit, but the composition
    // must not be disturbed.
    sendInputMethod(view, QStringLiteral("い"), QStringLiteral("あ"));
    // The committed あ lands before the caret at 0, ahead of all 1000 b's, and stays uncut for now.
    EXPECT_EQ(prompt(), QStringLiteral("あ") + full);
    EXPECT_EQ(view.read(editor, "preeditText").toString(), QStringLiteral("い"));
    EXPECT_EQ(textOf(view, counter), QStringLiteral("1001 / 1000"));

    sendInputMethod(view, QString(), QStringLiteral("い"));
    EXPECT_FALSE(view.read(editor, "inputMethodComposing").toBool());
    // Ending the composition commits い, giving 1002 characters. The cut keeps あい and the first 998
    // b's, and the caret sits after the two committed characters.
    EXPECT_EQ(prompt(), QStringLiteral("あい") + full.left(998));
    EXPECT_EQ(textOf(view, editor), prompt());
    EXPECT_EQ(view.read(editor, "cursorPosition").toInt(), 2);
    EXPECT_EQ(textOf(view, counter), QStringLiteral("1000 / 1000"));
}

// ---- Response style ---------------------------------------------------------------------------

TEST_F(SettingsAssistantTest, PickingAStylePutsItIntoTheProfileAndThePrompt)
{
    ViewHarness view({900, 800});
    ASSERT_TRUE(openAssistant(view));
    // With no style chosen, the label shows a placeholder in the dim colour.
    EXPECT_EQ(textOf(view, QStringLiteral("responseStyleText")), QStringLiteral("Select response style…"));
    EXPECT_EQ(colorOf(view, QStringLiteral("responseStyleText")), OrvantaTheme::textDim().rgba());

    ASSERT_TRUE(view.click(QStringLiteral("responseStyleButton")));
    // The test waits for the menu's opened flag, then lets the view settle before reading items
    // and taking the screenshot.
    ASSERT_TRUE(test::waitUntil([&] { return view.read(QStringLiteral("responseStyleMenu"), "opened").toBool(); }));
    ASSERT_TRUE(view.settle());
    // The style labels are Spanish even while the interface is English.
    EXPECT_EQ(textOf(view, QStringLiteral("responseStyleItem0")), QStringLiteral("Directo y al grano sin rodeos"));
    view.saveScreenshot(QStringLiteral("assistant-style-menu.png"));
    ASSERT_TRUE(view.click(QStringLiteral("responseStyleItem3")));

    // Picking item 3 stores its label in the user profile, switches the label to the normal text
    // colour, and appends a style sentence to the prompt.
    EXPECT_EQ(model->userProfile().responseStyle, QStringLiteral("Conciso y técnico"));
    EXPECT_EQ(textOf(view, QStringLiteral("responseStyleText")), QStringLiteral("Conciso y técnico"));
    EXPECT_EQ(colorOf(view, QStringLiteral("responseStyleText")), OrvantaTheme::text().rgba());
    const QString styled = PersonalityProfile::seedPrompt() + QStringLiteral(" Communication style: Conciso y técnico.");
    EXPECT_EQ(prompt(), styled);
    EXPECT_EQ(textOf(view, editor), styled);
    // Picking writes both files with no Save click: the personality with the styled prompt, and
    // the profile with the style.
    EXPECT_EQ(Json::decode<PersonalityProfile>(readFile(personalityPath())).systemPrompt, styled);
    // The profile is checked as raw UTF-8 bytes. The literal is split after \xa9 because a hex
    // escape would otherwise swallow the following "c" as a hex digit.
    EXPECT_TRUE(readFile(profilePath()).contains("Conciso y t\xc3\xa9" "cnico"));

    // The label reads the same in Spanish; the Spanish sentence replaces nothing English.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(textOf(view, QStringLiteral("responseStyleText")), QStringLiteral("Conciso y técnico"));
}

// ---- Save and reset ---------------------------------------------------------------------------

TEST_F(SettingsAssistantTest, SavingWritesTheFileAndSaysSoForAMoment)
{
    // A busy step line set beforehand shows that saving replaces it with Ready.
    model->setStepLine(QStringLiteral("Busy"));
    ViewHarness view({900, 800});
    ASSERT_TRUE(openAssistant(view, 600));
    EXPECT_EQ(textOf(view, QStringLiteral("savePersonalityText")), QStringLiteral("Save personality"));
    EXPECT_EQ(colorOf(view, QStringLiteral("savePersonalityBackground")), OrvantaTheme::ice().rgba());

    ASSERT_TRUE(view.click(QStringLiteral("assistantNameField")));
    view.keySequence(QKeySequence::SelectAll);
    view.typeText(QStringLiteral("Nova"));
    focusEditor(view, 0);
    view.keySequence(QKeySequence::SelectAll);
    // Surrounding spaces and a doubled sentence exercise the cleaning done on save.
    view.typeText(QStringLiteral("  Be brief. Be brief. "));

    ASSERT_TRUE(view.click(QStringLiteral("savePersonalityButton")));
    // The expected file holds the new name and the trimmed prompt, with the repeated sentence
    // appearing once.
    const PersonalityProfile saved{QStringLiteral("Nova"), QStringLiteral("Be brief."), QString()};
    EXPECT_EQ(Json::decode<PersonalityProfile>(readFile(personalityPath())), saved);
    // The editor shows the cleaned prompt.
    EXPECT_EQ(textOf(view, editor), QStringLiteral("Be brief."));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_EQ(textOf(view, QStringLiteral("savePersonalityText")), QStringLiteral("Saved!"));
    // While the notice shows, the label turns black and a checkmark appears beside it.
    EXPECT_EQ(colorOf(view, QStringLiteral("savePersonalityText")), QColor(Qt::black).rgba());
    EXPECT_TRUE(view.isShown(QStringLiteral("saveNoticeSymbol")));
    EXPECT_EQ(view.read(QStringLiteral("saveNoticeSymbol"), "symbol").toString(), QStringLiteral("checkmark"));
    // The background fades to moss, so the test waits for that colour and then settles before the
    // screenshot.
    ASSERT_TRUE(waitForColor(view, QStringLiteral("savePersonalityBackground"), OrvantaTheme::moss()));
    ASSERT_TRUE(view.settle());
    const QImage shot = view.saveScreenshot(QStringLiteral("assistant-saved.png"));
    const QRectF button = view.sceneRect(QStringLiteral("savePersonalityButton"));
    // A pixel 5 units inside the button's left edge, at mid-height, confirms that moss is actually
    // drawn, not only set as a property.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {button.left() + 5, button.center().y()}), OrvantaTheme::moss()));

    // The notice goes by itself.
    ASSERT_TRUE(test::waitUntil([&] { return textOf(view, QStringLiteral("savePersonalityText")) == QStringLiteral("Save personality"); }));
    EXPECT_FALSE(view.isShown(QStringLiteral("saveNoticeSymbol")));
    // The background fades back to ice as well.
    ASSERT_TRUE(waitForColor(view, QStringLiteral("savePersonalityBackground"), OrvantaTheme::ice()));
}

TEST_F(SettingsAssistantTest, ASaveThatCouldNotBeWrittenSaysSoInsteadOfSaved)
{
    ViewHarness view({900, 800});
    ASSERT_TRUE(openAssistant(view));
    // The folder is made unwritable only after loading, so the view opens normally and only the
    // save meets the refusal.
    makeSupportFolderUnwritable();
    // The helper asserts internally, and such an assertion leaves only the helper, so the test
    // stops here if the helper failed.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(view.click(QStringLiteral("assistantNameField")));
    view.keySequence(QKeySequence::SelectAll);
    view.typeText(QStringLiteral("Nova"));

    ASSERT_TRUE(view.click(QStringLiteral("savePersonalityButton")));
    // Nothing is written, yet the model keeps the edited name.
    EXPECT_FALSE(QFileInfo(personalityPath()).isFile());
    EXPECT_EQ(model->personality().name, QStringLiteral("Nova"));
    EXPECT_EQ(textOf(view, QStringLiteral("savePersonalityText")), QStringLiteral("Could not save"));
    EXPECT_EQ(colorOf(view, QStringLiteral("savePersonalityText")), OrvantaTheme::ember().rgba());
    EXPECT_EQ(view.read(QStringLiteral("saveNoticeSymbol"), "symbol").toString(), QStringLiteral("exclamationmark.triangle.fill"));
    // The stub's two flags show that the failure notice takes the place of the saved notice.
    EXPECT_FALSE(view.read(QStringLiteral("settingsStub"), "savedNotice").toBool());
    EXPECT_TRUE(view.read(QStringLiteral("settingsStub"), "saveFailedNotice").toBool());
    // The failure background is ember at 15% opacity, reached through a fade, so the test waits
    // for it.
    QColor tint = OrvantaTheme::ember();
    tint.setAlphaF(0.15f);
    ASSERT_TRUE(waitForColor(view, QStringLiteral("savePersonalityBackground"), tint));
    // The failure is logged once, at ERROR level, under personality.save_fail.
    EXPECT_EQ(records(QStringLiteral("personality.save_fail")), QStringList{QStringLiteral("ERROR personality.save_fail")});
    view.saveScreenshot(QStringLiteral("assistant-could-not-save.png"));

    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ASSERT_TRUE(view.settle());
    // The failure text follows the switch to Spanish.
    EXPECT_EQ(textOf(view, QStringLiteral("savePersonalityText")), QStringLiteral("No se pudo guardar"));
    view.saveScreenshot(QStringLiteral("assistant-could-not-save-es.png"));
}

TEST_F(SettingsAssistantTest, ResetPutsBackTheDefaultPromptForTheNameAndLanguageAndSavesIt)
{
    // A custom prompt and a busy step line make the reset's effect on each visible.
    PersonalityProfile personality{QStringLiteral("Nova"), QStringLiteral("Custom."), QString()};
    model->setPersonality(personality);
    model->setStepLine(QStringLiteral("Busy"));
    ViewHarness view({900, 800});
    ASSERT_TRUE(openAssistant(view));

    ASSERT_TRUE(view.click(QStringLiteral("resetPromptButton")));
    // The default prompt is built from the name, so it contains Nova.
    const QString english = OrvantaL10n::shared().defaultSystemPrompt(QStringLiteral("Nova"));
    EXPECT_TRUE(english.contains(QStringLiteral("Nova")));
    EXPECT_EQ(prompt(), english);
    EXPECT_EQ(textOf(view, editor), english);
    EXPECT_EQ(Json::decode<PersonalityProfile>(readFile(personalityPath())).systemPrompt, english);
    EXPECT_EQ(model->personality().name, QStringLiteral("Nova"));
    // Unlike saving, reset leaves the step line at Busy and shows no notice, and the button keeps
    // its plain look.
    EXPECT_EQ(model->stepLine(), QStringLiteral("Busy"));
    EXPECT_EQ(textOf(view, QStringLiteral("savePersonalityText")), QStringLiteral("Save personality"));
    EXPECT_EQ(colorOf(view, QStringLiteral("savePersonalityBackground")), OrvantaTheme::ice().rgba());

    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    // After the switch to Spanish, a second reset writes the Spanish default for the same name,
    // which differs from the English one.
    ASSERT_TRUE(view.click(QStringLiteral("resetPromptButton")));
    const QString spanish = OrvantaL10n::shared().defaultSystemPrompt(QStringLiteral("Nova"));
    EXPECT_NE(spanish, english);
    EXPECT_EQ(textOf(view, editor), spanish);
    EXPECT_EQ(Json::decode<PersonalityProfile>(readFile(personalityPath())).systemPrompt, spanish);
}

} // namespace
