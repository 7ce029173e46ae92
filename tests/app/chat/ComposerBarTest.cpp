// The composer bar on a state object that talks to the test engine, driven with real keys and
// clicks: sending with Return and the send button, the counter and the limit warning, the
// engine hint and the read-only input, the voice button and Esc, the refused microphone, the
// attach button with its menu and importer, its texts in both languages and its picture.
#include "AppModel.h"
#include "ComposerContent.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"
#include "PortalFileChooser.h"

#include "ChatViewTesting.h"
#include "FileDialogTesting.h"
#include "QtPrinters.h"
#include "ViewHarness.h"
#include "VoiceTesting.h"

#include "platform/Graphemes.h"
#include "vault/LocalVaultWatcher.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <string>

#include <functional>

using namespace orvanta;
using namespace std::chrono_literals;
using test::ScriptedReply;
using test::TestEngine;
using test::ViewHarness;
using test::waitUntil;

namespace {

// A family written as several code points joined by zero-width joiners, which the composer counts
// as a single character; prefixing it to a run of plain letters makes the draft's character count
// differ from its UTF-16 length, so a counter that counted code units would show a larger number
// than the tests expect.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");

// The bar at the foot of a window, as the chat places it, with an importer that only counts
// how often it was opened.
const QByteArray scaffold = R"(
import QtQuick
import Orvanta

Rectangle {
    id: root
    required property AppModel model
    property bool testImporter: true
    property int limitWarning: 4000
    property int importerOpens: 0
    color: Theme.bg

    ComposerBar {
        objectName: "composer"
        model: root.model
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        limitWarningDuration: root.limitWarning
        importerComponent: root.testImporter ? countingImporter : null
    }

    Component {
        id: countingImporter
        // Stands in for the desktop's file dialog: opened, it reports back as the dialog does.
        QtObject {
            objectName: "testImporter"
            property var selectedFiles: []
            signal accepted()
            signal rejected()
            function open() { root.importerOpens++ }
        }
    }
}
)";

// Builds on VoiceTest, whose set-up runs first and whose tear-down runs last around this fixture's
// own steps; the engine, the voice model and the microphone used in the tests are reached through
// it.
class ComposerBarTest : public test::VoiceTest
{
protected:
    // Pins the interface to English, motion off and the en_US number format, so counters read
    // "12,000" and animations settle at once unless a test turns motion back on.
    void SetUp() override
    {
        VoiceTest::SetUp();
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
        OrvantaTheme::shared().setReduceMotion(true);
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        view.setBackground(OrvantaTheme::bg());
    }
    void TearDown() override
    {
        // Restores the process-wide default locale and clears any portal bus a test set, before
        // the base class tears its own state down, so later tests start from the system defaults.
        QLocale::setDefault(QLocale::system());
        PortalFileChooser::setBus(std::nullopt);
        VoiceTest::TearDown();
    }

    // Keeps the model in the fixture so it outlives the loaded scene that holds a pointer to it;
    // extra properties such as limitWarning or testImporter reach the scaffold's root. Returns
    // false when the scene fails to load, the composer or its input area is missing, or the view
    // does not settle.
    bool load(std::unique_ptr<AppModel> appModel, const QVariantMap &extra = {})
    {
        model = std::move(appModel);
        // The model entry is inserted last, so it overrides any "model" key a caller passed in
        // extra.
        QVariantMap properties = extra;
        properties.insert(QStringLiteral("model"), QVariant::fromValue(model.get()));
        root = view.loadSource(scaffold, properties);
        if (!root)
            return false;
        bar = view.find(QStringLiteral("composer"));
        area = view.item(QStringLiteral("chatInputArea"));
        return bar && area && view.settle();
    }

    // Thin readers over the harness by object name; they return whatever the harness reports when
    // the item is absent, so tests check existence first where that matters.
    QString text(const char *name) const { return view.read(QLatin1String(name), "text").toString(); }
    QVariant read(const char *name, const char *property) const { return view.read(QLatin1String(name), property); }
    bool shown(const char *name) const { return view.isShown(QLatin1String(name)); }
    QRectF rect(const char *name) const { return view.sceneRect(QLatin1String(name)); }
    QString actionSymbol() const { return read("composerActionSymbol", "symbol").toString(); }
    QColor actionCircle() const { return read("composerActionCircle", "color").value<QColor>(); }
    bool actionEnabled() const { return read("composerActionButton", "enabled").toBool(); }

    // Focuses the input with the caret at the end of its text.
    void focusInput()
    {
        ASSERT_TRUE(view.click(QStringLiteral("composerInput")));
        // Clicking may leave the caret anywhere in existing text; moving it to the text's length
        // makes later typed keys append.
        area->setProperty("cursorPosition", area->property("length").toInt());
    }
    static void setLanguage(const char *code) { OrvantaL10n::shared().setManual(QLatin1String(code)); }
    // Writes each named file under the home folder's Downloads, with its own name as its content,
    // and returns their file URLs in the order given, which is the order the importer hands them
    // over.
    QList<QUrl> urls(const QStringList &names) const
    {
        QList<QUrl> out;
        for (const QString &name : names) {
            const QString path = home() + QStringLiteral("/Downloads/") + name;
            writeFile(path, name.toUtf8());
            out.append(QUrl::fromLocalFile(path));
        }
        return out;
    }
    QString vault() const { return home() + QStringLiteral("/Documents/Orvanta Vault"); }
    // Collects the text of every message with the system role, in history order, which is where
    // refusals such as an unsupported format appear.
    QStringList systemNotices() const
    {
        QStringList out;
        for (const ChatMessage &message : model->messages()->messages()) {
            if (message.role == ChatMessage::Role::system)
                out.append(message.text);
        }
        return out;
    }

    std::unique_ptr<AppModel> model;
    // The window is 720 by 300; the bar is anchored to its foot with 16 of margin, so growth in
    // height shows as its top moving up.
    ViewHarness view{{720, 300}};
    QObject *root = nullptr;
    QObject *bar = nullptr;
    QQuickItem *area = nullptr;
};

// ---- Sending ----------------------------------------------------------------------------------

