// The voice mode screen on a state object that talks to the test engine through a scripted
// microphone: what it shows in each state and language, its texts coming and going, its
// controls reaching the model, its picture, and its stillness under reduced motion.
#include "AppModel.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"
#include "VoiceModeContent.h"

#include "StatusViewTesting.h"
#include "ViewHarness.h"
#include "VoiceTesting.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;
using test::ScriptedReply;
using test::ViewHarness;
using test::runTask;
using test::waitUntil;

namespace {

// Checks the pure mapping in VoiceModeContent, with no view or model, one row per state; the view
// test further down expects the same symbols and waveform flags from the screen.
TEST(VoiceModeContent, WhatEachStateShows)
{
    // Each row gives a state, whether its waveform moves, the microphone symbol it shows and
    // whether the microphone effect runs. Only listening has the open microphone and the effect;
    // speaking moves the waveform but keeps the slashed microphone.
    const struct
    {
        KavrinState state;
        bool waveform;
        const char *symbol;
        bool effect;
    } cases[] = {
        {KavrinState::idle, false, "mic.slash.fill", false},
        {KavrinState::listening, true, "mic.fill", true},
        {KavrinState::thinking, false, "mic.slash.fill", false},
        {KavrinState::speaking, true, "mic.slash.fill", false},
    };
    // One const content object serves every row, so its queries are answered the same way whatever
    // row came before.
    const VoiceModeContent content;
    for (const auto &c : cases) {
        // The trace prints the state as its number, so a failing row can be told apart from the
        // others.
        SCOPED_TRACE(int(c.state));
        EXPECT_EQ(content.waveformActive(c.state), c.waveform);
        EXPECT_EQ(content.micSymbol(c.state), QLatin1String(c.symbol));
        EXPECT_EQ(content.micEffect(c.state, false), c.effect);
        // With the second argument true, no state runs the effect, not even listening; the reduced
        // motion test expects the same of the running screen.
        EXPECT_FALSE(content.micEffect(c.state, true));
    }
}

// The fixture loads the real VoiceModeView onto a model wired to the test engine and the scripted
// microphone, then reads its named items by object name.
class VoiceModeViewTest : public test::VoiceTest
{
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        // Language and reduced motion live in shared objects that outlast a test, and some tests
        // below change both, so each test starts again from English with motion on.
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
        OrvantaTheme::shared().setReduceMotion(false);
        view.setBackground(OrvantaTheme::bg());
    }

