// The onboarding card on an application state in the test home, driven as a user drives it:
// every stage's texts in both languages, the names and the files they write, the discovery
// answers, the model downloads through a fake hub tool (their order, a failure and its retry),
// the one advance to the engine test, the test's prompt on the test engine, the tour's endings,
// and what a restart resumes. Screenshots of every stage go to ORVANTA_SCREENSHOT_DIR.
#include "AppModel.h"
#include "OnboardingCompletion.h"
#include "OnboardingCoordinator.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "EngineProblem.h"
#include "ReadinessTesting.h"
#include "ViewHarness.h"

#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;
using test::ViewHarness;
using Stage = OnboardingStage;

namespace {

const QString stageKey = QStringLiteral("orvanta.onboarding.stage");
const QString completedKey = QStringLiteral("orvanta.onboarding.completed");
const QString readyPrompt = QStringLiteral("Reply with the single word 'READY' to verify you are active.");
const QString listoPrompt = QStringLiteral("Di únicamente la palabra 'LISTO' para confirmar que estás activo.");

class OnboardingViewTest : public test::ReadinessTest
{
protected:
    void SetUp() override
    {
        ReadinessTest::SetUp();
        setLanguage("en");
        OrvantaTheme::shared().setReduceMotion(false);
    }

    static void setLanguage(const char *code) { OrvantaL10n::shared().setManual(QLatin1String(code)); }
    static UserDefaults &defaults() { return UserDefaults::standard(); }
    static void storeStage(const char *raw) { defaults().setString(stageKey, QLatin1String(raw)); }
    static std::optional<QString> storedStage() { return defaults().stringValue(stageKey); }