TEST_F(ComposerBarTest, ReturnSendsTheTypedDraftToTheEngineAndDoesNothingOnAnEmptyOne)
{
    ASSERT_TRUE(load(voiceModel()));
    // Routed before any key is pressed, so a send that did happen would be answered; the empty
    // Return below then proves nothing was requested at all.
    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Hola, "), QStringLiteral("¿qué tal?")}));
    focusInput();
    view.keyClick(Qt::Key_Return);
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(engine().requests(QStringLiteral("/api/stream")).isEmpty());
    EXPECT_TRUE(lines(*model).isEmpty());
    EXPECT_FALSE(shown("composerCounterRow"));

    view.typeText(QStringLiteral("Hola"));
    EXPECT_EQ(model->draft(), QStringLiteral("Hola"));
    EXPECT_EQ(actionSymbol(), QStringLiteral("arrow.up"));
    EXPECT_TRUE(shown("composerCounterRow"));
    // "Hola" is four characters, formatted with the en_US group separator set in SetUp.
    EXPECT_EQ(text("composerCounter"), QStringLiteral("4 / 12,000"));
    view.saveScreenshot(QStringLiteral("composer-typed-en.png"));
    // The body sent to the engine is the wrapped prompt, not the raw draft, so the expected value
    // is built through the model's own wrapper.
    const QString prompt = model->wrapForKavrin(QStringLiteral("Hola"));

    view.keyClick(Qt::Key_Return);
    // The state is idle from the first token on: the whole reply is what is waited for.
    const QStringList conversation{QStringLiteral("user: Hola"), QStringLiteral("robot: Hola, ¿qué tal?")};
    ASSERT_TRUE(waitUntil([&] { return lines(*model) == conversation && model->state() == KavrinState::idle; }))
        << lines(*model).join(QLatin1Char('|')).toStdString();
    // Exactly one request was made, carrying only the prompt key.
    EXPECT_EQ(bodies(QStringLiteral("/api/stream")), (QList<QJsonObject>{{{QStringLiteral("prompt"), prompt}}}));
    // Emptied after the send: placeholder, least height, no counter, the voice button back.
    EXPECT_EQ(model->draft(), QString());
    EXPECT_EQ(area->property("text").toString(), QString());
    EXPECT_EQ(area->property("placeholderText").toString(), QStringLiteral("Message Orvanta…"));
    // 34 is the input's least height, the same height the layout test measures for an empty input.
    EXPECT_DOUBLE_EQ(read("composer", "inputHeight").toDouble(), 34);
    EXPECT_TRUE(waitUntil([&] { return !shown("composerCounterRow"); }));
    EXPECT_EQ(actionSymbol(), QStringLiteral("waveform"));
}

TEST_F(ComposerBarTest, TheSendButtonSendsTheDraft)
{
    ASSERT_TRUE(load(voiceModel()));
    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Listo")}));
    focusInput();
    view.typeText(QStringLiteral("¿Estás?"));
    ASSERT_TRUE(actionEnabled());
    ASSERT_TRUE(view.click(QStringLiteral("composerActionButton")));
    // Two lines means the user turn and the one-token reply.
    ASSERT_TRUE(waitUntil([&] { return lines(*model).size() == 2; }));
    EXPECT_EQ(lines(*model).first(), QStringLiteral("user: ¿Estás?"));
    EXPECT_EQ(bodies(QStringLiteral("/api/stream")).size(), 1);
    EXPECT_FALSE(model->voiceMode()) << "the send button does not listen";
}

TEST_F(ComposerBarTest, ABlankDraftShowsTheCounterButKeepsTheVoiceButtonAndReturnSendsNothing)
{
    ASSERT_TRUE(load(voiceModel()));
    focusInput();
    view.typeText(QStringLiteral("  "));
    // Shift+Return inserts a line feed instead of sending, giving a draft of two spaces, a line
    // feed and a space: four characters, so the counter shows although the draft is blank.
    view.keyClick(Qt::Key_Return, Qt::ShiftModifier);
    view.typeText(QStringLiteral(" "));
    EXPECT_EQ(model->draft(), QStringLiteral("  \n "));
    EXPECT_TRUE(shown("composerCounterRow"));
    EXPECT_EQ(text("composerCounter"), QStringLiteral("4 / 12,000"));
    // Whitespace alone does not count as something to send, so the button keeps the voice symbol.
    EXPECT_EQ(actionSymbol(), QStringLiteral("waveform"));

    view.keyClick(Qt::Key_Return);
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(engine().requests(QStringLiteral("/api/stream")).isEmpty());
    EXPECT_TRUE(lines(*model).isEmpty());
    // The blank draft is left as it was rather than cleared.
    EXPECT_EQ(model->draft(), QStringLiteral("  \n "));
}

// ---- Counter and limit -------------------------------------------------------------------------

TEST_F(ComposerBarTest, TheCounterTurnsOrangeAt9000AndEmberWithTheWarningAt12000)
{
    const struct
    {
        int count;
        const char *english;
        const char *spanish;
        QColor color;
        bool warning;
    } cases[] = {
        {8999, "8,999 / 12,000", "8999 / 12.000", OrvantaTheme::textDim(), false},
        {9000, "9,000 / 12,000", "9000 / 12.000", OrvantaTheme::systemOrange(), false},
        {11999, "11,999 / 12,000", "11.999 / 12.000", OrvantaTheme::systemOrange(), false},
        {12000, "12,000 / 12,000", "12.000 / 12.000", OrvantaTheme::ember(), true},
    };
    ASSERT_TRUE(load(voiceModel()));
    // 4000 is the scaffold's default, passed on to the bar's limitWarningDuration.
    EXPECT_EQ(read("composer", "limitWarningDuration").toInt(), 4000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        // Counted in characters: a family emoji is one.
        model->setDraft(family + QStringLiteral("a").repeated(c.count - 1));
        for (const char *language : {"en", "es"}) {
            setLanguage(language);
            const bool spanish = QLatin1String(language) == QLatin1String("es");
            QLocale::setDefault(QLocale(spanish ? QStringLiteral("es_ES") : QStringLiteral("en_US")));
            // The counter is written anew in the new locale when the draft next changes.
            const QString draft = model->draft();
            model->setDraft(QString());
            model->setDraft(draft);
            ASSERT_TRUE(view.settle());
            EXPECT_EQ(text("composerCounter"), QLatin1String(spanish ? c.spanish : c.english));
            // Compared as RGBA values so colour specification differences between QColor objects
            // do not matter.
            EXPECT_EQ(read("composerCounter", "color").value<QColor>().rgba(), c.color.rgba());
            EXPECT_EQ(shown("composerLimitWarning"), c.warning);
            EXPECT_EQ(shown("composerLimitSymbol"), c.warning);
            if (c.warning) {
                EXPECT_EQ(text("composerLimitWarning"),
                          spanish ? QStringLiteral("Límite de 12k car. alcanzado (usa 📎 para archivos grandes)")
                                  : QStringLiteral("12k char limit reached (use 📎 for larger files)"));
                EXPECT_EQ(read("composerLimitSymbol", "symbol").toString(), QStringLiteral("exclamationmark.triangle.fill"));
                EXPECT_EQ(read("composerLimitWarning", "color").value<QColor>(), OrvantaTheme::ember());
                EXPECT_FALSE(read("composerLimitWarning", "truncated").toBool()) << "there is room for all of it";
                view.saveScreenshot(QStringLiteral("composer-limit-%1.png").arg(QLatin1String(language)));
            }
        }
    }
}