    // Without options the model is voiceModel(); with them it is readyModel built from the moved
    // options. The view gets a raw pointer to the model, and a false return lets callers stop at
    // once with ASSERT_TRUE.
    bool load(std::optional<AppModel::Options> options = std::nullopt)
    {
        model = options ? readyModel(std::move(*options)) : voiceModel();
        return view.loadType(QStringLiteral("VoiceModeView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
    }

    // Switching the manual language is enough for the view's texts to change; the tests only
    // settle the view afterwards.
    static void setLanguage(const char *code) { OrvantaL10n::shared().setManual(QLatin1String(code)); }
    QString text(const char *name) const { return view.read(QLatin1String(name), "text").toString(); }
    bool shown(const char *name) const { return view.isShown(QLatin1String(name)); }
    QVariant read(const char *name, const char *property) const { return view.read(QLatin1String(name), property); }

    // A turn whose answer waits in the engine for `delay`, and whose hold waits for the test.
    void slowTurn(std::chrono::milliseconds delay, const QString &answer)
    {
        // The answer is sent as compact JSON, and its header waits for `delay` so the model stays
        // in the thinking state long enough to be checked.
        ScriptedReply reply = ScriptedReply::json(
            QJsonDocument(QJsonObject{{QStringLiteral("answer"), answer}}).toJson(QJsonDocument::Compact));
        reply.headerDelay = delay;
        engine().route("POST", QStringLiteral("/v1/voice/turn"), reply);
        // From here pauses are held until the test calls releasePauses, so the speaking state
        // cannot end before it has been checked.
        holdPauses();
    }
    // Two louder levels, then a run of one quiet level: the pattern after which the model moves on
    // from listening to thinking.
    void speakThenPause() { script({0.5f, 0.6f}); script(0.02f, 23); }

    // The model is declared before the view, so the view, destroyed first, never outlives the
    // model it was handed.
    std::unique_ptr<AppModel> model;
    // The 1100 by 720 view size fixes the numbers below: margins of 36 and 40, and screenshot
    // pixels at 1098,718 and 1097,3.
    ViewHarness view{{1100, 720}};
};

// ---- Each state -----------------------------------------------------------------------------

TEST_F(VoiceModeViewTest, EachStateShowsItsOrbLabelWaveformAndMicrophoneInBothLanguages)
{
    struct Shows
    {
        const char *name;
        KavrinState state;
        const char *english;
        const char *spanish;
        bool waveform;
        const char *symbol;
    };
    const Shows states[] = {
        {"idle", KavrinState::idle, "Idle", "En espera", false, "mic.slash.fill"},
        {"listening", KavrinState::listening, "Listening", "Escuchando", true, "mic.fill"},
        {"thinking", KavrinState::thinking, "Thinking…", "Pensando…", false, "mic.slash.fill"},
        {"speaking", KavrinState::speaking, "Speaking", "Hablando", true, "mic.slash.fill"},
    };
    ASSERT_TRUE(load());
    // A text counts as settled only when its opacity is exactly 0 or 1, so nothing is read halfway
    // through a fade.
    const auto settled = [&](const char *name) {
        const double opacity = read(name, "opacity").toDouble();
        return opacity == 0.0 || opacity == 1.0;
    };
    // An ASSERT inside this lambda returns only from the lambda, so a failed check ends that
    // state's check and not the whole test.
    const auto check = [&](const Shows &s) {
        ASSERT_EQ(model->state(), s.state);
        // The texts have finished fading in or out.
        ASSERT_TRUE(waitUntil([&] { return settled("voiceTranscription") && settled("voiceLastReply"); }));
        for (const char *language : {"en", "es"}) {
            SCOPED_TRACE(::testing::Message() << s.name << " " << language);
            setLanguage(language);
            // For example "es" picks "Escuchando" for listening and "Volver al chat" for the back
            // button.
            const bool spanish = QLatin1String(language) == QLatin1String("es");
            ASSERT_TRUE(view.settle());
            // The orb's state property is compared as the enum's number.
            EXPECT_EQ(read("voiceOrb", "state").toInt(), int(s.state));
            EXPECT_EQ(text("voiceStateLabel"), QString::fromUtf8(spanish ? s.spanish : s.english));
            // The step line is compared with the model's own, because it changes with each step
            // and is not one fixed text.
            EXPECT_EQ(text("voiceStepLine"), model->stepLine());
            EXPECT_EQ(read("voiceWaveform", "active").toBool(), s.waveform);
            // The waveform keeps 28 bars in every state; only active changes.
            EXPECT_EQ(read("voiceWaveform", "bars").toInt(), 28);
            EXPECT_EQ(read("voiceMicSymbol", "symbol").toString(), QLatin1String(s.symbol));
            EXPECT_EQ(read("voiceMicEffect", "running").toBool(), s.state == KavrinState::listening);
            EXPECT_EQ(text("voiceBackTitle"), spanish ? QStringLiteral("Volver al chat") : QStringLiteral("Back to chat"));
            EXPECT_EQ(read("voiceBackSymbol", "symbol").toString(), QStringLiteral("chevron.left"));
            // The microphone tip changes with the language while the stop tip below is expected in
            // English in both.
            EXPECT_EQ(read("voiceMicButton", "tip").toString(), spanish ? QStringLiteral("Hablar — modo solo voz")
                                                                        : QStringLiteral("Speak — switches to voice-only mode"));
            EXPECT_EQ(read("voiceStopButton", "tip").toString(), QStringLiteral("Stop listening / speaking"));
            EXPECT_EQ(read("voiceStopSymbol", "symbol").toString(), QStringLiteral("stop.circle.fill"));
            // The screenshots are named from state and language, such as thinking-es.png.
            view.saveScreenshot(QStringLiteral("%1-%2.png").arg(QLatin1String(s.name), QLatin1String(language)));
        }
        // The model's next status lines in English.
        setLanguage("en");
    };

    check(states[0]);
    listen(*model);
    // Hearing Spanish words puts a live transcription on the screen, which listening is checked
    // with.
    hear(QStringLiteral("¿Qué tiempo hará mañana?"));
    ASSERT_TRUE(waitUntil([&] { return shown("voiceTranscription"); }));
    check(states[1]);

    // The 1500 ms header delay keeps the turn pending, so the model is seen in thinking before the
    // answer arrives.
    slowTurn(1500ms, QStringLiteral("Soleado, con algo de viento por la tarde."));
    speakThenPause();
    ASSERT_TRUE(waitUntil([&] { return model->state() == KavrinState::thinking; }));
    check(states[2]);

    ASSERT_TRUE(waitUntil([&] { return model->state() == KavrinState::speaking; }));
    // Speaking is checked only once the last reply is up and the transcription has left, since the
    // turn takes the transcription.
    ASSERT_TRUE(waitUntil([&] { return shown("voiceLastReply") && !shown("voiceTranscription"); }));
    check(states[3]);
    releasePauses();
    // After the pauses are released the model goes back to listening, staying in voice mode for
    // the next turn.
    ASSERT_TRUE(waitUntil([&] { return model->state() == KavrinState::listening; }));
}

// ---- Texts ----------------------------------------------------------------------------------

TEST_F(VoiceModeViewTest, TheTranscriptionAndLastReplyShowOnlyWhenThereAreSomeAndWithinTheirLines)
{
    ASSERT_TRUE(load());
    OrvantaTheme::shared().setReduceMotion(true);
    MediaController &media = *model->media();
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(shown("voiceTranscription"));
    EXPECT_FALSE(shown("voiceLastReply"));
    // Both spacers share what is left: the orb sits in the middle of the room between the top
    // bar and the controls.
    const QRectF bar = view.sceneRect(QStringLiteral("voiceTopBar"));
    const QRectF controls = view.sceneRect(QStringLiteral("voiceControls"));
    const QRectF orb = view.sceneRect(QStringLiteral("voiceOrb"));
    const QRectF wave = view.sceneRect(QStringLiteral("voiceWaveformArea"));
    // The gap between the top bar and the orb, less 28, equals the gap between the waveform area
    // and the controls, less 28, within one pixel.
    EXPECT_NEAR(orb.top() - 28 - bar.bottom(), controls.top() - 28 - wave.bottom(), 1.0);
    EXPECT_DOUBLE_EQ(wave.height(), 72);
    EXPECT_DOUBLE_EQ(wave.left(), 40);
    // The controls end 40 above the bottom of the 720-high view, at 680.
    EXPECT_DOUBLE_EQ(controls.bottom(), 720 - 40);

    // Blanks are something said.
    media.setLiveTranscription(QStringLiteral("   "));
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(shown("voiceTranscription"));
    EXPECT_EQ(text("voiceTranscription"), QStringLiteral("   "));

    // Eighty words, palabra0 to palabra79, each followed by a space: far more than three lines at
    // this width.
    QString longText;
    for (int i = 0; i < 80; ++i)
        longText += QStringLiteral("palabra%1 ").arg(i);
    media.setLiveTranscription(longText);
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("voiceTranscription"), longText);
    EXPECT_TRUE(read("voiceTranscription", "truncated").toBool());
    // The text itself is kept whole; only what is drawn stops at three lines and is marked
    // truncated.
    EXPECT_EQ(read("voiceTranscription", "lineCount").toInt(), 3);
    const QRectF transcription = view.sceneRect(QStringLiteral("voiceTranscription"));
    EXPECT_DOUBLE_EQ(transcription.left(), 36);
    // The transcription keeps 36 on each side, so it runs from 36 to 1064.
    EXPECT_DOUBLE_EQ(transcription.right(), 1100 - 36);

    // A long reply keeps four lines.
    listen(*model);
    // The answer is the long text twice, so it too overruns its lines.
    ScriptedReply answer = ScriptedReply::json(
        QJsonDocument(QJsonObject{{QStringLiteral("answer"), longText + longText}}).toJson(QJsonDocument::Compact));
    engine().route("POST", QStringLiteral("/v1/voice/turn"), answer);
    hear(QStringLiteral("cuéntame"));
    speakThenPause();
    // Two messages, the user's and the robot's, with the model back in listening, mean the turn is
    // over.
    ASSERT_TRUE(waitUntil([&] { return model->messages()->count() == 2 && model->state() == KavrinState::listening; }));
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(shown("voiceLastReply"));
    EXPECT_EQ(read("voiceLastReply", "lineCount").toInt(), 4);
    EXPECT_TRUE(read("voiceLastReply", "truncated").toBool());
    // The turn took the transcription: it is gone from the screen.
    EXPECT_FALSE(shown("voiceTranscription"));
    view.saveScreenshot(QStringLiteral("long-reply.png"));
}

TEST_F(VoiceModeViewTest, TextsFadeInAndOutWithTheVoiceAnimation)
{
    ASSERT_TRUE(load());
    model->media()->setLiveTranscription(QStringLiteral("hola"));
    // The transcription first has to reach full opacity, so that its fading can be seen
    // afterwards.
    ASSERT_TRUE(waitUntil([&] { return read("voiceTranscription", "opacity").toDouble() == 1.0; }));
    model->media()->setLiveTranscription(QString());
    // It fades out with its last words, then goes.
    ASSERT_TRUE(waitUntil([&] { return read("voiceTranscription", "opacity").toDouble() < 1.0; }));
    // While fading it is still shown, and it keeps the last words rather than the empty text just
    // set.
    EXPECT_TRUE(shown("voiceTranscription"));
    EXPECT_EQ(text("voiceTranscription"), QStringLiteral("hola"));
    ASSERT_TRUE(waitUntil([&] { return !shown("voiceTranscription"); }));
}

// ---- Controls -------------------------------------------------------------------------------

TEST_F(VoiceModeViewTest, StopWhileListeningRestsButStaysInVoiceMode)
{
    ASSERT_TRUE(load());
    listen(*model);
    ASSERT_TRUE(view.settle());
    // Stop is checked while listening, right after the view has settled.
    ASSERT_TRUE(view.click(QStringLiteral("voiceStopButton")));
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_TRUE(model->voiceMode());
    EXPECT_FALSE(model->media()->micOn());
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("voiceStateLabel"), QStringLiteral("Idle"));
    // Resting shows the Ready step line and a still waveform while voice mode stays on.
    EXPECT_EQ(text("voiceStepLine"), QStringLiteral("Ready"));
    EXPECT_FALSE(read("voiceWaveform", "active").toBool());
}