    // Builds the card on `state` (the test lays out files, engine and stored stage first), in
    // a window of its own; a card built before goes first, then its state.
    bool load(std::unique_ptr<AppModel> state)
    {
        if (!host(std::move(state)))
            return false;
        root = m_view->loadType(QStringLiteral("OnboardingChatView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
        if (!root)
            return false;
        completions = std::make_unique<QSignalSpy>(root, SIGNAL(complete()));
        return true;
    }
    bool load() { return load(makeReadyModel()); }
    // The same for a scaffold around the card (an owner of it, as the chat screen will be).
    QObject *loadHost(const QByteArray &qml)
    {
        if (!host(makeReadyModel()))
            return nullptr;
        QObject *scaffold = m_view->loadSource(qml, {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
        // The card may be gone already (its owner let it go).
        if (scaffold && m_view->exists(QStringLiteral("onboardingView")))
            root = m_view->find(QStringLiteral("onboardingView"));
        return scaffold;
    }
    ViewHarness &view() const { return *m_view; }

    OnboardingCoordinator &coordinator() const
    {
        return *root->property("coordinator").value<OnboardingCoordinator *>();
    }
    Stage stage() const { return coordinator().stage(); }
    bool reaches(Stage wanted, std::chrono::milliseconds deadline = 15s) const
    {
        return test::waitUntil([&] { return stage() == wanted; }, deadline);
    }

    QString text(const char *name) const { return view().read(QLatin1String(name), "text").toString(); }
    bool shown(const char *name) const { return view().isShown(QLatin1String(name)); }
    // The owner let the card go (a Loader deletes it later: deletions are let through here, as
    // a return to the top event loop would).
    bool cardIsGone()
    {
        return test::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !view().exists(QStringLiteral("onboardingCard"));
        });
    }
    // Types into a field once the card has finished its change of stage.
    bool type(const char *name, const QString &text) { return settled() && view().typeText(QLatin1String(name), text); }
    // Clicks once the card has finished its change of stage, as a user would.
    bool click(const char *name) { return settled() && view().click(QLatin1String(name)); }
    // Waits out the card's animation of a change of stage (its height, the new body fading
    // in), then takes a fresh frame.
    bool settled()
    {
        QQuickItem *card = view().item(QStringLiteral("onboardingCard"));
        QObject *body = view().find(QStringLiteral("stageBody"));
        const auto still = [&] {
            QQuickItem *content = card->childItems().isEmpty() ? nullptr : card->childItems().last();
            auto *shownBody = body->property("item").value<QQuickItem *>();
            return content && qFuzzyCompare(card->height(), content->implicitHeight() + 40)
                && (!shownBody || shownBody->opacity() == 1.0);
        };
        // Layouts settle their sizes while a frame is prepared: still after a fresh frame too.
        for (int frames = 0; frames < 20; ++frames) {
            if (!test::waitUntil(still) || !view().settle())
                return false;
            if (still())
                return true;
        }
        return false;
    }
    void screenshot(const QString &name)
    {
        ASSERT_TRUE(settled());
        view().saveScreenshot(name + QStringLiteral(".png"));
    }

    // The voice turns whose text is `prompt`.
    int promptsSent(const QString &prompt) const
    {
        int count = 0;
        for (const test::RecordedRequest &request : m_engineRequests()) {
            if (request.jsonObject().value(QStringLiteral("text_fallback")).toString() == prompt)
                ++count;
        }
        return count;
    }

    static QJsonObject jsonFile(const QString &path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    std::unique_ptr<AppModel> model;
    QPointer<QObject> root;
    std::unique_ptr<QSignalSpy> completions;

private:
    bool host(std::unique_ptr<AppModel> state)
    {
        completions.reset();
        m_view.reset();
        model = std::move(state);
        m_view = std::make_unique<ViewHarness>(QSize(640, 760));
        m_view->setBackground(OrvantaTheme::bg());
        return model != nullptr;
    }

    std::unique_ptr<ViewHarness> m_view;

    QList<test::RecordedRequest> m_engineRequests() const
    {
        return const_cast<OnboardingViewTest *>(this)->engine().requests(QStringLiteral("/v1/voice/turn"));
    }
};

// ---- The whole walk ------------------------------------------------------------------------

TEST_F(OnboardingViewTest, ANewUserIsWalkedFromTheGreetingToTheChat)
{
    installFakeHub({});
    ASSERT_TRUE(load(makeOnlineModel()));
    EXPECT_EQ(stage(), Stage::greeting);
    EXPECT_EQ(text("onboardingTitle"), QStringLiteral("Welcome to Orvanta"));
    EXPECT_EQ(text("localBadgeText"), QStringLiteral("Local"));
    EXPECT_EQ(text("greetingText"),
              QStringLiteral("Hello! Welcome to Orvanta. Let's configure your sovereign AI workspace on this computer."));
    EXPECT_EQ(view().read(QStringLiteral("startButton"), "text").toString(), QStringLiteral("Get Started"));
    EXPECT_EQ(view().read(QStringLiteral("startButtonSymbol"), "symbol").toString(), QStringLiteral("arrow.right"));

    ASSERT_TRUE(click("startButton"));
    ASSERT_EQ(stage(), Stage::askUserName);
    EXPECT_EQ(storedStage(), QStringLiteral("ask_user_name"));
    EXPECT_EQ(text("userNameQuestion"), QStringLiteral("What is your name?"));
    EXPECT_EQ(view().read(QStringLiteral("userNameField"), "placeholderText").toString(), QStringLiteral("Your name"));
    // The name field has the keyboard: typing goes straight into it.
    EXPECT_TRUE(view().read(QStringLiteral("userNameField"), "activeFocus").toBool());
    view().typeText(QStringLiteral("  Ana  "));
    view().keyClick(Qt::Key_Return);
    ASSERT_EQ(stage(), Stage::askAssistantName);
    EXPECT_EQ(coordinator().userName(), QStringLiteral("Ana"));

    // The assistant's field starts filled in, without taking the keyboard by itself; once the
    // user is in it, Return confirms it.
    EXPECT_EQ(text("assistantNameField"), QStringLiteral("Orvanta"));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(view().read(QStringLiteral("assistantNameField"), "activeFocus").toBool());
    ASSERT_TRUE(click("assistantNameField"));
    EXPECT_TRUE(view().read(QStringLiteral("assistantNameField"), "activeFocus").toBool());
    view().keyClick(Qt::Key_Return);
    ASSERT_EQ(stage(), Stage::userDiscovery);
    EXPECT_EQ(model->personality().name, QStringLiteral("Orvanta"));
    EXPECT_EQ(text("discoveryHeading"), QStringLiteral("What will you primarily use Orvanta for?"));

    ASSERT_TRUE(click("roleQuestionChip3"));
    ASSERT_TRUE(type("workflowQuestionField", QStringLiteral("Leer expedientes")));
    ASSERT_TRUE(click("styleQuestionChip0"));
    ASSERT_TRUE(click("tailorButton"));
    ASSERT_EQ(stage(), Stage::hardwareAudit);
    EXPECT_EQ(model->userProfile().occupation, QStringLiteral("Desarrollador"));

    EXPECT_EQ(text("machineLine"), machineLine());
    // Nothing downloads before the downloads stage is stored.
    std::optional<QString> stageAtFirstDownload;
    QObject::connect(model->models(), &ModelRuntime::downloadingChanged, root, [&] {
        if (model->models()->downloading() && !stageAtFirstDownload)
            stageAtFirstDownload = storedStage().value_or(QString());
    });
    ASSERT_TRUE(click("prepareButton"));
    EXPECT_EQ(stage(), Stage::downloadModels);
    EXPECT_EQ(stageAtFirstDownload, QStringLiteral("download_models"));

    // Downloads, the ready line, the silent test on the engine, the tour.
    ASSERT_TRUE(reaches(Stage::skillsTour, 30s));
    EXPECT_EQ(promptsSent(readyPrompt), 1);
    EXPECT_EQ(text("tourTitle"), QStringLiteral("All set, Ana! Your assistant Orvanta is ready. Here are the core skills:"));
    ASSERT_TRUE(click("finishButton"));
    EXPECT_EQ(stage(), Stage::completed);
    EXPECT_EQ(completions->size(), 1);
    EXPECT_TRUE(test::waitUntil([] { return OnboardingCompletion::shared().completed(); }));
    EXPECT_EQ(storedStage(), QStringLiteral("completed"));
    // Only the header row is left.
    EXPECT_FALSE(shown("stageBody"));
    EXPECT_TRUE(shown("onboardingHeader"));
    const QStringList calls = hubCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].contains(QLatin1String("org/chat-a"))) << calls[0].toStdString();
    EXPECT_TRUE(calls[1].contains(QLatin1String("org/embed"))) << calls[1].toStdString();
}

// ---- Names and the first prompt ------------------------------------------------------------

// From the keyboard alone: the name and Return, then Tab into the assistant's field (which does
// not take the keyboard by itself), its name typed over the one it starts with and Return.
TEST_F(OnboardingViewTest, BothNameStepsAreAnsweredFromTheKeyboardAlone)
{
    storeStage("ask_user_name");
    ASSERT_TRUE(load());
    ASSERT_TRUE(settled());
    view().typeText(QStringLiteral("Ana"));
    view().keyClick(Qt::Key_Return);
    ASSERT_EQ(stage(), Stage::askAssistantName);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(view().read(QStringLiteral("assistantNameField"), "activeFocus").toBool());
    view().keyClick(Qt::Key_Tab);
    EXPECT_TRUE(view().read(QStringLiteral("assistantNameField"), "activeFocus").toBool());
    view().keyClick(Qt::Key_A, Qt::ControlModifier);
    view().typeText(QStringLiteral("Nova"));
    view().keyClick(Qt::Key_Return);
    ASSERT_EQ(stage(), Stage::userDiscovery);
    EXPECT_EQ(coordinator().userName(), QStringLiteral("Ana"));
    EXPECT_EQ(coordinator().assistantName(), QStringLiteral("Nova"));
    EXPECT_EQ(model->personality().name, QStringLiteral("Nova"));
}

TEST_F(OnboardingViewTest, ABlankNameBecomesAmigoAndTheNameIsShownLiterally)
{
    storeStage("ask_user_name");
    ASSERT_TRUE(load());
    ASSERT_TRUE(type("userNameField", QStringLiteral("   ")));
    ASSERT_TRUE(click("userNameButton"));
    EXPECT_EQ(coordinator().userName(), QStringLiteral("Amigo"));
    EXPECT_TRUE(text("assistantNameQuestion").contains(QLatin1String("Nice to meet you, Amigo!")));
    // The draft keeps its text.
    EXPECT_EQ(root->property("nameDraft").toString(), QStringLiteral("   "));

    // Markup in a name is text.
    coordinator().setUserName(QStringLiteral("<b>x"));
    const QString question = text("assistantNameQuestion");
    EXPECT_TRUE(question.contains(QLatin1String("&lt;b&gt;x"))) << question.toStdString();
    EXPECT_FALSE(question.contains(QLatin1String("<b>x")));
    EXPECT_TRUE(question.contains(QLatin1String("<b>Orvanta</b>")));
}

TEST_F(OnboardingViewTest, TheAssistantNameAndFirstPromptAreWrittenInTheLanguageOfTheMoment)
{
    struct Case
    {
        const char *language;
        const char *draft;
        const char *name;
        const char *prompt;
    };
    const Case cases[] = {
        {"en", "  Nova \n", "Nova",
         "You are Nova, a helpful local AI assistant for Ana. Respond clearly and concisely. All execution runs locally "
         "on this computer."},
        {"es", "", "Orvanta",
         "Eres Orvanta, un asistente local inteligente para Ana. Responde en español de forma clara, directa y "
         "estructurada. Todo el procesamiento corre localmente en este equipo."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        QFile::remove(personalityPath());
        defaults().remove(stageKey);
        storeStage("ask_user_name");
        ASSERT_TRUE(load());
        ASSERT_TRUE(type("userNameField", QStringLiteral("Ana")));
        view().keyClick(Qt::Key_Return);
        // The language changes between the two steps: the prompt follows the later one.
        setLanguage(c.language);
        ASSERT_TRUE(view().settle());
        EXPECT_EQ(text("assistantNameButton"), QLatin1String(c.language) == QLatin1String("es") ? QStringLiteral("Confirmar")
                                                                                                 : QStringLiteral("Confirm"));
        QQuickItem *field = view().item(QStringLiteral("assistantNameField"));
        field->setProperty("text", QString());
        ASSERT_TRUE(type("assistantNameField", QString::fromUtf8(c.draft).remove(QLatin1Char('\n'))));
        if (QByteArray(c.draft).contains('\n'))
            root->setProperty("assistantDraft", QString::fromUtf8(c.draft));
        view().keyClick(Qt::Key_Return);
        ASSERT_EQ(stage(), Stage::userDiscovery);
        EXPECT_EQ(coordinator().assistantName(), QString::fromUtf8(c.name));
        EXPECT_EQ(model->personality().name, QString::fromUtf8(c.name));
        EXPECT_EQ(model->personality().systemPrompt, QString::fromUtf8(c.prompt));
        const QJsonObject stored = jsonFile(personalityPath());
        EXPECT_EQ(stored.value(QStringLiteral("name")).toString(), QString::fromUtf8(c.name));
        EXPECT_EQ(stored.value(QStringLiteral("systemPrompt")).toString(), QString::fromUtf8(c.prompt));
        setLanguage("en");
    }
}

// ---- Discovery -----------------------------------------------------------------------------

TEST_F(OnboardingViewTest, ChipsFillTheAnswerAndTypingDeselectsThem)
{
    storeStage("user_discovery");
    ASSERT_TRUE(load());
    ASSERT_TRUE(click("roleQuestionChip1"));
    EXPECT_EQ(coordinator().userRole(), QStringLiteral("Abogado / Legal"));
    EXPECT_EQ(text("roleQuestionField"), QStringLiteral("Abogado / Legal"));
    EXPECT_TRUE(view().read(QStringLiteral("roleQuestionChip1"), "selected").toBool());
    EXPECT_FALSE(view().read(QStringLiteral("roleQuestionChip0"), "selected").toBool());
    EXPECT_EQ(view().read(QStringLiteral("roleQuestionChip1Label"), "color").value<QColor>().rgba(), OrvantaTheme::text().rgba());
    EXPECT_EQ(view().read(QStringLiteral("roleQuestionChip0Label"), "color").value<QColor>().rgba(),
              OrvantaTheme::textDim().rgba());

    // One more letter: the chip lets go; the chip's exact text again: it holds.
    QQuickItem *field = view().item(QStringLiteral("roleQuestionField"));
    view().clickAt(field->mapToScene(QPointF(field->width() - 4, field->height() / 2)));
    view().keyClick(Qt::Key_End);
    view().typeText(QStringLiteral("s"));
    EXPECT_EQ(coordinator().userRole(), QStringLiteral("Abogado / Legals"));
    EXPECT_FALSE(view().read(QStringLiteral("roleQuestionChip1"), "selected").toBool());
    view().keyClick(Qt::Key_Backspace);
    EXPECT_TRUE(view().read(QStringLiteral("roleQuestionChip1"), "selected").toBool());

    // Another chip replaces what was typed.
    ASSERT_TRUE(click("roleQuestionChip3"));
    EXPECT_EQ(coordinator().userRole(), QStringLiteral("Desarrollador"));
    EXPECT_EQ(text("roleQuestionField"), QStringLiteral("Desarrollador"));

    // The chip texts are the same in English and Spanish.
    EXPECT_EQ(view().read(QStringLiteral("styleQuestionChip1"), "label").toString(),
              QStringLiteral("Socrático y analítico para retar ideas"));
    setLanguage("es");
    EXPECT_EQ(view().read(QStringLiteral("styleQuestionChip1"), "label").toString(),
              QStringLiteral("Socrático y analítico para retar ideas"));
    EXPECT_EQ(text("styleQuestionTitle"), QStringLiteral("3. Estilo de respuesta preferido:"));
}

TEST_F(OnboardingViewTest, TailoringWritesTheProfileAndSkippingWritesNothing)
{
    struct Case
    {
        const char *name;
        const char *button;
        bool answered;
        bool writesProfile;
    };
    const Case cases[] = {
        {"tailor", "tailorButton", true, true},
        {"tailor empty", "tailorButton", false, true},
        {"skip", "skipButton", true, false},
    };
    const QString firstPrompt = OnboardingCoordinator::firstSystemPrompt(QStringLiteral("Nova"), QStringLiteral("Ana"), false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(profilePath());
        defaults().remove(stageKey);
        storeStage("user_discovery");
        ASSERT_TRUE(load());
        coordinator().setUserName(QStringLiteral("Ana"));
        coordinator().setAssistantName(QStringLiteral("Nova"));
        model->setPersonality({QStringLiteral("Nova"), firstPrompt, QString()});
        if (c.answered) {
            ASSERT_TRUE(click("roleQuestionChip0"));
            ASSERT_TRUE(type("workflowQuestionField", QStringLiteral(" leer ")));
            ASSERT_TRUE(click("styleQuestionChip2"));
        }
        ASSERT_TRUE(click(c.button));
        EXPECT_EQ(stage(), Stage::hardwareAudit);
        EXPECT_EQ(storedStage(), QStringLiteral("hardware_audit"));
        EXPECT_EQ(QFile::exists(profilePath()), c.writesProfile);
        if (!c.writesProfile) {
            EXPECT_EQ(model->personality().systemPrompt, firstPrompt);
            EXPECT_EQ(model->userProfile().occupation, QString());
            continue;
        }
        const QJsonObject profile = jsonFile(profilePath());
        EXPECT_EQ(profile.value(QStringLiteral("occupation")).toString(), c.answered ? QStringLiteral("Fundador / Startup IA") : QString());
        // Not trimmed.
        EXPECT_EQ(profile.value(QStringLiteral("coreWorkflow")).toString(), c.answered ? QStringLiteral(" leer ") : QString());
        EXPECT_EQ(profile.value(QStringLiteral("responseStyle")).toString(),
                  c.answered ? QStringLiteral("Estructurado con viñetas y pasos") : QString());
        EXPECT_NE(model->personality().systemPrompt, firstPrompt);
        EXPECT_TRUE(model->personality().systemPrompt.contains(QLatin1String("Ana")));
        EXPECT_EQ(jsonFile(personalityPath()).value(QStringLiteral("systemPrompt")).toString(), model->personality().systemPrompt);
    }
}

// ---- Hardware and downloads ----------------------------------------------------------------

TEST_F(OnboardingViewTest, PrepareFetchesOnlyWhatIsMissingChatFirst)
{
    struct Case
    {
        const char *name;
        bool chatOnDisk;
        bool embedOnDisk;
        QStringList repos;
    };
    const Case cases[] = {
        {"both missing", false, false, {QStringLiteral("org/chat-a"), QStringLiteral("org/embed")}},
        {"chat on disk", true, false, {QStringLiteral("org/embed")}},
        {"both on disk", true, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(modelsDir()).removeRecursively();
        QDir().mkpath(modelsDir());
        QFile::remove(home() + QStringLiteral("/hub-calls"));
        defaults().remove(stageKey);
        installFakeHub({});
        if (c.chatOnDisk)
            putModelFile(QStringLiteral("chat-a.gguf"));
        if (c.embedOnDisk)
            putModelFile(QStringLiteral("embed.gguf"), 2000);
        storeStage("hardware_audit");
        ASSERT_TRUE(load());
        ASSERT_TRUE(click("prepareButton"));
        EXPECT_EQ(stage(), Stage::downloadModels);
        EXPECT_EQ(storedStage(), QStringLiteral("download_models"));
        ASSERT_TRUE(test::waitUntil([&] { return !coordinator().preparing(); }, 20s));
        const QStringList calls = hubCalls();
        ASSERT_EQ(calls.size(), c.repos.size());
        for (int i = 0; i < calls.size(); ++i)
            EXPECT_TRUE(calls[i].contains(c.repos[i])) << calls[i].toStdString();
        // The chat model is there, so the conversation moves on to the test.
        EXPECT_TRUE(reaches(Stage::skillsTour));
    }
}

TEST_F(OnboardingViewTest, TheHardwareStageInBothLanguages)
{
    putGpu();
    storeStage("hardware_audit");
    ASSERT_TRUE(load());
    EXPECT_EQ(text("hardwareTitle"), QStringLiteral("Detected your workstation:"));
    EXPECT_EQ(text("machineLine"), machineLine());
    EXPECT_EQ(text("hardwareCaption"), QStringLiteral("GPU acceleration ready for text, vision and speech."));
    EXPECT_EQ(view().read(QStringLiteral("prepareButton"), "text").toString(), QStringLiteral("Prepare system models"));
    EXPECT_EQ(view().read(QStringLiteral("prepareButtonSymbol"), "symbol").toString(), QStringLiteral("arrow.down.circle.fill"));
    EXPECT_EQ(view().read(QStringLiteral("hardwareSymbol"), "symbol").toString(), QStringLiteral("cpu"));
    setLanguage("es");
    EXPECT_EQ(text("hardwareTitle"), QStringLiteral("He detectado tu hardware:"));
    EXPECT_EQ(text("hardwareCaption"), QStringLiteral("Aceleración GPU lista para modelos de lenguaje, visión y audio."));
    EXPECT_EQ(view().read(QStringLiteral("prepareButton"), "text").toString(), QStringLiteral("Preparar modelos del sistema"));
    // The card is as wide as what it holds, and no wider than the body.
    EXPECT_LT(view().sceneRect(QStringLiteral("hardwareCard")).width(), view().sceneRect(QStringLiteral("stageBody")).width());
}

// Without a GPU the card says where the models will run instead of promising acceleration.
TEST_F(OnboardingViewTest, WithoutAGpuNoAccelerationIsPromised)
{
    storeStage("hardware_audit");
    ASSERT_TRUE(load());
    EXPECT_EQ(text("hardwareCaption"), QStringLiteral("No GPU found: text, vision and speech models will run on the processor."));
    setLanguage("es");
    EXPECT_EQ(text("hardwareCaption"),
              QStringLiteral("Sin GPU: los modelos de lenguaje, visión y audio se ejecutarán en el procesador."));
}

// A newcomer without the engine learns it at the hardware check, before anything downloads, and
// what to do; the downloads go ahead all the same, and nothing after them says the assistant is
// ready: the ready line and the tour say the engine is missing.
TEST_F(OnboardingViewTest, WithoutTheEngineTheHardwareCheckSaysSoAndTheDownloadsGoAhead)
{
    installFakeHub({});
    storeStage("hardware_audit");
    ASSERT_TRUE(load());
    // Before the first look has ended: looking, and nothing claimed.
    EXPECT_TRUE(view().isShown(QStringLiteral("engineRowSpinner")));
    EXPECT_EQ(text("engineRowDetail"), QStringLiteral("Looking for the AI engine…"));
    test::runTask(model->bootstrapEngine());
    ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
    ASSERT_TRUE(settled());

    EXPECT_TRUE(shown("engineRowFailed"));
    EXPECT_EQ(text("engineRowTitle"), QStringLiteral("Kavrin AI engine"));
    EXPECT_EQ(text("engineRowDetail"), QStringLiteral("Not installed"));
    EXPECT_TRUE(shown("engineHelp"));
    EXPECT_EQ(EngineProblem::withoutBreakMarks(text("engineHint")),
              QStringLiteral("Put the Kavrin engine program (kavrin) in one of the folders of ORVANTA_ENGINE_DIRS: "
                             "~/engine-bin. The README explains how. The models can download meanwhile."));
    EXPECT_EQ(view().read(QStringLiteral("recheckButton"), "text").toString(), QStringLiteral("Check again"));
    EXPECT_TRUE(view().read(QStringLiteral("prepareButton"), "enabled").toBool());
    screenshot(QStringLiteral("onboarding-no-engine-en"));
    setLanguage("es");
    EXPECT_EQ(text("engineRowDetail"), QStringLiteral("No está instalado"));
    EXPECT_EQ(EngineProblem::withoutBreakMarks(text("engineHint")),
              QStringLiteral("Pon el programa del motor Kavrin (kavrin) en una de las carpetas de ORVANTA_ENGINE_DIRS: "
                             "~/engine-bin. El README explica cómo. Mientras tanto, los modelos pueden descargarse."));
    screenshot(QStringLiteral("onboarding-no-engine-es"));
    setLanguage("en");

    // The prepare button works: the downloads stage at once, then both models.
    ASSERT_TRUE(click("prepareButton"));
    EXPECT_EQ(stage(), Stage::downloadModels);
    ASSERT_TRUE(test::waitUntil([&] { return hubCalls().size() == 2 && !coordinator().preparing(); }, 30s));
    ASSERT_TRUE(model->models()->modelOnDisk());
    ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
    // The test prompt finds no engine; the tour follows, and does not call the assistant ready.
    ASSERT_TRUE(reaches(Stage::skillsTour, 30s));
    coordinator().setUserName(QStringLiteral("Ana"));
    EXPECT_EQ(text("tourTitle"),
              QStringLiteral("Almost there, Ana! Your assistant Orvanta needs the AI engine, which is not installed yet. "
                             "Here are the core skills:"));
    screenshot(QStringLiteral("skills-tour-no-engine-en"));
    setLanguage("es");
    EXPECT_EQ(text("tourTitle"),
              QStringLiteral("¡Casi listo, Ana! Tu asistente Orvanta necesita el motor de IA, que aún no está instalado. "
                             "Conoce sus habilidades principales:"));
    screenshot(QStringLiteral("skills-tour-no-engine-es"));
    setLanguage("en");
}

// Without the engine and without the download tool, the hardware check promises no downloads:
// it says what they need, as the downloads stage would once Prepare is pressed.
TEST_F(OnboardingViewTest, WithoutTheEngineOrTheDownloadToolTheHardwareCheckSaysWhatDownloadsNeed)
{
    storeStage("hardware_audit");
    ASSERT_TRUE(load());
    test::runTask(model->bootstrapEngine());
    ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
    ASSERT_FALSE(model->models()->hubTool());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(shown("engineHelp"));
    EXPECT_EQ(EngineProblem::withoutBreakMarks(text("engineHint")),
              QStringLiteral("Put the Kavrin engine program (kavrin) in one of the folders of ORVANTA_ENGINE_DIRS: "
                             "~/engine-bin. The README explains how. ")
                  + ModelRuntime::missingHubToolText(false));
    EXPECT_FALSE(text("engineHint").contains(QStringLiteral("meanwhile")));
    screenshot(QStringLiteral("onboarding-no-engine-no-hf-en"));
    setLanguage("es");
    EXPECT_EQ(EngineProblem::withoutBreakMarks(text("engineHint")),
              QStringLiteral("Pon el programa del motor Kavrin (kavrin) en una de las carpetas de ORVANTA_ENGINE_DIRS: "
                             "~/engine-bin. El README explica cómo. ")
                  + ModelRuntime::missingHubToolText(true));
    EXPECT_FALSE(text("engineHint").contains(QStringLiteral("Mientras tanto")));
    screenshot(QStringLiteral("onboarding-no-engine-no-hf-es"));
    setLanguage("en");

    // What Prepare then shows says the same of the tool.
    ASSERT_TRUE(click("prepareButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !coordinator().preparing(); }, 30s));
    EXPECT_EQ(model->models()->lastError(), std::optional<QString>(ModelRuntime::missingHubToolText(false)));
}

// The download tool installed while the hardware check shows it missing: "Check again" looks
// for it too, and the hint then promises the downloads, though the engine is still missing.
TEST_F(OnboardingViewTest, CheckAgainAlsoFindsADownloadToolInstalledMeanwhile)
{
    storeStage("hardware_audit");
    ASSERT_TRUE(load());
    test::runTask(model->bootstrapEngine());
    ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(text("engineHint").endsWith(ModelRuntime::missingHubToolText(false)));
    screenshot(QStringLiteral("onboarding-recheck-before-hf"));

    installFakeHub({});
    ASSERT_TRUE(click("recheckButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !model->booting() && text("engineHint").endsWith(QStringLiteral("meanwhile.")); }, 30s))
        << text("engineHint").toStdString();
    EXPECT_EQ(model->engineInstall(), EngineInstall::Missing);
    EXPECT_EQ(EngineProblem::withoutBreakMarks(text("engineHint")),
              QStringLiteral("Put the Kavrin engine program (kavrin) in one of the folders of ORVANTA_ENGINE_DIRS: "
                             "~/engine-bin. The README explains how. The models can download meanwhile."));
    screenshot(QStringLiteral("onboarding-recheck-after-hf"));
    // Looking again moves the conversation nowhere.
    EXPECT_EQ(stage(), Stage::hardwareAudit);
}

// The downloads stage without the engine, its models on disk: the ready line and the chat row
// say the engine is missing, in both languages. (The stage on its own, so that its advance
// cannot take it away while it is looked at.)
TEST_F(OnboardingViewTest, WithoutTheEngineTheDownloadsStageClaimsNoReadiness)
{
    putModelFile(QStringLiteral("chat-a.gguf"));
    putModelFile(QStringLiteral("embed.gguf"), 2000);
    model = makeReadyModel();
    test::runTask(model->bootstrapEngine());
    ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
    OnboardingCoordinator stages;
    stages.saveStage(Stage::downloadModels);
    ViewHarness downloads(QSize(560, 300));
    downloads.setBackground(OrvantaTheme::bg());
    ASSERT_TRUE(downloads.loadType(QStringLiteral("DownloadModelsView"),
                                   {{QStringLiteral("coordinator"), QVariant::fromValue(&stages)},
                                    {QStringLiteral("model"), QVariant::fromValue(model.get())}}));
    ASSERT_TRUE(downloads.settle());
    const auto shownText = [&](const char *name) { return downloads.read(QLatin1String(name), "text").toString(); };
    EXPECT_TRUE(downloads.isShown(QStringLiteral("readyLine")));
    EXPECT_EQ(shownText("readyText"),
              QStringLiteral("Models downloaded. The AI engine is missing: your assistant will be ready once you install it."));
    EXPECT_EQ(shownText("chatRowDetail"), QStringLiteral("Downloaded; the AI engine to load it is missing"));
    downloads.saveScreenshot(QStringLiteral("downloads-no-engine-en.png"));
    setLanguage("es");
    ASSERT_TRUE(downloads.settle());
    EXPECT_EQ(shownText("readyText"),
              QStringLiteral("Modelos descargados. Falta el motor de IA: tu asistente estará listo cuando lo instales."));
    EXPECT_EQ(shownText("chatRowDetail"), QStringLiteral("Descargado; falta el motor de IA para cargarlo"));
    downloads.saveScreenshot(QStringLiteral("downloads-no-engine-es.png"));
    setLanguage("en");
    // The line still moves the onboarding on.
    EXPECT_TRUE(test::waitUntil([&] { return stages.stage() == Stage::skillsTour; }, 30s));
}

// The voice and vision row is done, with "Piper TTS + Moondream enabled", only while the
// engine's health says its speech and vision components are up ("healthy" counts too);
// otherwise our plain text.
TEST_F(OnboardingViewTest, TheVoiceAndVisionRowFollowsTheEnginesHealth)
{
    engineUp();
    engine().route("GET", QStringLiteral("/health"),
                   test::ScriptedReply::json(QByteArray(test::TestEngine::healthJson())
                                                 .replace(R"("tts":"ready")", R"("tts":"healthy")")
                                                 .replace(R"("vision":"ready")", R"("vision":"healthy")")));
    storeStage("download_models");
    ASSERT_TRUE(load(makeOnlineModel()));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(view().read(QStringLiteral("mediaRow"), "done").toBool());
    EXPECT_EQ(text("mediaRowDetail"), QStringLiteral("Piper TTS + Moondream enabled"));
    screenshot(QStringLiteral("downloads-voice-vision-en"));
    setLanguage("es");
    EXPECT_EQ(text("mediaRowDetail"), QStringLiteral("Piper TTS + Moondream habilitados"));
    screenshot(QStringLiteral("downloads-voice-vision-es"));
    setLanguage("en");

    // The engine goes: no report, no claim.
    engineDown();
    test::runTask(model->refreshHealth());
    ASSERT_TRUE(settled());
    EXPECT_FALSE(view().read(QStringLiteral("mediaRow"), "done").toBool());
    EXPECT_EQ(text("mediaRowDetail"), QStringLiteral("Not available from the local engine yet"));
}

// Also without the engine program (as here, once a boot has looked for it): nothing holds the
// downloads or their Retry back.
TEST_F(OnboardingViewTest, AFailedDownloadOffersRetryWhichPreparesAgain)
{
    test::FakeHub failing;
    failing.writesFile = false;
    failing.status = 1;
    installFakeHub(failing);
    storeStage("hardware_audit");
    ASSERT_TRUE(load());
    test::runTask(model->bootstrapEngine());
    ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
    ASSERT_TRUE(click("prepareButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !coordinator().preparing(); }, 20s));
    ASSERT_TRUE(view().settle());
    // Both downloads failed: no spinner left turning for ever, the error and a way out.
    EXPECT_EQ(hubCalls().size(), 2);
    EXPECT_FALSE(shown("downloadProgress"));
    EXPECT_FALSE(shown("readyLine"));
    EXPECT_TRUE(shown("retryGroup"));
    EXPECT_EQ(text("downloadError"), QStringLiteral("Descarga falló (hf 1)"));
    EXPECT_EQ(view().read(QStringLiteral("retryButton"), "text").toString(), QStringLiteral("Retry"));
    EXPECT_FALSE(view().read(QStringLiteral("chatRow"), "done").toBool());
    EXPECT_FALSE(view().read(QStringLiteral("memoryRow"), "done").toBool());
    EXPECT_EQ(text("memoryRowDetail"), QStringLiteral("Memory model missing"));
    // The rows rest: nothing turns without a download, and the chat row says it is not there.
    for (const char *row : {"chatRow", "memoryRow"}) {
        EXPECT_FALSE(shown((QByteArray(row) + "Spinner").constData())) << row;
        EXPECT_TRUE(shown((QByteArray(row) + "Idle").constData())) << row;
    }
    EXPECT_EQ(text("chatRowDetail"), QStringLiteral("Not downloaded"));
    screenshot(QStringLiteral("downloads-failed-en"));
    setLanguage("es");
    EXPECT_EQ(view().read(QStringLiteral("retryButton"), "text").toString(), QStringLiteral("Reintentar"));
    screenshot(QStringLiteral("downloads-failed-es"));
    setLanguage("en");

    // The tool works now: Retry runs the whole prepare step again.
    installFakeHub({});
    ASSERT_TRUE(click("retryButton"));
    EXPECT_EQ(stage(), Stage::downloadModels);
    EXPECT_FALSE(shown("retryGroup"));
    ASSERT_TRUE(test::waitUntil([&] { return !coordinator().preparing(); }, 20s));
    EXPECT_EQ(hubCalls().size(), 4);
    EXPECT_TRUE(reaches(Stage::skillsTour));
}

TEST_F(OnboardingViewTest, TheMemoryRowIsDoneOnlyOnceItsModelIsOnDisk)
{
    // The chat model is there; the memory model comes slowly.
    putModelFile(QStringLiteral("chat-a.gguf"));
    test::FakeHub slow;
    slow.size = 2000;
    slow.steps = 4;
    slow.delay = 0.25;
    installFakeHub(slow);
    storeStage("hardware_audit");
    ASSERT_TRUE(load());
    ASSERT_TRUE(click("prepareButton"));
    ASSERT_TRUE(test::waitUntil([&] { return model->models()->downloading() && text("memoryRowDetail").startsWith(QLatin1String("Descargando")); }));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(view().read(QStringLiteral("memoryRow"), "done").toBool());
    EXPECT_TRUE(shown("memoryRowSpinner"));
    EXPECT_EQ(text("memoryRowDetail"), model->models()->downloadLabel());
    EXPECT_TRUE(view().read(QStringLiteral("chatRow"), "done").toBool());
    EXPECT_TRUE(shown("downloadProgress"));
    EXPECT_EQ(text("downloadLabel"), model->models()->downloadLabel());
    screenshot(QStringLiteral("downloads-progress-en"));
    ASSERT_TRUE(test::waitUntil([&] { return !coordinator().preparing(); }, 20s));
    EXPECT_TRUE(model->models()->isOnDisk(catalogModel(QStringLiteral("embed"))));
}

TEST_F(OnboardingViewTest, TheReadyLineAdvancesOnceHoweverOftenItShows)
{
    engineUp();
    // The test prompt is answered late, so the second showing's delay ends while it waits.
    test::ScriptedReply late = test::ScriptedReply::json(R"({"status":"ok","answer":"READY"})");
    late.headerDelay = 2s;
    engine().route("POST", QStringLiteral("/v1/voice/turn"), late);
    storeStage("download_models");
    ASSERT_TRUE(load(makeOnlineModel()));
    ModelRuntime &files = *model->models();
    EXPECT_TRUE(shown("retryGroup"));

    // The line comes, goes for a moment and comes again.
    files.setModelOnDisk(true);
    ASSERT_TRUE(view().settle());
    EXPECT_TRUE(shown("readyLine"));
    EXPECT_EQ(text("readyText"), QStringLiteral("Models ready! Running a silent connectivity verification."));
    EXPECT_EQ(view().read(QStringLiteral("readySymbol"), "symbol").toString(), QStringLiteral("checkmark.circle.fill"));
    files.setDownloading(true);
    EXPECT_FALSE(shown("readyLine"));
    files.setDownloading(false);
    EXPECT_TRUE(shown("readyLine"));
    QElapsedTimer sinceSecond;
    sinceSecond.start();

    QSignalSpy stageChanges(&coordinator(), &OnboardingCoordinator::stageChanged);
    ASSERT_TRUE(reaches(Stage::backgroundTesting, 5s));
    // The second delay runs out while the stage is the test's: nothing more happens.
    ASSERT_TRUE(test::waitUntil([&] { return sinceSecond.elapsed() > 1600; }));
    EXPECT_EQ(stage(), Stage::backgroundTesting);
    EXPECT_EQ(stageChanges.size(), 1);
    ASSERT_TRUE(reaches(Stage::skillsTour, 10s));
    EXPECT_EQ(promptsSent(readyPrompt), 1);
}

// ---- The language test ---------------------------------------------------------------------

TEST_F(OnboardingViewTest, TheTestPromptFollowsTheLanguageAndTheTourFollowsTheAnswer)
{
    struct Case
    {
        const char *language;
        QString prompt;
        const char *caption;
    };
    const Case cases[] = {
        {"en", readyPrompt, "Testing local model and verifying computer locale…"},
        {"es", listoPrompt, "Verificando el modelo y ajustando el idioma del equipo…"},
    };
    engineUp();
    test::ScriptedReply late = test::ScriptedReply::json(R"({"status":"ok","answer":"  something else  "})");
    late.headerDelay = 400ms;
    engine().route("POST", QStringLiteral("/v1/voice/turn"), late);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        defaults().remove(stageKey);
        storeStage("background_testing");
        ASSERT_TRUE(load(makeOnlineModel()));
        // Reopened at this stage, the card runs the test itself.
        EXPECT_EQ(stage(), Stage::backgroundTesting);
        EXPECT_EQ(view().read(QStringLiteral("testingBubble"), "displayText").toString(), QString::fromUtf8(c.caption));
        screenshot(QStringLiteral("background-testing-") + QLatin1String(c.language));
        ASSERT_TRUE(reaches(Stage::skillsTour));
        EXPECT_EQ(promptsSent(c.prompt), 1);
        EXPECT_EQ(storedStage(), QStringLiteral("skills_tour"));
        // The reply is not looked at, and nothing reaches the conversation.
        EXPECT_EQ(model->messages()->count(), 0);
        EXPECT_TRUE(records(QStringLiteral("onboarding.test_prompt")).isEmpty());
    }
}

TEST_F(OnboardingViewTest, AnOfflineEngineLogsOneWarningAndTheTourFollowsAtOnce)
{
    putModelFile(QStringLiteral("chat-a.gguf"));
    putModelFile(QStringLiteral("embed.gguf"), 2000);
    storeStage("download_models");
    ASSERT_TRUE(load());
    ASSERT_FALSE(model->kavrinOnline());
    EXPECT_TRUE(shown("readyLine"));
    // Every stage the card goes through, and when.
    QList<Stage> stages;
    QList<qint64> times;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&coordinator(), &OnboardingCoordinator::stageChanged, root, [&] {
        stages.append(stage());
        times.append(clock.elapsed());
    });
    ASSERT_TRUE(reaches(Stage::skillsTour, 5s));
    ASSERT_EQ(stages, (QList<Stage>{Stage::backgroundTesting, Stage::skillsTour}));
    // No engine to wait for: the tour comes straight after.
    EXPECT_LT(times[1] - times[0], 500);
    const QStringList warnings = records(QStringLiteral("onboarding.test_prompt: "));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QLatin1String("WARN onboarding.test_prompt: "))) << warnings[0].toStdString();
    EXPECT_EQ(completions->size(), 0);
}

TEST_F(OnboardingViewTest, AFailingEngineAlsoLeadsToTheTour)
{
    engineUp().route("POST", QStringLiteral("/v1/voice/turn"), test::ScriptedReply::text("ocupado", 503));
    storeStage("background_testing");
    ASSERT_TRUE(load(makeOnlineModel()));
    ASSERT_TRUE(reaches(Stage::skillsTour));
    const QStringList warnings = records(QStringLiteral("onboarding.test_prompt: "));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], QStringLiteral("WARN onboarding.test_prompt: HTTP 503: ocupado"));
}

// ---- The tour and the end ------------------------------------------------------------------

// An owner of the card, as the chat screen is: it counts the completions and notes whether
// the last stage was already saved when it heard.
const QByteArray owner = R"(
import QtQuick
import Orvanta
Item {
    id: owner
    required property AppModel model
    property int completions: 0
    property bool completedWhenHeard: false
    OnboardingChatView {
        id: card
        objectName: "onboardingView"
        anchors.fill: parent
        model: owner.model
        onComplete: {
            owner.completions += 1
            owner.completedWhenHeard = card.coordinator.stage === OnboardingStage.Completed
        }
    }
}
)";

TEST_F(OnboardingViewTest, EveryFinishingActionStoresTheEndBeforeTheOwnerHearsOfIt)
{
    for (const char *button : {"documentsRowButton", "toolsRowButton", "finishButton"}) {
        SCOPED_TRACE(button);
        defaults().remove(completedKey);
        defaults().remove(stageKey);
        storeStage("skills_tour");
        QObject *scaffold = loadHost(owner);
        ASSERT_TRUE(scaffold);
        ASSERT_TRUE(click(button));
        EXPECT_EQ(scaffold->property("completions").toInt(), 1);
        EXPECT_TRUE(scaffold->property("completedWhenHeard").toBool());
        EXPECT_EQ(stage(), Stage::completed);
        EXPECT_EQ(storedStage(), QStringLiteral("completed"));
        EXPECT_EQ(defaults().boolValue(completedKey), true);
        EXPECT_TRUE(test::waitUntil([] { return OnboardingCompletion::shared().completed(); }));
        EXPECT_FALSE(model->media()->cameraOn());
    }
}

TEST_F(OnboardingViewTest, OpenCameraEndsTheOnboardingAndOnlyEverTurnsTheCameraOn)
{
    // Already on: it stays on.
    storeStage("skills_tour");
    ASSERT_TRUE(load());
    test::runTask(model->media()->startCamera());
    ASSERT_TRUE(model->media()->cameraOn());
    ASSERT_TRUE(click("cameraRowButton"));
    EXPECT_EQ(completions->size(), 1);
    EXPECT_EQ(storedStage(), QStringLiteral("completed"));
    // A camera switch would start on the next pass of the event loop: let one go by.
    const QString stepLine = model->stepLine();
    bool passed = false;
    QMetaObject::invokeMethod(model.get(), [&passed] { passed = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(test::waitUntil([&] { return passed; }));
    EXPECT_TRUE(model->media()->cameraOn());
    EXPECT_EQ(model->stepLine(), stepLine);

    // Off: the onboarding ends, then the camera comes on.
    defaults().remove(completedKey);
    defaults().remove(stageKey);
    storeStage("skills_tour");
    ASSERT_TRUE(load());
    model->media()->stopCamera();
    ASSERT_TRUE(click("cameraRowButton"));
    EXPECT_EQ(completions->size(), 1);
    EXPECT_EQ(storedStage(), QStringLiteral("completed"));
    EXPECT_TRUE(test::waitUntil([&] { return model->media()->cameraOn(); }));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Local camera to see the scene"));
}

TEST_F(OnboardingViewTest, TheTourInBothLanguages)
{
    storeStage("skills_tour");
    ASSERT_TRUE(load());
    coordinator().setUserName(QStringLiteral("Ana"));
    coordinator().setAssistantName(QStringLiteral("Nova"));
    struct Row
    {
        const char *name;
        const char *icon;
        const char *titleEn;
        const char *actionEn;
        const char *titleEs;
        const char *actionEs;
    };
    const Row rows[] = {
        {"documentsRow", "doc.text.magnifyingglass", "Step 1: Drag & Drop Documents", "Try it",
         "Paso 1: Arrastra un Documento (PDF o Notas)", "Ver en acción"},
        {"cameraRow", "camera.viewfinder", "Step 2: Instant Camera Vision", "Open Camera", "Paso 2: Análisis Visual por Cámara",
         "Abrir Cámara"},
        {"toolsRow", "globe", "Step 3: Web Search in Capabilities", "Got it", "Paso 3: Búsqueda Web en Capacidades",
         "Entendido"},
    };
    // Each row names a control the window has: the composer's paperclip, the row's own camera
    // button, the web search switch of the Capabilities tab (as the sidebar names it).
    const struct
    {
        const char *row, *english, *spanish;
    } descriptions[] = {
        {"cameraRowDesc",
         "Press “Open Camera” to turn it on: each message you send then carries a frame, and your assistant describes it locally.",
         "Pulsa «Abrir Cámara» para encenderla: cada mensaje que envíes llevará una foto y tu asistente te dirá qué ve, en local."},
        {"toolsRowDesc", "Open Capabilities in the sidebar to turn Web Search on or off before you ask.",
         "Abre Capacidades en la barra lateral para activar o desactivar la Búsqueda Web antes de preguntar."},
    };
    EXPECT_EQ(text("tourTitle"), QStringLiteral("All set, Ana! Your assistant Nova is ready. Here are the core skills:"));
    EXPECT_EQ(text("documentsRowDesc"),
              QStringLiteral("Drop any PDF into this window or click the paperclip. Indexed locally with zero cloud egress."));
    EXPECT_EQ(text("finishButtonTitle"), QStringLiteral("Launch Orvanta Workspace"));
    EXPECT_EQ(view().read(QStringLiteral("finishButtonSymbol"), "symbol").toString(), QStringLiteral("sparkles"));
    for (const Row &row : rows) {
        const QString name = QLatin1String(row.name);
        EXPECT_EQ(view().read(name + QStringLiteral("Icon"), "symbol").toString(), QLatin1String(row.icon));
        EXPECT_EQ(view().read(name + QStringLiteral("Title"), "text").toString(), QString::fromUtf8(row.titleEn));
        EXPECT_EQ(view().read(name + QStringLiteral("ButtonTitle"), "text").toString(), QString::fromUtf8(row.actionEn));
    }
    for (const auto &d : descriptions)
        EXPECT_EQ(text(d.row), QString::fromUtf8(d.english));
    screenshot(QStringLiteral("skills-tour-en"));
    // The finish button spans the body.
    EXPECT_DOUBLE_EQ(view().sceneRect(QStringLiteral("finishButton")).width(), view().sceneRect(QStringLiteral("stageBody")).width());

    setLanguage("es");
    EXPECT_EQ(text("tourTitle"),
              QStringLiteral("¡Todo listo, Ana! Tu asistente Nova está activo. Conoce sus habilidades principales:"));
    EXPECT_EQ(text("documentsRowDesc"),
              QStringLiteral("Arrastra cualquier PDF a esta ventana o presiona el clip abajo. Tu equipo lo indexa de inmediato "
                             "sin enviarlo a internet."));
    EXPECT_EQ(text("finishButtonTitle"), QStringLiteral("Comenzar a trabajar con Orvanta"));
    for (const Row &row : rows) {
        const QString name = QLatin1String(row.name);
        EXPECT_EQ(view().read(name + QStringLiteral("Title"), "text").toString(), QString::fromUtf8(row.titleEs));
        EXPECT_EQ(view().read(name + QStringLiteral("ButtonTitle"), "text").toString(), QString::fromUtf8(row.actionEs));
    }
    for (const auto &d : descriptions)
        EXPECT_EQ(text(d.row), QString::fromUtf8(d.spanish));
    screenshot(QStringLiteral("skills-tour-es"));
}

// ---- Restarts ------------------------------------------------------------------------------

TEST_F(OnboardingViewTest, ARestartResumesAtTheStoredStageWithoutTheAnswers)
{
    storeStage("ask_assistant_name");
    ASSERT_TRUE(load());
    EXPECT_EQ(stage(), Stage::askAssistantName);
    EXPECT_EQ(coordinator().userName(), QString());
    EXPECT_TRUE(text("assistantNameQuestion").contains(QLatin1String("Nice to meet you, !")));
    ASSERT_TRUE(click("assistantNameButton"));
    EXPECT_EQ(model->personality().systemPrompt, OnboardingCoordinator::firstSystemPrompt(QStringLiteral("Orvanta"), QString(), false));
}

// A card made again (a tab switched while the onboarding runs) past the name steps greets the
// names the user gave, as the sidebar and the personality file have them.
TEST_F(OnboardingViewTest, ACardMadeAgainPastTheNameStepsKeepsTheNames)
{
    storeStage("ask_user_name");
    const QByteArray host = R"(
import QtQuick
import Orvanta
Item {
    id: host
    required property AppModel model
    property bool chatTab: true
    Loader {
        anchors.fill: parent
        active: host.chatTab
        sourceComponent: OnboardingChatView {
            objectName: "onboardingView"
            model: host.model
        }
    }
}
)";
    QObject *hostRoot = loadHost(host);
    ASSERT_TRUE(hostRoot);
    ASSERT_TRUE(type("userNameField", QStringLiteral("Ana")));
    ASSERT_TRUE(click("userNameButton"));
    // The assistant's name typed over the one the field starts with.
    ASSERT_TRUE(click("assistantNameField"));
    view().keyClick(Qt::Key_A, Qt::ControlModifier);
    view().typeText(QStringLiteral("Nova"));
    ASSERT_TRUE(click("assistantNameButton"));
    ASSERT_EQ(model->personality().name, QStringLiteral("Nova"));
    ASSERT_TRUE(click("skipButton"));
    ASSERT_EQ(stage(), Stage::hardwareAudit);
    // The rest of the way without the card: the stage is the tour's when the user comes back.
    coordinator().saveStage(Stage::skillsTour);

    hostRoot->setProperty("chatTab", false);
    ASSERT_TRUE(cardIsGone());
    hostRoot->setProperty("chatTab", true);
    ASSERT_TRUE(test::waitUntil([&] { return view().exists(QStringLiteral("onboardingView")); }));
    root = view().find(QStringLiteral("onboardingView"));
    ASSERT_EQ(stage(), Stage::skillsTour);
    EXPECT_EQ(coordinator().userName(), QStringLiteral("Ana"));
    EXPECT_EQ(coordinator().assistantName(), QStringLiteral("Nova"));
    EXPECT_EQ(text("tourTitle"), QStringLiteral("All set, Ana! Your assistant Nova is ready. Here are the core skills:"));
    screenshot(QStringLiteral("skills-tour-card-again-en"));
    setLanguage("es");
    EXPECT_EQ(text("tourTitle"),
              QStringLiteral("¡Todo listo, Ana! Tu asistente Nova está activo. Conoce sus habilidades principales:"));
    screenshot(QStringLiteral("skills-tour-card-again-es"));
    setLanguage("en");

    // A name changed in the settings since then is the one the card uses.
    PersonalityProfile renamed = model->personality();
    renamed.name = QStringLiteral("Luna");
    model->setPersonality(renamed);
    hostRoot->setProperty("chatTab", false);
    ASSERT_TRUE(cardIsGone());
    hostRoot->setProperty("chatTab", true);
    ASSERT_TRUE(test::waitUntil([&] { return view().exists(QStringLiteral("onboardingView")); }));
    root = view().find(QStringLiteral("onboardingView"));
    EXPECT_EQ(coordinator().assistantName(), QStringLiteral("Luna"));
}

// The stage the card opens on is drawn in its first frame; a stage it moves to fades in.
TEST_F(OnboardingViewTest, TheCardOpensOnItsStageAtOnceAndANewStageFadesIn)
{
    struct Case
    {
        const char *stored;
        const char *button;
    };
    for (const Case &opening : {Case{"", "startButton"}, Case{"ask_assistant_name", "assistantNameButton"}}) {
        SCOPED_TRACE(opening.stored);
        if (*opening.stored)
            storeStage(opening.stored);
        ASSERT_TRUE(load());
        // The first frame, before any animation could run: the button is there, in its colour.
        const QImage first = view().grab();
        const QRectF button = view().sceneRect(QLatin1String(opening.button));
        const int area = int(button.width() * button.height());
        EXPECT_GT(ViewHarness::countPixels(first, button, OrvantaTheme::ice(), 24), area / 2);
    }

    storeStage("greeting");
    ASSERT_TRUE(load());
    ASSERT_TRUE(view().click(QStringLiteral("startButton")));
    auto *body = view().find(QStringLiteral("stageBody"))->property("item").value<QQuickItem *>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->objectName(), QStringLiteral("askUserNameView"));
    EXPECT_LT(body->opacity(), 1.0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(body->opacity(), 1.0);
}

TEST_F(OnboardingViewTest, AStoredCompletedStageWithoutTheFlagLeavesNoOneLockedOut)
{
    storeStage("completed");
    // What the chat screen does: the card while the onboarding is not over.
    const QByteArray host = R"(
import QtQuick
import Orvanta
Item {
    required property AppModel model
    property int completions: 0
    id: host
    Loader {
        anchors.fill: parent
        active: !OnboardingCompletion.completed
        sourceComponent: OnboardingChatView { objectName: "onboardingView"; model: host.model }
    }
}
)";
    ASSERT_FALSE(OnboardingCompletion::shared().completed());
    ASSERT_TRUE(loadHost(host));
    // The card restored "completed", wrote the flag, and the host let it go.
    EXPECT_TRUE(test::waitUntil([] { return OnboardingCompletion::shared().completed(); }));
    EXPECT_EQ(defaults().boolValue(completedKey), true);
    EXPECT_TRUE(cardIsGone());
}

TEST_F(OnboardingViewTest, TheHostTakesTheCardAwayTheMomentTheTourEnds)
{
    storeStage("skills_tour");
    const QByteArray host = R"(
import QtQuick
import Orvanta
Item {
    id: host
    required property AppModel model
    property int completions: 0
    Loader {
        anchors.fill: parent
        active: !OnboardingCompletion.completed
        sourceComponent: OnboardingChatView {
            objectName: "onboardingView"
            model: host.model
            onComplete: { host.completions += 1; host.model.clearChat() }
        }
    }
}
)";
    QObject *hostRoot = loadHost(host);
    ASSERT_TRUE(hostRoot);
    model->messages()->append(ChatMessage(ChatMessage::Role::system, QStringLiteral("hola")));
    ASSERT_TRUE(view().click(QStringLiteral("cameraRowButton")));
    EXPECT_EQ(hostRoot->property("completions").toInt(), 1);
    EXPECT_EQ(model->messages()->count(), 0);
    EXPECT_TRUE(cardIsGone());
    // The camera still comes on once the card is gone.
    EXPECT_TRUE(test::waitUntil([&] { return model->media()->cameraOn(); }));
}

// ---- Every stage, both languages -----------------------------------------------------------

TEST_F(OnboardingViewTest, EveryStageInBothLanguages)
{
    engineUp();
    // The engine test stays in flight while the picture is taken.
    test::ScriptedReply late = test::ScriptedReply::json(R"({"status":"ok","answer":"LISTO"})");
    late.headerDelay = 5s;
    engine().route("POST", QStringLiteral("/v1/voice/turn"), late);
    const char *stages[] = {"greeting",       "ask_user_name",   "ask_assistant_name", "user_discovery", "hardware_audit",
                            "download_models", "background_testing", "skills_tour",   "completed"};
    for (const char *language : {"en", "es"}) {
        for (const char *raw : stages) {
            SCOPED_TRACE(std::string(raw) + " " + language);
            setLanguage(language);
            defaults().remove(stageKey);
            defaults().remove(completedKey);
            storeStage(raw);
            ASSERT_TRUE(load(makeOnlineModel()));
            coordinator().setUserName(QStringLiteral("Ana"));
            if (QLatin1String(raw) == QLatin1String("user_discovery")) {
                ASSERT_TRUE(click("roleQuestionChip2"));
                ASSERT_TRUE(type("workflowQuestionField", QStringLiteral("Revisar informes")));
            }
            const bool spanish = QLatin1String(language) == QLatin1String("es");
            EXPECT_EQ(text("onboardingTitle"), spanish ? QStringLiteral("Bienvenida a Orvanta") : QStringLiteral("Welcome to Orvanta"));
            EXPECT_EQ(shown("stageBody"), QLatin1String(raw) != QLatin1String("completed"));
            if (QLatin1String(raw) == QLatin1String("greeting")) {
                EXPECT_EQ(text("greetingText"),
                          spanish ? QStringLiteral("¡Hola! Bienvenido a Orvanta. Configuremos tu espacio de trabajo inteligente en este equipo.")
                                  : QStringLiteral("Hello! Welcome to Orvanta. Let's configure your sovereign AI workspace on this computer."));
                EXPECT_EQ(view().read(QStringLiteral("startButton"), "text").toString(),
                          spanish ? QStringLiteral("Comenzar configuración") : QStringLiteral("Get Started"));
            } else if (QLatin1String(raw) == QLatin1String("ask_user_name")) {
                EXPECT_EQ(text("userNameQuestion"),
                          spanish ? QStringLiteral("¿Cómo te gustaría que te llame?") : QStringLiteral("What is your name?"));
                EXPECT_EQ(view().read(QStringLiteral("userNameField"), "placeholderText").toString(),
                          spanish ? QStringLiteral("Tu nombre (ej. Baltren)") : QStringLiteral("Your name"));
                EXPECT_EQ(text("userNameButton"), spanish ? QStringLiteral("Siguiente") : QStringLiteral("Next"));
            } else if (QLatin1String(raw) == QLatin1String("user_discovery")) {
                EXPECT_EQ(text("discoverySubtitle"),
                          spanish ? QStringLiteral("Preguntas rápidas para calibrar el tono y directivas exactas para tu flujo diario.")
                                  : QStringLiteral("Quick questions to calibrate exact directives for your daily workflow."));
                EXPECT_EQ(text("tailorButton"), spanish ? QStringLiteral("Adaptar Asistente") : QStringLiteral("Tailor Assistant"));
                EXPECT_EQ(text("skipButton"), spanish ? QStringLiteral("Omitir por ahora") : QStringLiteral("Skip for now"));
                EXPECT_EQ(view().read(QStringLiteral("workflowQuestionField"), "placeholderText").toString(),
                          spanish ? QStringLiteral("Ej: Debatir arquitectura técnica y estrategia sin conexión...")
                                  : QStringLiteral("E.g. Bounce ideas and debate offline strategy..."));
            } else if (QLatin1String(raw) == QLatin1String("download_models")) {
                EXPECT_EQ(text("downloadsTitle"), spanish ? QStringLiteral("Configurando el motor de inteligencia en tu equipo:")
                                                          : QStringLiteral("Setting up the local AI engine on your computer:"));
                // Reopened here with nothing on disk: a way to start again, and rows at rest
                // rather than spinners for a download that is not running.
                EXPECT_TRUE(shown("retryGroup"));
                EXPECT_FALSE(shown("downloadError"));
                EXPECT_FALSE(shown("chatRowSpinner"));
                EXPECT_TRUE(shown("chatRowIdle"));
                EXPECT_EQ(text("chatRowDetail"), spanish ? QStringLiteral("Sin descargar") : QStringLiteral("Not downloaded"));
            }
            screenshot(QStringLiteral("stage-%1-%2").arg(QLatin1String(raw), QLatin1String(language)));
            if (QLatin1String(raw) == QLatin1String("download_models")) {
                ModelRuntime &files = *model->models();
                files.setDownloading(true);
                files.setDownloadProgress(0.45);
                files.setDownloadLabel(QStringLiteral("Descargando 1.4 / 3.0 GB"));
                EXPECT_TRUE(shown("downloadProgress"));
                EXPECT_FALSE(shown("retryGroup"));
                EXPECT_TRUE(shown("chatRowSpinner"));
                EXPECT_DOUBLE_EQ(view().read(QStringLiteral("downloadProgressBar"), "value").toDouble(), 0.45);
                screenshot(QStringLiteral("stage-download_models-progress-%1").arg(QLatin1String(language)));
                files.setDownloading(false);
                files.setModelOnDisk(true);
                EXPECT_TRUE(shown("readyLine"));
                screenshot(QStringLiteral("stage-download_models-ready-%1").arg(QLatin1String(language)));
            }
        }
    }
}

// ---- Look ----------------------------------------------------------------------------------

TEST_F(OnboardingViewTest, TheCardIsAtMost580WideWithItsHeaderAndBodyInside)
{
    ASSERT_TRUE(load());
    ASSERT_TRUE(settled());
    const QRectF card = view().sceneRect(QStringLiteral("onboardingCard"));
    EXPECT_DOUBLE_EQ(card.width(), 580);
    EXPECT_DOUBLE_EQ(card.center().x(), 320);
    const QRectF header = view().sceneRect(QStringLiteral("onboardingHeader"));
    EXPECT_DOUBLE_EQ(header.left(), card.left() + 20);
    EXPECT_DOUBLE_EQ(header.top(), card.top() + 20);
    EXPECT_DOUBLE_EQ(header.width(), 540);
    EXPECT_DOUBLE_EQ(view().sceneRect(QStringLiteral("stageBody")).top(), header.bottom() + 16);
    EXPECT_DOUBLE_EQ(card.bottom(), view().sceneRect(QStringLiteral("stageBody")).bottom() + 20);
    EXPECT_EQ(view().sceneRect(QStringLiteral("onboardingOrb")).size(), QSizeF(18, 18));
    // The badge sits at the trailing edge on its ice capsule.
    const QRectF badge = view().sceneRect(QStringLiteral("localBadge"));
    EXPECT_DOUBLE_EQ(badge.right(), header.right());
    const QImage shot = view().grab();
    const QColor capsule = ViewHarness::pixel(shot, {badge.left() + 3, badge.center().y()});
    EXPECT_GT(capsule.blue(), OrvantaTheme::bg().blue());
    // The start button's capsule is ice.
    const QRectF start = view().sceneRect(QStringLiteral("startButton"));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {start.left() + start.height() / 2, start.top() + 2}),
                                       OrvantaTheme::ice(), 24));
    // The card's surface differs from the window behind it.
    EXPECT_FALSE(ViewHarness::sameColor(ViewHarness::pixel(shot, {card.left() + 10, card.center().y()}), OrvantaTheme::bg(), 2));

    // Narrower room: the card narrows with it.
    view().window()->resize(400, 760);
    ASSERT_TRUE(view().settle());
    EXPECT_DOUBLE_EQ(view().sceneRect(QStringLiteral("onboardingCard")).width(), 400);
}

} // namespace