TEST_F(ComposerBarTest, APasteOverTheLimitShowsTheWarningWhileFullAndForItsTimeAfter)
{
    // A 1.5 second warning time keeps the wait below well inside its five-second bound.
    ASSERT_TRUE(load(voiceModel(), {{QStringLiteral("limitWarning"), 1500}}));
    model->setDraft(QStringLiteral("a").repeated(10000));
    focusInput();
    // The paste would bring the draft to 15,000 characters; only the 2,000 that reach 12,000 are
    // kept.
    QGuiApplication::clipboard()->setText(QStringLiteral("b").repeated(5000));
    view.keySequence(QKeySequence::Paste);
    EXPECT_EQ(model->draft(), QStringLiteral("a").repeated(10000) + QStringLiteral("b").repeated(2000));
    EXPECT_TRUE(shown("composerLimitWarning"));
    // The toast is the timed part of the warning; it starts when the limit is hit.
    EXPECT_TRUE(read("composerLimitToast", "active").toBool());

    // One character less: the warning stays for the rest of its time, then goes.
    view.keyClick(Qt::Key_Backspace);
    // Counted as graphemes, matching the composer's own count: 12,000 minus one.
    EXPECT_EQ(Graphemes::count(model->draft()), 11999);
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(shown("composerLimitWarning"));
    ASSERT_TRUE(waitUntil([&] { return !shown("composerLimitWarning"); }, 5s));
    EXPECT_FALSE(read("composerLimitToast", "active").toBool());
    // Below the limit but above 9,000, the counter falls back to orange once the warning has gone.
    EXPECT_EQ(read("composerCounter", "color").value<QColor>().rgba(), OrvantaTheme::systemOrange().rgba());

    // Full, it stays after its time.
    view.typeText(QStringLiteral("c"));
    EXPECT_EQ(Graphemes::count(model->draft()), 12000);
    EXPECT_TRUE(shown("composerLimitWarning"));
    // At 12,000 a further key is refused, so the draft still ends with the "c" typed before.
    view.typeText(QStringLiteral("d"));
    EXPECT_TRUE(model->draft().endsWith(QStringLiteral("c")));
    ASSERT_TRUE(waitUntil([&] { return !read("composerLimitToast", "active").toBool(); }, 5s));
    // With the toast's time over, the warning is still shown because the draft is full.
    EXPECT_TRUE(shown("composerLimitWarning"));
}

// Pasted text of mixed scripts and emoji is kept to whole characters, as a reader counts them:
// 12,000 of them, none cut in half, and what is sent and stored is exactly what the composer
// kept (a family is never split from its members, no lone surrogate reaches the history).
TEST_F(ComposerBarTest, APasteOfMixedScriptsAndEmojiKeepsTwelveThousandWholeCharacters)
{
    ASSERT_TRUE(load(voiceModel()));
    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Vale.")}));
    // Built of clusters that each span several code points, so any cut between code points would
    // split a character.
    const QString unit = QStringLiteral("👨‍👩‍👧‍👦e\u0301\u0300🇲🇽\r\nक्षि👍🏽");
    // The number of whole characters in one unit: 2,600 units are 15,600 characters, and 12,000 of
    // them are exactly 2,000 units.
    constexpr int perUnit = 6;
    const struct
    {
        QString pasted;
        QString kept;
    } cases[] = {
        // The text field takes a pasted CR LF as one line feed.
        {unit.repeated(2600), QString(unit).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).repeated(12000 / perUnit)},
        {QStringLiteral("x").repeated(11998) + QStringLiteral("क्षि👨‍👩‍👧‍👦…"),
         QStringLiteral("x").repeated(11998) + QStringLiteral("क्षि👨‍👩‍👧‍👦")},
    };
    for (const auto &c : cases) {
        focusInput();
        QGuiApplication::clipboard()->setText(c.pasted);
        view.keySequence(QKeySequence::Paste);
        // The lengths are compared first, so a mismatch stops this case before the full strings
        // are compared.
        ASSERT_EQ(model->draft().size(), c.kept.size());
        EXPECT_EQ(model->draft(), c.kept);
        EXPECT_EQ(text("composerCounter"), QStringLiteral("12,000 / 12,000"));

        // Taken before sending so the saved history can be checked for exactly two new entries:
        // the user turn and the reply.
        const qsizetype before = lines(*model).size();
        view.keyClick(Qt::Key_Return);
        // The turn is saved at its end, after the reply is shown.
        QByteArray bytes;
        // Re-reads the history file on each poll and keeps the last bytes read for the checks
        // below; a missing or unreadable file counts as empty.
        const auto saved = [&] {
            QFile stored(historyPath());
            bytes = stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
            return QJsonDocument::fromJson(bytes).array().size() == before + 2;
        };
        ASSERT_TRUE(waitUntil(saved));
        // Valid UTF-8 both ways: a lone surrogate would be written as an escape or a replacement.
        EXPECT_FALSE(bytes.contains("\\ud") || bytes.contains("\\uD"));
        EXPECT_FALSE(QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter));
        const QJsonArray messages = QJsonDocument::fromJson(bytes).array();
        ASSERT_FALSE(messages.isEmpty());
        // The second-to-last stored entry is the user turn, the reply being last; its text must
        // equal what the composer kept, character for character.
        EXPECT_EQ(messages.at(messages.size() - 2).toObject().value(QStringLiteral("text")).toString(), c.kept);
    }
}

// ---- The engine not ready ----------------------------------------------------------------------