TEST_F(VoiceModeViewTest, BackLeavesVoiceMode)
{
    ASSERT_TRUE(load());
    listen(*model);
    ASSERT_TRUE(view.click(QStringLiteral("voiceBackButton")));
    EXPECT_FALSE(model->voiceMode());
    // Leaving voice mode also turns speaking off, goes back to the Chat mode and switches the
    // microphone off.
    EXPECT_FALSE(model->speakEnabled());
    EXPECT_EQ(model->selectedMode(), QStringLiteral("Chat"));
    EXPECT_FALSE(model->media()->micOn());
}

TEST_F(VoiceModeViewTest, TheMicrophoneButtonSendsWhatWasHeardThenLeavesVoiceMode)
{
    ASSERT_TRUE(load());
    // Out of voice mode, a press enters it.
    ASSERT_TRUE(view.click(QStringLiteral("voiceMicButton")));
    ASSERT_TRUE(waitUntil([&] { return model->state() == KavrinState::listening; }));
    EXPECT_TRUE(model->voiceMode());

    hear(QStringLiteral("apunta leche"));
    script({0.5f});
    script(0.1f, 200);
    // The second press waits until scripted->looks is above 3, after the scripted levels have been
    // fed.
    ASSERT_TRUE(waitUntil([&] { return scripted->looks > 3; }));
    ASSERT_TRUE(view.click(QStringLiteral("voiceMicButton")));
    ASSERT_TRUE(waitUntil([&] { return !model->voiceMode(); }));
    // The second press sends exactly one voice turn, and the two lines are the heard words and
    // then the engine's default answer.
    EXPECT_EQ(voiceTurns().size(), 1);
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: apunta leche"),
                                          QStringLiteral("robot: ") + test::TestEngine::defaultAnswer()}));
}