TEST_F(ComposerBarTest, WhileTheEngineIsNotReadyTheHintShowsTypingIsBlockedAndOnlySendingWaits)
{
    // The engine answers, but no chat model is on disk.
    engineUp();
    // The engine answers but no chat model file is there, so the model is not ready.
    ASSERT_TRUE(load(makeReadyModel()));
    ASSERT_FALSE(model->engineReady());
    EXPECT_TRUE(shown("composerEngineHint"));
    EXPECT_EQ(text("composerEngineHint"), QStringLiteral("Waiting for the local engine…"));
    view.saveScreenshot(QStringLiteral("composer-waiting-en.png"));
    setLanguage("es");
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("composerEngineHint"), QStringLiteral("Esperando el motor local…"));
    view.saveScreenshot(QStringLiteral("composer-waiting-es.png"));
    setLanguage("en");
    // A download, and then the model loading into memory: still the same wait.
    model->models()->setDownloading(true);
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("composerEngineHint"), QStringLiteral("Waiting for the local engine…"));
    model->models()->setDownloading(false);
    model->models()->setModelOnDisk(true);
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(shown("composerEngineHint"));
    EXPECT_EQ(text("composerEngineHint"), QStringLiteral("Waiting for the local engine…"));
    // Put back so the rest of the test runs with the engine still not ready.
    model->models()->setModelOnDisk(false);

    focusInput();
    view.typeText(QStringLiteral("hola"));
    QGuiApplication::clipboard()->setText(QStringLiteral("pegado"));
    view.keySequence(QKeySequence::Paste);
    // Both the typed text and the paste are refused, because the input is read-only.
    EXPECT_EQ(model->draft(), QString());
    EXPECT_TRUE(read("chatInputArea", "readOnly").toBool());

    // The voice button still works.
    EXPECT_EQ(actionSymbol(), QStringLiteral("waveform"));
    EXPECT_TRUE(actionEnabled());

    // A draft from before: shown, selectable, but the send button and Return wait.
    model->setDraft(QStringLiteral("hola"));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(area->property("text").toString(), QStringLiteral("hola"));
    EXPECT_EQ(actionSymbol(), QStringLiteral("arrow.up"));
    // The send symbol shows for the non-blank draft, yet the button is disabled until the engine
    // is ready.
    EXPECT_FALSE(actionEnabled());
    view.click(QStringLiteral("composerActionButton"));
    focusInput();
    view.keyClick(Qt::Key_Return);
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(lines(*model).isEmpty());
    // Neither the click nor Return moved the draft into the chat.
    EXPECT_EQ(model->draft(), QStringLiteral("hola"));
    EXPECT_TRUE(engine().requests(QStringLiteral("/api/stream")).isEmpty());

    // The attach button too.
    ASSERT_TRUE(view.click(QStringLiteral("composerAttachButton")));
    // Attaching does not wait for the engine: the importer opens anyway.
    EXPECT_TRUE(read("composer", "showImporter").toBool());
}

// Without the engine program the line says so, rather than waiting for an engine that will
// never come.
TEST_F(ComposerBarTest, WithoutTheEngineTheHintSaysItIsNotInstalled)
{
    // A chat model is present, so only the missing engine program can account for the hint below.
    putModelFile(QStringLiteral("chat-a.gguf"));
    ASSERT_TRUE(load(makeReadyModel()));
    // Runs the boot to its end, which is where the missing install is detected.
    test::runTask(model->bootstrapEngine());
    ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("composerEngineHint"), QStringLiteral("Chat is unavailable: the AI engine is not installed."));
    view.saveScreenshot(QStringLiteral("composer-no-engine-en.png"));
    setLanguage("es");
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("composerEngineHint"), QStringLiteral("No se puede conversar: el motor de IA no está instalado."));
    view.saveScreenshot(QStringLiteral("composer-no-engine-es.png"));
    setLanguage("en");
}

// An engine that answers everything with bytes that are no engine record: the line says its
// answers could not be read, not that the model is loading.
TEST_F(ComposerBarTest, AnEngineWhoseAnswersCannotBeReadIsSaidSo)
{
    installTestEngine();
    // Makes the test engine answer with bytes that are not a valid record, so the boot ends with
    // the answers marked unreadable rather than the engine still loading.
    qputenv("KAVRIN_TEST_ENGINE_GARBAGE", "1");
    putModelFile(QStringLiteral("chat-a.gguf"));
    ASSERT_TRUE(load(makeReadyModel()));
    test::runTask(model->bootstrapEngine());
    ASSERT_TRUE(model->answersUnreadable());
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(shown("composerEngineHint"));
    EXPECT_EQ(text("composerEngineHint"), QStringLiteral("The engine answers, but its answers could not be read."));
    view.saveScreenshot(QStringLiteral("composer-unreadable-en.png"));
    setLanguage("es");
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("composerEngineHint"), QStringLiteral("El motor responde, pero no se pudieron leer sus respuestas."));
    view.saveScreenshot(QStringLiteral("composer-unreadable-es.png"));
    setLanguage("en");
    focusInput();
    view.typeText(QStringLiteral("hola"));
    // Typing stays blocked here as while waiting for the engine.
    EXPECT_EQ(model->draft(), QString()) << "typing waits";
}

TEST_F(ComposerBarTest, ABootKeepsTheInputReadOnlyUntilItEnds)
{
    ASSERT_TRUE(load(voiceModel()));
    EXPECT_FALSE(shown("composerEngineHint"));
    // Every health reply comes late, so the boot lasts long enough to be seen.
    ScriptedReply slow = ScriptedReply::json(TestEngine::healthJson());
    // Each health reply waits 400 ms before its headers, so the boot is still in progress while
    // the checks below run.
    slow.headerDelay = 400ms;
    engine().route("GET", QStringLiteral("/health"), slow);
    // The boot task is held, not awaited, so the test can look at the bar mid-boot.
    auto boot = model->bootstrapEngine();
    ASSERT_TRUE(waitUntil([&] { return model->booting(); }));
    // The engine already counts as ready, yet the boot alone keeps the hint up and the input
    // read-only.
    ASSERT_TRUE(model->engineReady());
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(shown("composerEngineHint"));
    EXPECT_EQ(text("composerEngineHint"), QStringLiteral("Waiting for the local engine…"));
    focusInput();
    view.typeText(QStringLiteral("x"));
    EXPECT_EQ(model->draft(), QString());

    // Running the held task to completion ends the boot; typing then reaches the draft and the
    // button is enabled.
    test::runTask(std::move(boot));
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(shown("composerEngineHint"));
    focusInput();
    view.typeText(QStringLiteral("x"));
    EXPECT_EQ(model->draft(), QStringLiteral("x"));
    EXPECT_TRUE(actionEnabled());
}

// ---- Voice ------------------------------------------------------------------------------------

TEST_F(ComposerBarTest, TheVoiceButtonEntersVoiceModeAndEscLeavesIt)
{
    // Motion is turned back on here so the symbol's bounce animation runs and emits scale changes.
    OrvantaTheme::shared().setReduceMotion(false);
    ASSERT_TRUE(load(voiceModel()));
    EXPECT_EQ(actionSymbol(), QStringLiteral("waveform"));
    EXPECT_EQ(actionCircle(), OrvantaTheme::primary());
    EXPECT_EQ(read("composerActionSymbol", "color").value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(read("composerActionButton", "tip").toString(), QStringLiteral("Speak — switches to voice-only mode"));

    // Esc outside voice mode does nothing.
    focusInput();
    view.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(model->voiceMode());
    EXPECT_FALSE(model->media()->micOn());

    // Watches the symbol's scale; any change after the click is the bounce.
    QSignalSpy bounced(view.item(QStringLiteral("composerActionSymbol")), &QQuickItem::scaleChanged);
    ASSERT_TRUE(view.click(QStringLiteral("composerActionButton")));
    ASSERT_TRUE(waitUntil([&] { return model->voiceMode() && model->state() == KavrinState::listening; }));
    EXPECT_TRUE(waitUntil([&] { return bounced.size() > 0; })) << "the symbol bounces as voice mode comes";
    EXPECT_EQ(actionSymbol(), QStringLiteral("stop.fill"));
    EXPECT_EQ(actionCircle(), OrvantaTheme::ember());
    // Esc below reaches the input's key handling only because the click left focus there.
    EXPECT_TRUE(area->property("activeFocus").toBool()) << "the button does not take the focus";
    // Waits for the bounce to finish so the screenshot shows the symbol at rest.
    ASSERT_TRUE(waitUntil([&] { return !read("composerActionBounce", "running").toBool(); }));
    view.saveScreenshot(QStringLiteral("composer-voice-mode.png"));

    view.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !model->voiceMode(); }));
    EXPECT_FALSE(model->media()->micOn());
    // Leaving voice mode turns off both the microphone and speaking.
    EXPECT_FALSE(model->speakEnabled());
    EXPECT_EQ(actionSymbol(), QStringLiteral("waveform"));
    EXPECT_EQ(actionCircle(), OrvantaTheme::primary());
}

TEST_F(ComposerBarTest, ARefusedMicrophoneShowsTheWarningWithItsSettingsLink)
{
    // The fake microphone refuses, so asking for it in voice mode sets the denied flag.
    microphone->grantAccess = false;
    ASSERT_TRUE(load(voiceModel()));
    EXPECT_FALSE(shown("composerMicWarning"));
    ASSERT_TRUE(view.click(QStringLiteral("composerActionButton")));
    ASSERT_TRUE(waitUntil([&] { return model->media()->micPermissionDenied(); }));
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(shown("composerMicWarning"));
    EXPECT_EQ(text("composerMicText"), QStringLiteral("Microphone permission denied."));
    EXPECT_EQ(text("composerMicSettings"), QStringLiteral("Open Settings"));
    EXPECT_EQ(read("composerMicSymbol", "symbol").toString(), QStringLiteral("mic.slash.fill"));
    view.saveScreenshot(QStringLiteral("composer-mic-denied-en.png"));
    setLanguage("es");
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("composerMicText"), QStringLiteral("Permiso de micrófono denegado."));
    EXPECT_EQ(text("composerMicSettings"), QStringLiteral("Abrir Ajustes"));
    view.saveScreenshot(QStringLiteral("composer-mic-denied-es.png"));

    // The warning sits above the input row, 8 apart.
    EXPECT_NEAR(rect("composerInputRow").top() - rect("composerMicWarning").bottom(), 8, 0.5);
    ASSERT_TRUE(view.click(QStringLiteral("composerMicSettings")));
    // Opening settings requests exactly one pane, the microphone one, recorded by the base
    // fixture.
    EXPECT_EQ(*openedPanes, QList<SystemSettingsOpener::Pane>{SystemSettingsOpener::Pane::Microphone});
}

// ---- Attaching --------------------------------------------------------------------------------

TEST_F(ComposerBarTest, PickedFilesReachTheVaultAndTheChatAndCancellingAttachesNothing)
{
    putModelFile(QStringLiteral("embed.gguf"));
    ASSERT_TRUE(load(voiceModel()));
    EXPECT_EQ(read("composerAttachButton", "tip").toString(), QStringLiteral("Attach file or document"));
    EXPECT_EQ(read("composerAttachSymbol", "symbol").toString(), QStringLiteral("paperclip"));
    // The importer object exists only once the bar asks for it; before the first click none has
    // been created.
    EXPECT_FALSE(view.exists(QStringLiteral("testImporter")));

    ASSERT_TRUE(view.click(QStringLiteral("composerAttachButton")));
    EXPECT_TRUE(read("composer", "showImporter").toBool());
    EXPECT_EQ(root->property("importerOpens").toInt(), 1);
    EXPECT_TRUE(view.exists(QStringLiteral("testImporter")));

    // The importer hands over its files in its own order.
    const QList<QUrl> picked = urls({QStringLiteral("notes.txt"), QStringLiteral("song.mp3"), QStringLiteral("data.csv")});
    QObject *importer = view.find(QStringLiteral("testImporter"));
    ASSERT_TRUE(importer);
    importer->setProperty("selectedFiles", QVariant::fromValue(picked));
    // Emitting the importer's own accepted signal, with selectedFiles set, is how a real dialog
    // would report the choice.
    ASSERT_TRUE(QMetaObject::invokeMethod(importer, "accepted"));
    EXPECT_FALSE(read("composer", "showImporter").toBool());
    // The unsupported mp3 is refused with the first system notice, while the other two are still
    // taken.
    EXPECT_EQ(systemNotices().value(0), QStringLiteral("Unsupported format. Use: pdf, docx, xlsx, csv, txt, md (.mp3)"));
    ASSERT_TRUE(waitUntil([&] {
        return QFile::exists(vault() + QStringLiteral("/notes.txt")) && QFile::exists(vault() + QStringLiteral("/data.csv"));
    }));
    EXPECT_FALSE(QFile::exists(vault() + QStringLiteral("/song.mp3")));
    // The two accepted files may go to either ingest endpoint; together the calls must number two.
    ASSERT_TRUE(waitUntil([&] { return engine().requests(QStringLiteral("/api/ingest/file")).size()
                                         + engine().requests(QStringLiteral("/api/ingest/text")).size() == 2; }));
    // After the import the importer object is destroyed again, so the next click makes a new one.
    ASSERT_TRUE(waitUntil([&] { return !view.exists(QStringLiteral("testImporter")); }));

    // Opened again and given up: nothing more.
    const int notices = systemNotices().size();
    ASSERT_TRUE(view.click(QStringLiteral("composerAttachButton")));
    EXPECT_EQ(root->property("importerOpens").toInt(), 2);
    ASSERT_TRUE(QMetaObject::invokeMethod(view.find(QStringLiteral("testImporter")), "rejected"));
    EXPECT_FALSE(read("composer", "showImporter").toBool());
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(systemNotices().size(), notices);
}