TEST_F(VoiceModeViewTest, AMissingMicrophoneIsSaidOnTheScreen)
{
    // The microphone is set to report no device before loading, so the first press fails to start
    // it.
    microphone->outcome = test::FakeMicrophone::Stream::StartResult::NoDevice;
    ASSERT_TRUE(load());
    ASSERT_TRUE(view.click(QStringLiteral("voiceMicButton")));
    ASSERT_TRUE(waitUntil([&] { return model->stepLine() == QStringLiteral("No microphone found"); }));
    // The missing microphone does not take the model out of voice mode.
    EXPECT_TRUE(model->voiceMode());
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("voiceStepLine"), QStringLiteral("No microphone found"));
    EXPECT_EQ(read("voiceMicSymbol", "symbol").toString(), QStringLiteral("mic.slash.fill"));
    EXPECT_FALSE(read("voiceWaveform", "active").toBool());
    view.saveScreenshot(QStringLiteral("voice-no-microphone-en.png"));
    setLanguage("es");
    runTask(model->toggleListenTask());
    // Two toggles with Spanish chosen give the Spanish message, so the step line follows the
    // language in force when it is set again.
    runTask(model->toggleListenTask());
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("voiceStepLine"), QStringLiteral("No se encontró ningún micrófono"));
}

TEST_F(VoiceModeViewTest, AnAnswerTooLargeToTakeIsSaidOnTheScreen)
{
    AppModel::Options options = voiceOptions();
    // Replies are capped at 64 KiB, that is 65536 bytes; the scripted body carries 96 × 1024 =
    // 98304 bytes of audio alone, more than the cap.
    options.voiceTurnReplyByteLimit = 64 * 1024;
    ASSERT_TRUE(load(std::move(options)));
    engine().route("POST", QStringLiteral("/v1/voice/turn"),
                   ScriptedReply::json(R"({"answer":"Hola","audio_base64":")" + QByteArray(96 * 1024, 'A') + R"("})"));
    const QString tooLarge = QStringLiteral("Respuesta demasiado grande: más de 64 KiB");
    for (const char *language : {"en", "es"}) {
        setLanguage(language);
        listen(*model);
        hear(QStringLiteral("cuéntame una historia larga"));
        script({0.5f, 0.6f});
        script(0.02f, 23);
        // The loop also waits until the recorder is unpaused, so listening has resumed after the
        // refused answer.
        ASSERT_TRUE(waitUntil([&] { return model->stepLine() == tooLarge && !model->media()->recorder().paused(); }));
        ASSERT_TRUE(view.settle());
        // The engine error's text is Spanish whatever the language, as every such text is.
        EXPECT_EQ(text("voiceStepLine"), tooLarge);
        EXPECT_EQ(model->state(), KavrinState::listening);
        // The refused answer leaves no messages, and the state stays listening.
        EXPECT_EQ(model->messages()->count(), 0);
        view.saveScreenshot(QStringLiteral("voice-too-large-%1.png").arg(QLatin1String(language)));
        // Leaving voice mode makes the next language's pass start from outside it, so listen
        // enters it again.
        model->exitVoiceMode();
    }
}