TEST_F(ComposerBarTest, TheAttachMenuOpensTheImporterOrTheVaultFolder)
{
    // Records URLs the app asks to open, instead of opening them on the desktop.
    test::RecordingOpener opener;
    ASSERT_TRUE(load(voiceModel()));
    for (const char *language : {"en", "es"}) {
        setLanguage(language);
        const bool spanish = QLatin1String(language) == QLatin1String("es");
        // A right click opens the menu rather than the importer.
        ASSERT_TRUE(view.click(QStringLiteral("composerAttachButton"), Qt::RightButton));
        ASSERT_TRUE(waitUntil([&] { return shown("composerVaultItem"); }));
        EXPECT_EQ(text("composerAttachItem"), spanish ? QStringLiteral("Adjuntar archivo o documento…")
                                                      : QStringLiteral("Attach File or Document…"));
        EXPECT_EQ(read("composerAttachItem", "symbol").toString(), QStringLiteral("paperclip"));
        EXPECT_EQ(text("composerVaultItem"), spanish ? QStringLiteral("Abrir carpeta de Bóveda en el gestor de archivos")
                                                     : QStringLiteral("Open Vault Folder in the file manager"));
        EXPECT_EQ(read("composerVaultItem", "symbol").toString(), QStringLiteral("folder.badge.gearshape"));
        EXPECT_EQ(read("composerAttachButton", "tip").toString(), spanish ? QStringLiteral("Adjuntar archivo o documento")
                                                                          : QStringLiteral("Attach file or document"));
        view.saveScreenshot(QStringLiteral("composer-attach-menu-%1.png").arg(QLatin1String(language)));
        view.keyClick(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !shown("composerAttachMenu"); }));
    }

    ASSERT_TRUE(view.click(QStringLiteral("composerAttachButton"), Qt::RightButton));
    ASSERT_TRUE(waitUntil([&] { return shown("composerAttachItem"); }));
    ASSERT_TRUE(view.click(QStringLiteral("composerAttachItem")));
    EXPECT_TRUE(read("composer", "showImporter").toBool());
    EXPECT_EQ(root->property("importerOpens").toInt(), 1);
    // The counting importer never emits on its own, so the bar's close handler is called directly
    // to end the import.
    ASSERT_TRUE(QMetaObject::invokeMethod(bar, "importerClosed"));

    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_FALSE(read("composer", "showImporter").toBool());
    // A right click, and the menu that follows, never open the importer by themselves.
    ASSERT_TRUE(view.click(QStringLiteral("composerAttachButton"), Qt::RightButton));
    EXPECT_FALSE(read("composer", "showImporter").toBool());
    ASSERT_TRUE(waitUntil([&] { return shown("composerVaultItem"); }));
    EXPECT_FALSE(read("composer", "showImporter").toBool());
    ASSERT_TRUE(view.click(QStringLiteral("composerVaultItem")));
    // The vault item opens the default vault folder as a file URL, and nothing else.
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(LocalVaultWatcher::defaultVaultURL())});
    EXPECT_FALSE(read("composer", "showImporter").toBool());
}

// A button's tip shows over it once the pointer rests there, inside the window, and goes as
// soon as the pointer leaves.
TEST_F(ComposerBarTest, TheButtonsExplainThemselvesWhenThePointerRestsOnThem)
{
    ASSERT_TRUE(load(voiceModel()));
    const struct
    {
        const char *language, *button;
        QString tip;
    } cases[] = {
        {"en", "composerAttachButton", QStringLiteral("Attach file or document")},
        {"es", "composerAttachButton", QStringLiteral("Adjuntar archivo o documento")},
        {"en", "composerActionButton", QStringLiteral("Speak — switches to voice-only mode")},
        {"es", "composerActionButton", QStringLiteral("Hablar — modo solo voz")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.button);
        setLanguage(c.language);
        // Moving the pointer onto the button and waiting for the tip to exist and show is what the
        // delay requires.
        ASSERT_TRUE(view.hover(QLatin1String(c.button)));
        ASSERT_TRUE(waitUntil([&] { return view.exists(QStringLiteral("hoverTipText")) && shown("hoverTipText"); }));
        EXPECT_EQ(text("hoverTipText"), c.tip);
        const QRectF tip = rect("hoverTipText");
        const QRectF button = rect(c.button);
        // The tip sits fully above the button and stays inside the window horizontally.
        EXPECT_LT(tip.bottom(), button.top()) << "over the button";
        EXPECT_GE(tip.left(), 0);
        EXPECT_LE(tip.right(), view.window()->width());
        view.saveScreenshot(QStringLiteral("composer-tip-%1-%2.png").arg(QLatin1String(c.button), QLatin1String(c.language)));
        ASSERT_TRUE(view.hover(QStringLiteral("composerInput")));
        // Moving onto the input removes the tip before the next case, so each case starts with
        // none.
        ASSERT_TRUE(waitUntil([&] { return !view.exists(QStringLiteral("hoverTipText")); }));
    }
}

TEST_F(ComposerBarTest, TheDesktopsImporterTakesSeveralFilesOfTheThirteenTypes)
{
    // With testImporter false the scaffold passes null, and the bar falls back to the desktop's
    // importer file.
    ASSERT_TRUE(load(voiceModel(), {{QStringLiteral("testImporter"), false}}));
    EXPECT_EQ(qvariant_cast<QQmlComponent *>(bar->property("importerComponent")), nullptr) << "the desktop's";
    // Read from its file when first needed, as the composer does: the portal's chooser first.
    QQmlComponent component(qmlEngine(bar), bar->property("systemImporterFile").toUrl());
    std::unique_ptr<QObject> importer(component.create());
    ASSERT_TRUE(importer) << component.errorString().toStdString();
    QObject *portal = importer->findChild<QObject *>(QStringLiteral("portalFileChooser"));
    ASSERT_TRUE(portal);
    EXPECT_TRUE(portal->property("multiple").toBool()) << "several files";
    // The argument selects the language of the filter labels; false gives the English ones.
    EXPECT_EQ(portal->property("nameFilters").toStringList(), ComposerContent().importerNameFilters(false));
    EXPECT_EQ(portal->property("currentFolder").toUrl(), ComposerContent().importerFolder());

    // The dialog it falls back on, asked for the same.
    QObject *dialog = importer->findChild<QObject *>(QStringLiteral("fileDialogFallback"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->property("multiple").toBool()) << "several files";
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), ComposerContent().importerNameFilters(false));
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), ComposerContent().importerFolder());
    EXPECT_EQ(dialog->property("title").toString(), portal->property("title").toString());
    // The fallback stays hidden while the portal chooser is in use.
    EXPECT_FALSE(dialog->property("visible").toBool()) << "not shown while the portal may answer";
}

// The paperclip of the real composer opens the desktop's own file dialog (here, as on a desktop
// with neither a portal nor a platform theme of its own, Qt's file dialog): in both languages it
// opens in the documents folder with its first filter in force (only the PDFs are listed),
// drawn dark with light text where the folder and the file names show, its labels in the
// interface language; its last filter lists every file; two files chosen with the mouse reach
// the model, which files both into the vault and sends both to the engine. Escape closes it
// with nothing attached.
TEST_F(ComposerBarTest, ThePaperclipOpensTheRealFileDialogWhichHandsOverTheChosenFiles)
{
    // No portal answers on a bus that is not there.
    PortalFileChooser::setBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=") + home()
                                                                + QStringLiteral("/no-bus"),
                                                            QStringLiteral("orvanta-no-bus")));
    // Three files in the documents folder: two PDFs the first filter lists and a PNG only the last
    // one lets through.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    writeFile(documents + QStringLiteral("/contract.pdf"), "%PDF-1.4 contract");
    writeFile(documents + QStringLiteral("/report.pdf"), "%PDF-1.4 report");
    writeFile(documents + QStringLiteral("/photo.png"), "not really a picture");
    // The real importer, not the counting one, so the click goes through the portal chooser and
    // then its fallback.
    ASSERT_TRUE(load(voiceModel(), {{QStringLiteral("testImporter"), false}}));
    QObject *composer = view.find(QStringLiteral("composer"));

    // Clicks the paperclip and polls until a file dialog is shown; returns null when the click
    // fails or none appears in time.
    const auto openDialog = [&]() -> QFileDialog * {
        if (!view.click(QStringLiteral("composerAttachButton")))
            return nullptr;
        EXPECT_TRUE(composer->property("showImporter").toBool());
        QFileDialog *dialog = nullptr;
        waitUntil([&] { return (dialog = test::shownFileDialog()) != nullptr; });
        return dialog;
    };

    for (const char *language : {"en", "es"}) {
        SCOPED_TRACE(language);
        const bool spanish = QLatin1String(language) == QLatin1String("es");
        setLanguage(language);
        QFileDialog *dialog = openDialog();
        ASSERT_TRUE(dialog);
        // Qt's dialog stands in for the platform theme's only where the theme has none.
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->windowTitle(), spanish ? QStringLiteral("Adjuntar archivo o documento")
                                                 : QStringLiteral("Attach file or document"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles) << "several files";
        EXPECT_EQ(dialog->labelText(QFileDialog::LookIn), spanish ? QStringLiteral("Buscar en:") : QStringLiteral("Look in:"));
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), spanish ? QStringLiteral("Abrir") : QStringLiteral("Open"));

        // In the documents folder, the first filter in force and shown: the PDFs alone are listed.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(documents).canonicalPath());
        const QStringList filters = ComposerContent().importerNameFilters(spanish);
        EXPECT_EQ(dialog->nameFilters(), filters);
        EXPECT_EQ(dialog->selectedNameFilter(), filters.first());
        QComboBox *types = test::filterBox(dialog, filters.size());
        ASSERT_TRUE(types);
        EXPECT_EQ(types->currentText(), filters.first());
        // Polled because the dialog lists the folder asynchronously.
        ASSERT_TRUE(waitUntil([&] { return test::listedFiles(dialog) == QStringList{QStringLiteral("contract.pdf"), QStringLiteral("report.pdf")}; }))
            << test::listedFiles(dialog).join(QLatin1Char(',')).toStdString();

        // Dark, with light text: in the path field (the folder shown) and in the file name field.
        QComboBox *folderBox = test::pathBox(dialog, filters.size());
        ASSERT_TRUE(folderBox);
        EXPECT_TRUE(folderBox->currentText().contains(QFileInfo(documents).fileName())) << folderBox->currentText().toStdString();
        QLineEdit *name = dialog->findChild<QLineEdit *>();
        ASSERT_TRUE(name && name->isVisible());
        // Typed so the name field has letters whose contrast can be measured in the shot.
        QTest::keyClicks(name, QStringLiteral("contract"));
        const QImage shot = test::grabDialog(dialog, QStringLiteral("composer-file-dialog-%1.png").arg(QLatin1String(language)));
        for (QWidget *field : {static_cast<QWidget *>(folderBox), static_cast<QWidget *>(name)}) {
            // Inset by 3 on each side so the field's border is left out of the measured area.
            const QRect area = QRect(field->mapTo(dialog, QPoint(0, 0)), field->size()).adjusted(3, 3, -3, -3);
            const test::FieldContrast seen = test::fieldContrast(shot, area);
            // Below 0.3 the fill counts as dark; the letters figure must exceed 20 for light text
            // to be present.
            EXPECT_LT(seen.fill, 0.3) << field->metaObject()->className() << ": a dark field";
            EXPECT_GT(seen.letters, 20) << field->metaObject()->className() << ": light letters on it";
        }
        // A pixel on the dialog's left edge, half way down, tells whether the window itself is
        // dark.
        EXPECT_LT(ViewHarness::pixel(shot, QPointF(4, shot.height() / 2)).lightnessF(), 0.3) << "a dark window";

        // Left with Escape: nothing is attached.
        QTest::keyClick(name, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !composer->property("showImporter").toBool(); }));
        EXPECT_TRUE(lines(*model).isEmpty());
        // Waits until the dialog is gone, so the next language's openDialog finds the new dialog
        // and not this one.
        ASSERT_TRUE(waitUntil([&] { return test::shownFileDialog() == nullptr; }));
    }

    setLanguage("en");
    QFileDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return test::listedFiles(dialog).size() == 2; }));
    // The last filter, chosen in the dialog's own list from the keyboard, lets every file through.
    QComboBox *types = test::filterBox(dialog, 13);
    ASSERT_TRUE(types);
    types->setFocus();
    // End moves the focused filter list to its last entry, the one for every file, so the PNG is
    // listed as well.
    QTest::keyClick(types, Qt::Key_End);
    EXPECT_EQ(types->currentText(), QStringLiteral("All files (*)"));
    ASSERT_TRUE(waitUntil([&] { return test::listedFiles(dialog).size() == 3; }))
        << test::listedFiles(dialog).join(QLatin1Char(',')).toStdString();

    // Both PDFs, with a click and a Ctrl+click on their rows, then Open.
    QAbstractItemView *rows = test::fileList(dialog);
    ASSERT_TRUE(rows);
    // Finds the file's row through the file system model, scrolls it into view and clicks its
    // middle, with Ctrl adding to the selection rather than replacing it.
    const auto clickRow = [&](const QString &file, Qt::KeyboardModifiers modifiers) {
        const auto *files = static_cast<QFileSystemModel *>(rows->model());
        const QModelIndex index = files->index(documents + QLatin1Char('/') + file);
        ASSERT_TRUE(index.isValid());
        rows->scrollTo(index);
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, modifiers, rows->visualRect(index).center());
    };
    clickRow(QStringLiteral("contract.pdf"), Qt::NoModifier);
    clickRow(QStringLiteral("report.pdf"), Qt::ControlModifier);
    // The shot also lets a failing run show which rows were chosen.
    test::grabDialog(dialog, QStringLiteral("composer-file-dialog-two-chosen.png"));
    QPushButton *open = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
    ASSERT_TRUE(open && open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !composer->property("showImporter").toBool(); }));

    // Both reach the engine, from the vault the model filed them in.
    ASSERT_TRUE(waitUntil([&] { return engine().requests(QStringLiteral("/api/ingest/file")).size() == 2; }, 20s));
    QStringList sent;
    for (const test::RecordedRequest &request : engine().requests(QStringLiteral("/api/ingest/file")))
        sent.append(QFileInfo(request.jsonObject().value(QStringLiteral("path")).toString()).fileName());
    // Sorted because the two requests may arrive in either order.
    sent.sort();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("contract.pdf"), QStringLiteral("report.pdf")}));
    // The vault is a folder inside the documents folder, and both files were copied there.
    EXPECT_TRUE(QFile::exists(documents + QStringLiteral("/Orvanta Vault/contract.pdf")));
    EXPECT_TRUE(QFile::exists(documents + QStringLiteral("/Orvanta Vault/report.pdf")));
}