TEST_F(VoiceModeViewTest, AnOfflineEngineShowsInThePillOnly)
{
    ASSERT_TRUE(load());
    listen(*model);
    engineDown();
    // After the engine goes down, the refreshed health reaches only the pill; the orb and the
    // Listening label stay as they were.
    runTask(model->refreshHealth());
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(read("voicePill", "online").toBool());
    EXPECT_EQ(read("voicePill", "modelName").toString(), model->modelName());
    EXPECT_TRUE(shown("voiceOrb"));
    EXPECT_EQ(text("voiceStateLabel"), QStringLiteral("Listening"));
}

// The engine program gone while voice mode is on: the boot that looks for it again ends with
// the screen saying it is not installed and where it goes, in either language, never that the
// model is loading.
TEST_F(VoiceModeViewTest, AnEngineThatIsNotInstalledIsSaidOnTheScreen)
{
    AppModel::Options options = voiceOptions();
    // A 300 ms health timeout keeps each bootstrap against the downed engine short.
    options.supervisor.healthTimeout = 300ms;
    ASSERT_TRUE(load(std::move(options)));
    listen(*model);
    engineDown();
    for (const char *language : {"en", "es"}) {
        setLanguage(language);
        runTask(model->bootstrapEngine());
        // Each pass must end with the install found missing before the step line is read.
        ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
        ASSERT_TRUE(view.settle());
        const bool spanish = QLatin1String(language) == QLatin1String("es");
        EXPECT_EQ(text("voiceStepLine"),
                  spanish ? QStringLiteral("El motor de IA no está instalado. Pon el programa del motor Kavrin (kavrin) en "
                                           "una de las carpetas de ORVANTA_ENGINE_DIRS: ~/engine-bin. El README explica cómo.")
                          : QStringLiteral("The AI engine is not installed. Put the Kavrin engine program (kavrin) in one of "
                                           "the folders of ORVANTA_ENGINE_DIRS: ~/engine-bin. The README explains how."));
        view.saveScreenshot(QStringLiteral("voice-no-engine-%1.png").arg(QLatin1String(language)));
    }
}