// ---- Layout, focus and growth ------------------------------------------------------------------

TEST_F(ComposerBarTest, ThePanelLaysOutItsRowAndLightsTheInputWhileFocusedAndGrowsWithIt)
{
    ASSERT_TRUE(load(voiceModel()));
    view.saveScreenshot(QStringLiteral("composer-empty-en.png"));
    const QRectF composer = rect("composer");
    const QRectF attach = rect("composerAttachButton");
    const QRectF column = rect("composerInputColumn");
    const QRectF action = rect("composerActionButton");
    // Both buttons are 32 square, inset 12 from the panel's sides, with 8 between each and the
    // input column.
    EXPECT_EQ(attach.size(), QSizeF(32, 32));
    EXPECT_EQ(action.size(), QSizeF(32, 32));
    EXPECT_DOUBLE_EQ(attach.left(), composer.left() + 12);
    EXPECT_DOUBLE_EQ(action.right(), composer.right() - 12);
    EXPECT_DOUBLE_EQ(column.left(), attach.right() + 8);
    EXPECT_DOUBLE_EQ(action.left(), column.right() + 8);
    EXPECT_DOUBLE_EQ(column.bottom(), composer.bottom() - 12);
    // The buttons sit 2 above the column's bottom, which is 12 above the panel's.
    EXPECT_DOUBLE_EQ(attach.bottom(), column.bottom() - 2);
    EXPECT_DOUBLE_EQ(action.bottom(), column.bottom() - 2);
    // The input inside its column: 10 at the sides, 6 above and below, 34 high.
    const QRectF input = rect("composerInput");
    EXPECT_EQ(input, QRectF(column.left() + 10, column.top() + 6, column.width() - 20, 34));
    EXPECT_EQ(area->property("placeholderText").toString(), QStringLiteral("Message Orvanta…"));

    QObject *border = qvariant_cast<QObject *>(view.find(QStringLiteral("composerInputColumn"))->property("border"));
    ASSERT_TRUE(border);
    EXPECT_EQ(border->property("color").value<QColor>(), OrvantaTheme::stroke());
    EXPECT_FALSE(read("composer", "isEditorFocused").toBool());
    focusInput();
    EXPECT_TRUE(read("composer", "isEditorFocused").toBool());
    const QColor ice = OrvantaTheme::ice();
    // Focused, the border is ice at 70 % alpha; unfocused it was the stroke colour.
    EXPECT_EQ(border->property("color").value<QColor>(), QColor::fromRgbF(ice.redF(), ice.greenF(), ice.blueF(), 0.7f));
    // Drawn: the column's left edge is ice at 70 % over the panel.
    const QImage shot = view.saveScreenshot(QStringLiteral("composer-focused-en.png"));
    const QColor panel = ViewHarness::pixel(shot, QPointF(column.left() - 2, column.center().y()));
    const QColor edge = ViewHarness::pixel(shot, QPointF(column.left(), column.center().y()));
    // Plain alpha blending: 70 % of the ice channel over 30 % of the panel's; an ice red of 1.0
    // over a panel red of 0.1 gives 0.73.
    const auto over = [](double top, double under) { return float(top * 0.7 + under * 0.3); };
    const QColor lit = QColor::fromRgbF(over(ice.redF(), panel.redF()), over(ice.greenF(), panel.greenF()),
                                        over(ice.blueF(), panel.blueF()));
    // Up to 6 of difference is allowed for the renderer's rounding.
    EXPECT_TRUE(ViewHarness::sameColor(edge, lit, 6)) << edge.name().toStdString() << " " << lit.name().toStdString();

    // Eleven Shift+Return presses make twelve lines, more than the input shows at its tallest.
    for (int line = 1; line < 12; ++line)
        view.keyClick(Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(view.settle());
    // The height stops at 160 however many lines follow.
    EXPECT_DOUBLE_EQ(read("composer", "inputHeight").toDouble(), 160);
    EXPECT_DOUBLE_EQ(rect("composerInput").height(), 160);
    // The bar grew upwards from the foot of the window.
    EXPECT_DOUBLE_EQ(rect("composer").bottom(), composer.bottom());
    EXPECT_GT(composer.top() - rect("composer").top(), 100);
    view.saveScreenshot(QStringLiteral("composer-tallest-en.png"));
}

TEST_F(ComposerBarTest, ItSpeaksSpanish)
{
    // Set before loading, so the bar's texts are Spanish from the start.
    setLanguage("es");
    ASSERT_TRUE(load(voiceModel()));
    EXPECT_EQ(area->property("placeholderText").toString(), QStringLiteral("Escribe a Orvanta…"));
    EXPECT_EQ(read("composerActionButton", "tip").toString(), QStringLiteral("Hablar — modo solo voz"));
    EXPECT_EQ(read("composerAttachButton", "tip").toString(), QStringLiteral("Adjuntar archivo o documento"));
    view.saveScreenshot(QStringLiteral("composer-empty-es.png"));
    focusInput();
    view.typeText(QStringLiteral("¿Qué tal? ") + family);
    // Ten characters for "¿Qué tal? " plus the family as one makes 11; the number keeps the en_US
    // format from SetUp, since only the interface language changed.
    EXPECT_EQ(text("composerCounter"), QStringLiteral("11 / 12,000"));
    EXPECT_TRUE(read("composerActionButton", "tip").toString().isEmpty()) << "the send button has no tooltip";
    // With something to send the button turns to a black symbol on an ice circle, unlike the
    // white-on-primary voice button.
    EXPECT_EQ(read("composerActionSymbol", "color").value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(actionCircle(), OrvantaTheme::ice());
    view.saveScreenshot(QStringLiteral("composer-typed-es.png"));
}

} // namespace