// ---- Picture and motion ---------------------------------------------------------------------

TEST_F(VoiceModeViewTest, TheBackgroundRunsFromTheCornersToTheBrandColourOnTheOtherDiagonal)
{
    ASSERT_TRUE(load());
    // Reduced motion keeps the screenshot still, so its pixels can be checked against fixed
    // colours.
    OrvantaTheme::shared().setReduceMotion(true);
    ASSERT_TRUE(view.settle());
    const QImage shot = view.saveScreenshot(QStringLiteral("background.png"));
    // The expected middle is the colour test::over gives for primary over bg at 0.55.
    const QColor middle = test::over(OrvantaTheme::primary(), OrvantaTheme::bg(), 0.55);
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {1, 1}), OrvantaTheme::bg()));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {1098, 718}), OrvantaTheme::bg()));
    // The other diagonal is the middle of the gradient all along.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {1097, 3}), middle, 10))
        << ViewHarness::pixel(shot, {1097, 3}).name().toStdString();
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {3, 716}), middle, 10));
    // The stop symbol in ember, the microphone in ice, the back button's capsule.
    EXPECT_GT(ViewHarness::countPixels(shot, view.sceneRect(QStringLiteral("voiceStopButton")), OrvantaTheme::ember(), 12), 100);
    EXPECT_GT(ViewHarness::countPixels(shot, view.sceneRect(QStringLiteral("voiceMicButton")), OrvantaTheme::ice(), 12), 50);
}

TEST_F(VoiceModeViewTest, ReducedMotionStopsTheRepeatingAnimations)
{
    ASSERT_TRUE(load());
    listen(*model);
    ASSERT_TRUE(view.settle());
    // With motion on, the listening effect runs and the waveform clock is not paused.
    EXPECT_TRUE(read("voiceMicEffect", "running").toBool());
    EXPECT_FALSE(read("waveformClock", "paused").toBool());

    OrvantaTheme::shared().setReduceMotion(true);
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(read("voiceMicEffect", "running").toBool());
    // The microphone symbol ends at full opacity, not at whatever point its effect had reached
    // when stopped.
    EXPECT_DOUBLE_EQ(read("voiceMicSymbol", "opacity").toDouble(), 1.0);
    EXPECT_TRUE(read("waveformClock", "paused").toBool());
    EXPECT_FALSE(read("orbBadgePulse", "running").toBool());
    // Still listening, and still shown as such.
    EXPECT_TRUE(read("voiceWaveform", "active").toBool());
    EXPECT_EQ(read("voiceMicSymbol", "symbol").toString(), QStringLiteral("mic.fill"));
}

} // namespace
