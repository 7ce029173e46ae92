// The chat screen on a state object that talks to the test engine: its rules (tabs, subtitle,
// what heads the conversation, the update pill), the sidebar and its tabs in both languages,
// dropped files, the settings hand-off, voice mode, the top bar's buttons and pill, the
// conversation list with its auto-scroll, and its picture.
#include "AppModel.h"
#include "ChatScreenContent.h"
#include "ConversationRows.h"
#include "NavTab.h"
#include "OnboardingCompletion.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "ChatViewTesting.h"
#include "ViewHarness.h"
#include "VoiceTesting.h"

#include "platform/UserDefaults.h"
#include "update/AppUpdateManager.h"
#include "vault/VaultCatalogStore.h"

#include <QJsonObject>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QMap>

#include <gtest/gtest.h>

#include <functional>

using namespace orvanta;
using namespace std::chrono_literals;
using test::ScriptedReply;
using test::TestEngine;
using test::ViewHarness;
using test::clipboardText;
using test::runTask;
using test::waitUntil;

namespace {

const QString completedKey = OnboardingCompletion::completedKey();

// ---- Rules ------------------------------------------------------------------------------------

TEST(NavTab, FiveTabsInSidebarOrderWithTitlesInBothLanguagesAndSymbols)
{
    const struct
    {
        NavTab::Tab tab;
        const char *raw;
        const char *spanish;
        const char *english;
        const char *symbol;
    } cases[] = {
        {NavTab::Chat, "chat", "Chat", "Chat", "bubble.left.and.bubble.right"},
        {NavTab::Vault, "vault", "Bóveda", "Vault", "folder"},
        {NavTab::Memories, "memories", "Memorias", "Memories", "point.3.connected.trianglepath.dotted"},
        {NavTab::Tools, "tools", "Capacidades", "Capabilities", "sparkles"},
        {NavTab::Settings, "settings", "Ajustes", "Settings", "gearshape"},
    };
    const NavTab tabs;
    ASSERT_EQ(tabs.allCases().size(), 5);
    for (int i = 0; i < 5; ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(tabs.allCases()[i], c.tab);
        EXPECT_EQ(tabs.rawValue(c.tab), QLatin1String(c.raw));
        EXPECT_EQ(tabs.title(c.tab, QStringLiteral("es")), QString::fromUtf8(c.spanish));
        EXPECT_EQ(tabs.title(c.tab, QStringLiteral("es-MX")), QString::fromUtf8(c.spanish));
        EXPECT_EQ(tabs.title(c.tab, QStringLiteral("en")), QString::fromUtf8(c.english));
        EXPECT_EQ(tabs.title(c.tab, QStringLiteral("fr")), QString::fromUtf8(c.english));
        EXPECT_EQ(tabs.symbol(c.tab), QLatin1String(c.symbol));
    }
}

TEST(ChatScreenContent, TheSidebarSubtitleIsTheAssistantsOwnNameOrTheTagline)
{
    const struct
    {
        const char *name;
        const char *code;
        const char *subtitle;
    } cases[] = {
        {"  kavrin \n", "en", "Sovereign AI"},
        {"KAVRIN", "es", "IA Soberana"},
        {"Orvanta", "en", "Sovereign AI"},
        {"orVANta", "es", "IA Soberana"},
        {"", "es", "IA Soberana"},
        {" \t\n ", "en", "Sovereign AI"},
        {"Nova", "en", "Nova"},
        {"Nova", "es", "Nova"},
        {"  Nova Prime\n", "en", "Nova Prime"},
        {"Kavrin2", "en", "Kavrin2"},
        {"Ágata", "es", "Ágata"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.name << "\" " << c.code);
        EXPECT_EQ(ChatScreenContent::sidebarSubtitle(QString::fromUtf8(c.name), QLatin1String(c.code)),
                  QString::fromUtf8(c.subtitle));
    }
}

TEST(ChatScreenContent, TheHeaderSlotTakesTheFirstThatHolds)
{
    // Every combination of the five inputs.
    for (int bits = 0; bits < 32; ++bits) {
        const bool completed = bits & 1;
        const bool ready = bits & 2;
        const bool booting = bits & 4;
        const bool downloading = bits & 8;
        const bool messages = bits & 16;
        ChatScreenContent::HeaderSlot expected = ChatScreenContent::NoHeader;
        if (!completed)
            expected = ChatScreenContent::Onboarding;
        else if (!ready || booting || downloading)
            expected = ChatScreenContent::EngineBoot;
        else if (!messages)
            expected = ChatScreenContent::Welcome;
        SCOPED_TRACE(bits);
        EXPECT_EQ(ChatScreenContent::headerSlot(completed, ready, booting, downloading, messages), expected);
    }
    // The named cases.
    EXPECT_EQ(ChatScreenContent::headerSlot(false, true, false, false, true), ChatScreenContent::Onboarding);
    EXPECT_EQ(ChatScreenContent::headerSlot(true, true, true, false, false), ChatScreenContent::EngineBoot);
    EXPECT_EQ(ChatScreenContent::headerSlot(true, true, false, true, true), ChatScreenContent::EngineBoot);
    EXPECT_EQ(ChatScreenContent::headerSlot(true, true, false, false, false), ChatScreenContent::Welcome);
    EXPECT_EQ(ChatScreenContent::headerSlot(true, true, false, false, true), ChatScreenContent::NoHeader);
}

TEST(ChatScreenContent, TheUpdatePillsStateAndWords)
{
    using P = ChatScreenContent;
    EXPECT_EQ(P::updatePill(false, true, true), P::NoPill);   // an image without an offer shows nothing
    EXPECT_EQ(P::updatePill(false, false, false), P::NoPill);
    EXPECT_EQ(P::updatePill(true, true, true), P::Restart);
    EXPECT_EQ(P::updatePill(true, true, false), P::Restart);
    EXPECT_EQ(P::updatePill(true, false, true), P::Downloading);
    EXPECT_EQ(P::updatePill(true, false, false), P::Offer);

    const struct
    {
        P::UpdatePill pill;
        double progress;
        const char *english;
        const char *spanish;
    } cases[] = {
        {P::Downloading, 0, "Downloading update…", "Descargando actualización…"},
        {P::Downloading, 0.427, "Downloading update… 42%", "Descargando actualización… 42%"},
        {P::Downloading, 0.999, "Downloading update… 99%", "Descargando actualización… 99%"},
        {P::Downloading, 1.0, "Downloading update… 100%", "Descargando actualización… 100%"},
        {P::Downloading, 0.004, "Downloading update… 0%", "Descargando actualización… 0%"},
        {P::Downloading, -0.5, "Downloading update…", "Descargando actualización…"},
        {P::Downloading, qInf(), "Downloading update…", "Descargando actualización…"},
        {P::Downloading, qQNaN(), "Downloading update…", "Descargando actualización…"},
        {P::Restart, 0.5, "Restart to update", "Reiniciar para actualizar"},
        {P::Offer, 0.5, "Update to v1.4.0", "Actualizar a v1.4.0"},
        {P::NoPill, 0.5, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pill << " " << c.progress);
        EXPECT_EQ(P::updatePillText(c.pill, c.progress, QStringLiteral("1.4.0"), QStringLiteral("en")),
                  QString::fromUtf8(c.english));
        EXPECT_EQ(P::updatePillText(c.pill, c.progress, QStringLiteral("1.4.0"), QStringLiteral("es")),
                  QString::fromUtf8(c.spanish));
    }
}

// ---- The screen -------------------------------------------------------------------------------

class ChatScreenTest : public test::VoiceTest
{
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
        OrvantaTheme::shared().setReduceMotion(false);
        view.setBackground(OrvantaTheme::bg());
    }

    static void completeOnboarding(bool completed = true) { UserDefaults::standard().setBool(completedKey, completed); }

    bool load(AppModel &model)
    {
        return view.loadType(QStringLiteral("ChatScreen"), {{QStringLiteral("model"), QVariant::fromValue(&model)}});
    }
    // A model ready to chat, with the onboarding behind it, on the screen.
    AppModel &loadReady()
    {
        completeOnboarding();
        model = voiceModel();
        EXPECT_TRUE(load(*model));
        return *model;
    }

    static void setLanguage(const char *code) { OrvantaL10n::shared().setManual(QLatin1String(code)); }
    // A view a Loader has let go of lingers until its deferred deletion; the helpers below
    // look only at what is left after it.
    static void dropReleasedViews() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    QString text(const char *name) const { return read(name, "text").toString(); }
    QVariant read(const char *name, const char *property) const
    {
        dropReleasedViews();
        return view.read(QLatin1String(name), property);
    }
    bool shown(const char *name) const
    {
        dropReleasedViews();
        return view.isShown(QLatin1String(name));
    }
    // An item's colour as the screen draws it (8 bits a channel).
    QRgb rgb(const char *name, const char *property = "color") const { return read(name, property).value<QColor>().rgba(); }
    bool exists(const char *name) const
    {
        dropReleasedViews();
        return view.exists(QLatin1String(name));
    }
    QList<QObject *> all(const char *name) const
    {
        dropReleasedViews();
        return view.findAll(QLatin1String(name));
    }
    int tab() const { return read("chatScreen", "tab").toInt(); }
    QQuickItem *tabView() const
    {
        return qvariant_cast<QQuickItem *>(read("tabContent", "item"));
    }
    QObject *headerView() const { return qvariant_cast<QObject *>(read("headerView", "item")); }

    // The conversation's rows the list has made (only those on screen), and what they show of
    // their messages: the messages' ids, and the text of each message's blocks as shown.
    QList<QQuickItem *> rows() const
    {
        QList<QQuickItem *> made;
        for (QObject *row : all("messageRow"))
            made.append(qobject_cast<QQuickItem *>(row));
        return made;
    }
    QSet<QString> shownMessages() const
    {
        QSet<QString> ids;
        for (const QQuickItem *row : rows())
            ids.insert(row->property("messageId").toString());
        return ids;
    }
    QMap<QString, QString> shownTexts() const
    {
        QMap<QString, QString> texts;
        for (QQuickItem *row : rows()) {
            if (auto *text = row->findChild<QQuickItem *>(QStringLiteral("blockText"))) {
                QString &shown = texts[row->property("messageId").toString()];
                shown += (shown.isEmpty() ? QString() : QStringLiteral("\n")) + test::shownText(text);
            }
        }
        return texts;
    }
    // Where the first message shown begins.
    qreal firstMessageTop() const
    {
        qreal top = std::numeric_limits<qreal>::max();
        for (QQuickItem *row : rows()) {
            if (row->isVisible())
                top = std::min(top, row->mapToScene(QPointF(0, row->property("gap").toReal())).y());
        }
        return top;
    }

    // On the tab of `tabRow`, the settings are asked for: they show, and the request is cleared.
    void askForSettingsFrom(const char *tabRow)
    {
        ASSERT_TRUE(view.click(QLatin1String(tabRow)));
        ASSERT_NE(tab(), int(NavTab::Settings));
        model->setIsSettingsOpen(true);
        EXPECT_FALSE(model->isSettingsOpen());
        EXPECT_EQ(tab(), int(NavTab::Settings));
        EXPECT_TRUE(shown("settingsStub"));
    }

    // A conversation of `count` messages, user and assistant in turn, each a few lines long.
    static void fill(AppModel &model, int count)
    {
        for (int i = 0; i < count; ++i) {
            const bool user = i % 2 == 0;
            model.messages()->append(ChatMessage(user ? ChatMessage::Role::user : ChatMessage::Role::robot,
                                                 QStringLiteral("Message %1\nwith a second line\nand a third").arg(i)));
        }
    }

    // A file drag over the window at `at`, then, unless `leave`, its drop.
    void drag(const QList<QUrl> &urls, bool drop = true)
    {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at(550, 360);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.window(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.window(), &move);
        if (!drop)
            return;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.window(), &dropped);
        lastDropAccepted = dropped.isAccepted();
    }
    void leaveDrag()
    {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(view.window(), &leave);
    }

    QString vault() const { return QDir(home() + QStringLiteral("/Documents/Orvanta Vault")).canonicalPath(); }

    std::unique_ptr<AppModel> model;
    ViewHarness view{{1100, 720}};
    bool lastDropAccepted = false;
};

// ---- Sidebar and tabs

TEST_F(ChatScreenTest, TheSidebarShowsTheBrandAndFiveTabsRelabelledOnALanguageChange)
{
    loadReady();
    const char *names[] = {"tab_chat", "tab_vault", "tab_memories", "tab_tools", "tab_settings"};
    const char *english[] = {"Chat", "Vault", "Memories", "Capabilities", "Settings"};
    const char *spanish[] = {"Chat", "Bóveda", "Memorias", "Capacidades", "Ajustes"};
    const char *symbols[] = {"bubble.left.and.bubble.right", "folder", "point.3.connected.trianglepath.dotted",
                             "sparkles", "gearshape"};
    const auto titles = [&](const char *const *expected) {
        ASSERT_TRUE(view.settle());
        for (int i = 0; i < 5; ++i) {
            const QString name = QLatin1String(names[i]);
            EXPECT_EQ(view.read(name + QStringLiteral("Title"), "text").toString(), QString::fromUtf8(expected[i]));
            EXPECT_EQ(view.read(name + QStringLiteral("Symbol"), "symbol").toString(), QLatin1String(symbols[i]));
        }
    };
    titles(english);
    EXPECT_EQ(text("brandTitle"), QStringLiteral("Orvanta"));
    EXPECT_EQ(text("sidebarSubtitle"), QStringLiteral("Sovereign AI"));
    EXPECT_DOUBLE_EQ(read("sidebarMark", "size").toDouble(), 18);
    // In sidebar order, top to bottom, 210 wide with a divider to its right.
    for (int i = 1; i < 5; ++i)
        EXPECT_GT(view.sceneRect(QLatin1String(names[i])).top(), view.sceneRect(QLatin1String(names[i - 1])).top());
    EXPECT_DOUBLE_EQ(view.sceneRect(QStringLiteral("sidebar")).width(), 210);
    EXPECT_DOUBLE_EQ(view.sceneRect(QStringLiteral("sidebarDivider")).left(), 210);
    EXPECT_DOUBLE_EQ(view.sceneRect(QStringLiteral("mainPane")).left(), 211);

    setLanguage("es");
    titles(spanish);
    EXPECT_EQ(text("sidebarSubtitle"), QStringLiteral("IA Soberana"));
    view.saveScreenshot(QStringLiteral("chat-welcome-es.png"));
    setLanguage("en");
    titles(english);

    // The assistant's own name replaces the tagline.
    PersonalityProfile nova = model->personality();
    nova.name = QStringLiteral("  Nova\n");
    model->setPersonality(nova);
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("sidebarSubtitle"), QStringLiteral("Nova"));
}

TEST_F(ChatScreenTest, EachTabShowsItsViewBuiltAnewOnEverySwitch)
{
    loadReady();
    EXPECT_EQ(tab(), int(NavTab::Chat));
    EXPECT_TRUE(shown("chatBody"));
    EXPECT_EQ(rgb("tab_chatBackground"), OrvantaTheme::surface2().rgba());
    EXPECT_EQ(read("tab_vaultBackground", "color").value<QColor>().alpha(), 0);
    EXPECT_EQ(rgb("tab_chatTitle"), OrvantaTheme::text().rgba());
    EXPECT_EQ(rgb("tab_vaultTitle"), OrvantaTheme::textDim().rgba());
    view.saveScreenshot(QStringLiteral("tab-chat.png"));

    const struct
    {
        const char *row;
        NavTab::Tab tab;
        const char *view;
        const char *screenshot;
    } tabs[] = {
        {"tab_vault", NavTab::Vault, "vaultPage", "tab-vault.png"},
        {"tab_memories", NavTab::Memories, "memoriesSplit", "tab-memories.png"},
        {"tab_tools", NavTab::Tools, "toolsPane", "tab-tools.png"},
        {"tab_settings", NavTab::Settings, "settingsStub", "tab-settings.png"},
        {"tab_chat", NavTab::Chat, "chatBody", "tab-chat-again.png"},
    };
    QPointer<QQuickItem> previous = tabView();
    for (const auto &t : tabs) {
        SCOPED_TRACE(t.row);
        ASSERT_TRUE(view.click(QLatin1String(t.row)));
        EXPECT_EQ(tab(), int(t.tab));
        ASSERT_TRUE(waitUntil([&] { return shown(t.view); }));
        EXPECT_TRUE(previous.isNull()) << "the tab left behind is dropped";
        EXPECT_EQ(rgb((QByteArray(t.row) + "Background").constData()), OrvantaTheme::surface2().rgba());
        previous = tabView();
        view.saveScreenshot(QLatin1String(t.screenshot));
    }

    // Pressing the selected tab again keeps its view.
    QPointer<QQuickItem> chat = tabView();
    ASSERT_TRUE(view.click(QStringLiteral("tab_chat")));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(tabView(), chat.data());
    // Coming back to a tab builds it anew.
    ASSERT_TRUE(view.click(QStringLiteral("tab_settings")));
    QPointer<QQuickItem> settings = tabView();
    ASSERT_TRUE(view.click(QStringLiteral("tab_chat")));
    ASSERT_TRUE(view.click(QStringLiteral("tab_settings")));
    EXPECT_TRUE(settings.isNull());
    EXPECT_TRUE(shown("settingsStub"));
}

TEST_F(ChatScreenTest, TheSidebarTogglesAndWhileCollapsedItsRowsAndDividerAreGone)
{
    loadReady();
    EXPECT_EQ(read("sidebarToggleSymbol", "symbol").toString(), QStringLiteral("sidebar.left"));
    EXPECT_EQ(read("sidebarToggle", "tip").toString(), QStringLiteral("Toggle sidebar"));
    ASSERT_TRUE(view.click(QStringLiteral("sidebarToggle")));
    EXPECT_TRUE(model->sidebarCollapsed());
    ASSERT_TRUE(waitUntil([&] { return !shown("sidebar") && !shown("sidebarDivider"); }));
    EXPECT_DOUBLE_EQ(view.sceneRect(QStringLiteral("mainPane")).left(), 0);
    EXPECT_DOUBLE_EQ(view.sceneRect(QStringLiteral("mainPane")).width(), 1100);
    EXPECT_FALSE(shown("tab_settings"));
    view.saveScreenshot(QStringLiteral("sidebar-collapsed.png"));

    setLanguage("es");
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(read("sidebarToggle", "tip").toString(), QStringLiteral("Mostrar/ocultar barra"));
    ASSERT_TRUE(view.click(QStringLiteral("sidebarToggle")));
    EXPECT_FALSE(model->sidebarCollapsed());
    ASSERT_TRUE(waitUntil([&] { return view.sceneRect(QStringLiteral("mainPane")).left() == 211; }));
    EXPECT_TRUE(shown("sidebar"));
    EXPECT_TRUE(shown("sidebarDivider"));
    ASSERT_TRUE(view.click(QStringLiteral("tab_settings")));
    EXPECT_EQ(tab(), int(NavTab::Settings));

    // Collapsed by the model's own state, too.
    model->setSidebarCollapsed(true);
    ASSERT_TRUE(waitUntil([&] { return !shown("sidebar"); }));
}

// ---- Drops

TEST_F(ChatScreenTest, EachDroppedFileIsAttachedOnItsOwn)
{
    loadReady();
    const QString downloads = home() + QStringLiteral("/Downloads/");
    writeFile(downloads + QStringLiteral("notes.txt"), "some notes");
    writeFile(downloads + QStringLiteral("plan.md"), "# Plan");
    writeFile(downloads + QStringLiteral("archive.zip"), "PK");

    // While the drag hovers, the overlay says what a drop does.
    drag({QUrl::fromLocalFile(downloads + QStringLiteral("notes.txt"))}, false);
    ASSERT_TRUE(waitUntil([&] { return read("dropOverlay", "opacity").toDouble() == 1.0; }));
    EXPECT_TRUE(read("chatScreen", "isDropTargeted").toBool());
    EXPECT_EQ(text("dropTitle"), QStringLiteral("Drop your files here"));
    EXPECT_EQ(text("dropNote"), QStringLiteral("Automatic 100% private indexing in this computer's memory"));
    EXPECT_EQ(read("dropSymbol", "symbol").toString(), QStringLiteral("arrow.down.doc.fill"));
    setLanguage("es");
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("dropTitle"), QStringLiteral("Suelta tus archivos aquí"));
    EXPECT_EQ(text("dropNote"), QStringLiteral("Indexación automática 100% privada en la memoria de tu equipo"));
    view.saveScreenshot(QStringLiteral("drop-overlay-es.png"));
    setLanguage("en");
    leaveDrag();
    ASSERT_TRUE(waitUntil([&] { return !shown("dropOverlay"); }));
    EXPECT_TRUE(model->messages()->messages().isEmpty());

    // Three files, three attachments: two copied into the vault and indexed, one refused.
    drag({QUrl::fromLocalFile(downloads + QStringLiteral("notes.txt")),
          QUrl::fromLocalFile(downloads + QStringLiteral("archive.zip")),
          QUrl::fromLocalFile(downloads + QStringLiteral("plan.md"))});
    EXPECT_TRUE(lastDropAccepted);
    ASSERT_TRUE(waitUntil([&] { return VaultCatalogStore::load().size() == 2; }));
    EXPECT_EQ(readFile(vault() + QStringLiteral("/notes.txt")), QByteArray("some notes"));
    EXPECT_EQ(readFile(vault() + QStringLiteral("/plan.md")), QByteArray("# Plan"));
    EXPECT_FALSE(QFile::exists(vault() + QStringLiteral("/archive.zip")));
    EXPECT_EQ(records(QStringLiteral("vault.saved_to_vault")).size(), 2);
    EXPECT_EQ(engine().requests(QStringLiteral("/api/ingest/text")).size()
                  + engine().requests(QStringLiteral("/api/ingest/file")).size(),
              2);
    QStringList notices;
    for (const ChatMessage &message : model->messages()->messages())
        notices.append(message.text);
    EXPECT_TRUE(notices.contains(QStringLiteral("Unsupported format. Use: pdf, docx, xlsx, csv, txt, md (.zip)")))
        << notices.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitUntil([&] { return !shown("dropOverlay"); }));

    // A drop with nothing in it, or only a web address, is accepted and attaches nothing.
    const qsizetype before = model->messages()->count();
    drag({});
    drag({QUrl(QStringLiteral("https://example.com/a.pdf"))});
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(model->messages()->count(), before);
    EXPECT_EQ(VaultCatalogStore::load().size(), 2);
}

// ---- Settings hand-off and voice mode

TEST_F(ChatScreenTest, ASettingsRequestOpensTheSettingsTabAndIsClearedAtOnce)
{
    loadReady();
    QSignalSpy flag(model.get(), &AppModel::isSettingsOpenChanged);
    model->setIsSettingsOpen(true);
    EXPECT_EQ(flag.size(), 2);
    EXPECT_FALSE(model->isSettingsOpen());
    // Clearing it changes nothing more.
    model->setIsSettingsOpen(false);
    EXPECT_EQ(flag.size(), 2);
    EXPECT_EQ(tab(), int(NavTab::Settings));
    ASSERT_TRUE(waitUntil([&] { return shown("settingsStub"); }));

    // Asked again from another tab: served again.
    askForSettingsFrom("tab_tools");
}

TEST_F(ChatScreenTest, ASettingsRequestMadeBeforeTheScreenIsServedWhenItIsFirstShown)
{
    completeOnboarding();
    model = voiceModel();
    model->setIsSettingsOpen(true);
    ASSERT_TRUE(load(*model));
    EXPECT_FALSE(model->isSettingsOpen());
    EXPECT_EQ(tab(), int(NavTab::Settings));
    EXPECT_TRUE(shown("settingsStub"));
    // And the command keeps working afterwards.
    askForSettingsFrom("tab_chat");
}

TEST_F(ChatScreenTest, VoiceModeTakesTheWholeWindowAndEscLeavesIt)
{
    loadReady();
    ASSERT_TRUE(view.click(QStringLiteral("tab_memories")));
    // Esc outside voice mode does nothing.
    view.keyClick(Qt::Key_Escape);
    EXPECT_EQ(tab(), int(NavTab::Memories));
    EXPECT_TRUE(shown("sidebar"));

    listen(*model);
    ASSERT_TRUE(waitUntil([&] { return !exists("sidebar") && read("voiceLayer", "opacity").toDouble() == 1.0; }));
    EXPECT_TRUE(shown("voiceModeView"));
    EXPECT_FALSE(exists("mainPane"));
    view.saveScreenshot(QStringLiteral("voice-mode.png"));

    // A settings request meanwhile switches the tab behind the voice screen.
    model->setIsSettingsOpen(true);
    EXPECT_FALSE(model->isSettingsOpen());
    EXPECT_EQ(tab(), int(NavTab::Settings));
    EXPECT_FALSE(exists("settingsStub"));

    view.keyClick(Qt::Key_Escape);
    EXPECT_FALSE(model->voiceMode());
    ASSERT_TRUE(waitUntil([&] { return !exists("voiceModeView") && shown("settingsStub"); }));
    EXPECT_TRUE(shown("sidebar"));
}

// ---- Header slot

TEST_F(ChatScreenTest, TheHeaderSlotShowsOnboardingThenBootThenWelcomeThenNothing)
{
    // A fresh account: the onboarding heads the list, with the restored conversation under it.
    putModelFile(QStringLiteral("chat-a.gguf"));
    model = makeReadyModel();   // engine not seen yet: not ready
    fill(*model, 2);
    ASSERT_TRUE(load(*model));
    EXPECT_EQ(read("headerSlot", "slot").toInt(), int(ChatScreenContent::Onboarding));
    EXPECT_TRUE(shown("onboardingCard"));
    EXPECT_EQ(shownMessages().size(), 2);
    EXPECT_GT(firstMessageTop(), view.sceneRect(QStringLiteral("onboardingCard")).bottom());
    EXPECT_DOUBLE_EQ(view.sceneRect(QStringLiteral("onboardingCard")).top() - view.sceneRect(QStringLiteral("messageList")).top(),
                     16 + 24);
    view.saveScreenshot(QStringLiteral("header-onboarding.png"));

    // Completing it (the onboarding writes the flag, then clears the conversation): the boot
    // screen while the engine is not ready.
    completeOnboarding();
    model->clearChat();
    ASSERT_TRUE(waitUntil([&] { return read("headerSlot", "slot").toInt() == int(ChatScreenContent::EngineBoot); }));
    EXPECT_TRUE(shown("bootCard"));
    EXPECT_FALSE(exists("onboardingCard"));
    EXPECT_EQ(rows().size(), 0);
    EXPECT_DOUBLE_EQ(view.sceneRect(QStringLiteral("headerView")).top() - view.sceneRect(QStringLiteral("messageList")).top(),
                     16 + 36);
    view.saveScreenshot(QStringLiteral("header-boot.png"));

    // Ready and empty: the welcome card.
    engineUp();
    runTask(model->refreshHealth());
    runTask(model->warmupModel());
    ASSERT_TRUE(model->engineReady());
    ASSERT_TRUE(waitUntil([&] { return shown("welcomeTitle"); }));
    EXPECT_EQ(read("headerSlot", "slot").toInt(), int(ChatScreenContent::Welcome));
    EXPECT_DOUBLE_EQ(view.sceneRect(QStringLiteral("headerView")).top() - view.sceneRect(QStringLiteral("messageList")).top(),
                     16 + 48);

    // Ready with messages: nothing heads the list; the first message is its first row.
    fill(*model, 1);
    ASSERT_TRUE(waitUntil([&] { return headerView() == nullptr; }));
    ASSERT_TRUE(view.settle());
    EXPECT_DOUBLE_EQ(read("headerSlot", "height").toDouble(), 0);
    EXPECT_DOUBLE_EQ(firstMessageTop() - view.sceneRect(QStringLiteral("messageList")).top(), 16);

    // Un-completing brings the onboarding back on top of the messages.
    completeOnboarding(false);
    ASSERT_TRUE(waitUntil([&] { return shown("onboardingCard"); }));
    EXPECT_EQ(shownMessages().size(), 1);
}

TEST_F(ChatScreenTest, AWelcomeSuggestionIsSentAsTheDraft)
{
    loadReady();
    ASSERT_TRUE(shown("welcomeChip0"));
    const QString prompt = text("welcomeChip0");
    ASSERT_FALSE(prompt.isEmpty());
    ASSERT_TRUE(view.click(QStringLiteral("welcomeChip0")));
    // Idle from the first token on: the whole answer is what is waited for.
    ASSERT_TRUE(waitUntil([&] {
        return model->messages()->count() == 2 && model->messages()->messages().last().text == TestEngine::defaultAnswer()
            && model->state() == KavrinState::idle;
    }));
    EXPECT_EQ(model->messages()->messages().first().text, prompt);
    EXPECT_EQ(model->messages()->messages().last().text, TestEngine::defaultAnswer());
    EXPECT_EQ(engine().requests(QStringLiteral("/api/stream")).size(), 1);
    EXPECT_FALSE(exists("welcomeTitle"));
}

// The whole road through the screen: the welcome, a question typed into the composer, the
// streamed answer, its copy, and a new conversation that brings the welcome back.
TEST_F(ChatScreenTest, CarriesAWholeConversationFromWelcomeToANewOne)
{
    loadReady();
    engine().route("POST", QStringLiteral("/api/stream"),
                   TestEngine::tokenStream({QStringLiteral("Paris "), QStringLiteral("is the "), QStringLiteral("capital.")}));
    ASSERT_TRUE(shown("welcomeTitle"));
    ASSERT_TRUE(view.click(QStringLiteral("chatInputArea")));
    view.typeText(QStringLiteral("What is the capital of France?"));
    EXPECT_EQ(model->draft(), QStringLiteral("What is the capital of France?"));
    const QString prompt = model->wrapForKavrin(QStringLiteral("What is the capital of France?"));
    view.keyClick(Qt::Key_Return);

    // Idle from the first token on: the whole answer is what is waited for.
    ASSERT_TRUE(waitUntil([&] {
        return model->messages()->count() == 2
            && model->messages()->messages().last().text == QStringLiteral("Paris is the capital.")
            && model->state() == KavrinState::idle;
    }));
    EXPECT_EQ(model->draft(), QString());
    EXPECT_EQ(bodies(QStringLiteral("/api/stream")), (QList<QJsonObject>{{{QStringLiteral("prompt"), prompt}}}));
    ASSERT_TRUE(waitUntil([&] { return !exists("welcomeTitle") && shownMessages().size() == 2; }));
    const QStringList bubbles = shownTexts().values();
    EXPECT_TRUE(bubbles.contains(QStringLiteral("What is the capital of France?")));
    EXPECT_TRUE(bubbles.contains(QStringLiteral("Paris is the capital.")));
    view.saveScreenshot(QStringLiteral("whole-conversation.png"));

    ASSERT_TRUE(view.click(QStringLiteral("copyChatButton")));
    EXPECT_TRUE(clipboardText().contains(QStringLiteral("Paris is the capital.")));
    EXPECT_TRUE(clipboardText().contains(QStringLiteral("What is the capital of France?")));

    ASSERT_TRUE(view.click(QStringLiteral("newChatButton")));
    EXPECT_EQ(model->messages()->count(), 0);
    ASSERT_TRUE(waitUntil([&] { return shown("welcomeTitle") && rows().isEmpty(); }));
}

// ---- Top bar

TEST_F(ChatScreenTest, TheCopyButtonCopiesTheConversationAsMarkdownWhileThereIsOne)
{
    loadReady();
    EXPECT_FALSE(shown("copyChatButton"));
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    EXPECT_EQ(clipboardText(), QStringLiteral("untouched"));
    EXPECT_FALSE(model->mcpStatusMessage());

    fill(*model, 3);
    ASSERT_TRUE(view.settle());
    ASSERT_TRUE(shown("copyChatButton"));
    EXPECT_EQ(text("copyChatButtonLabel"), QStringLiteral("Copy chat"));
    EXPECT_EQ(read("copyChatButtonSymbol", "symbol").toString(), QStringLiteral("doc.on.doc"));
    EXPECT_EQ(rgb("copyChatButtonLabel"), OrvantaTheme::textDim().rgba());
    EXPECT_EQ(read("copyChatButton", "tip").toString(), QStringLiteral("Copy entire conversation (Ctrl+⇧C)"));
    EXPECT_EQ(read("chatScreen", "copiedDuration").toInt(), 1800);
    view.root()->setProperty("copiedDuration", 400);

    ASSERT_TRUE(view.click(QStringLiteral("copyChatButton")));
    const QString markdown = model->exportConversationAsMarkdown();
    EXPECT_TRUE(markdown.contains(QStringLiteral("Message 2")));
    EXPECT_EQ(clipboardText(), markdown);
    EXPECT_EQ(model->mcpStatusMessage(), QStringLiteral("Conversación copiada al portapapeles en formato Markdown."));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("copyChatButtonLabel"), QStringLiteral("Copied!"));
    EXPECT_EQ(read("copyChatButtonSymbol", "symbol").toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(rgb("copyChatButtonLabel"), OrvantaTheme::systemGreen().rgba());
    view.saveScreenshot(QStringLiteral("copied.png"));
    ASSERT_TRUE(waitUntil([&] { return text("copyChatButtonLabel") == QStringLiteral("Copy chat"); }));

    // The shortcut does the same; in Spanish the words follow.
    setLanguage("es");
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    EXPECT_EQ(clipboardText(), model->exportConversationAsMarkdown());
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("copyChatButtonLabel"), QStringLiteral("¡Copiado!"));
    EXPECT_EQ(read("copyChatButton", "tip").toString(), QStringLiteral("Copiar toda la conversación (Ctrl+⇧C)"));
    ASSERT_TRUE(waitUntil([&] { return text("copyChatButtonLabel") == QStringLiteral("Copiar chat"); }));

    // A new conversation empties it: no button, no shortcut.
    EXPECT_EQ(text("newChatButtonLabel"), QStringLiteral("Nueva conversación"));
    EXPECT_EQ(read("newChatButtonSymbol", "symbol").toString(), QStringLiteral("plus"));
    model->setDraft(QStringLiteral("half a question"));
    ASSERT_TRUE(view.click(QStringLiteral("newChatButton")));
    EXPECT_EQ(model->messages()->count(), 0);
    EXPECT_EQ(model->draft(), QString());
    ASSERT_TRUE(waitUntil([&] { return !shown("copyChatButton") && shown("welcomeTitle"); }));
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    EXPECT_EQ(clipboardText(), QStringLiteral("untouched"));
}

class ChatScreenUpdateTest : public ChatScreenTest
{
protected:
    void SetUp() override
    {
        ChatScreenTest::SetUp();
        manager = updateManager(feed, quits);
    }
    test::TestHttpServer feed;
    std::unique_ptr<AppUpdateManager> manager;
    int quits = 0;
};

TEST_F(ChatScreenUpdateTest, ThePillOffersDownloadsWithItsPercentageAndRestarts)
{
    // Four pieces of a quarter each, a while apart.
    const QByteArray archive(4 * AppUpdateManager::progressStep, 'a');
    ScriptedReply download = ScriptedReply::bytes(archive);
    download.chunks = ScriptedReply::split(archive, AppUpdateManager::progressStep);
    download.chunkDelay = 400ms;
    feed.route("GET", QStringLiteral("/orvanta.tar.gz"), download);
    offerUpdate(feed, QStringLiteral("9.9.9"),
                QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()));

    completeOnboarding();
    AppModel::Options options = voiceOptions();
    AppUpdateManager *updates = manager.get();
    options.updates = [updates] { return updates; };
    model = readyModel(options);
    ASSERT_TRUE(load(*model));
    EXPECT_FALSE(exists("updatePill"));

    runTask(model->checkForUpdatesTask(true));
    ASSERT_TRUE(waitUntil([&] { return shown("updatePill"); }));
    EXPECT_EQ(text("updatePillLabel"), QStringLiteral("Update to v9.9.9"));
    EXPECT_EQ(read("updatePillSymbol", "symbol").toString(), QStringLiteral("sparkles"));
    EXPECT_EQ(rgb("updatePillLabel"), OrvantaTheme::ice().rgba());
    setLanguage("es");
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(text("updatePillLabel"), QStringLiteral("Actualizar a v9.9.9"));
    setLanguage("en");
    view.saveScreenshot(QStringLiteral("update-offer.png"));

    ASSERT_TRUE(view.click(QStringLiteral("updatePill")));
    ASSERT_TRUE(waitUntil([&] { return model->isDownloadingUpdate(); }));
    ASSERT_TRUE(waitUntil([&] { return text("updatePillLabel") == QStringLiteral("Downloading update… 25%"); }));
    EXPECT_TRUE(shown("updatePillSpinner"));
    view.saveScreenshot(QStringLiteral("update-downloading.png"));
    ASSERT_TRUE(waitUntil([&] { return text("updatePillLabel") == QStringLiteral("Downloading update… 50%"); }));

    ASSERT_TRUE(waitUntil([&] { return text("updatePillLabel") == QStringLiteral("Restart to update"); }));
    EXPECT_EQ(read("updatePillSymbol", "symbol").toString(), QStringLiteral("arrow.triangle.2.circlepath.circle.fill"));
    EXPECT_EQ(rgb("updatePillLabel"), OrvantaTheme::moss().rgba());
    view.saveScreenshot(QStringLiteral("update-restart.png"));

    // The archive is no install tree: the restart is refused and the app goes on.
    ASSERT_TRUE(view.click(QStringLiteral("updatePill")));
    ASSERT_TRUE(waitUntil([&] { return records(QStringLiteral("update.apply_fail")).size() == 1; }));
    EXPECT_EQ(quits, 0);
}

// ---- The conversation

TEST_F(ChatScreenTest, AStreamedReplyKeepsTheListAtTheBottomWithoutRebuildingItsRows)
{
    completeOnboarding();
    model = voiceModel();
    fill(*model, 24);
    ASSERT_TRUE(load(*model));
    // Shown at the bottom from the start.
    ASSERT_TRUE(waitUntil([&] { return read("messageList", "atYEnd").toBool(); }));
    EXPECT_GT(read("messageList", "contentHeight").toDouble(), 720);
    view.saveScreenshot(QStringLiteral("conversation.png"));

    QStringList tokens;
    for (int i = 0; i < 30; ++i)
        tokens.append(i % 6 == 5 ? QStringLiteral("word%1\n\n").arg(i) : QStringLiteral("word%1 ").arg(i));
    ScriptedReply stream = TestEngine::tokenStream(tokens);
    stream.headerDelay = 600ms;
    stream.chunkDelay = 60ms;
    engine().route("POST", QStringLiteral("/api/stream"), stream);

    // Only the rows on screen exist: the first messages, far above, are not built.
    for (const QString &shown : shownTexts())
        EXPECT_FALSE(shown.startsWith(QStringLiteral("Message 0"))) << "an off-screen row";

    // Nothing of the thinking row is built while the assistant does not think.
    EXPECT_FALSE(exists("thinkingBubble"));
    model->setDraft(QStringLiteral("Tell me a long story"));
    model->sendDraft();
    // While the answer is awaited, the thinking row shows at the bottom.
    ASSERT_TRUE(waitUntil([&] { return model->state() == KavrinState::thinking && shown("thinkingRow"); }));
    EXPECT_EQ(read("thinkingBubble", "text").toString(), QStringLiteral("Thinking…"));
    ASSERT_TRUE(waitUntil([&] { return read("messageList", "atYEnd").toBool(); }));
    EXPECT_FALSE(read("bubbleCaption", "truncated").toBool());
    view.saveScreenshot(QStringLiteral("thinking.png"));

    // Part-way through the answer the newest text is in view.
    const auto replyText = [&] { return model->messages()->messages().last().text; };
    ASSERT_TRUE(waitUntil([&] { return replyText().contains(QStringLiteral("word12")); }));
    ASSERT_TRUE(waitUntil([&] { return read("messageList", "atYEnd").toBool(); }, 1s));
    EXPECT_FALSE(replyText().contains(QStringLiteral("word29"))) << "checked while the reply was still streaming";
    // The reply's first row stays the same object while the reply streams in.
    const QString replyId = model->messages()->messages().last().id.toString(QUuid::WithoutBraces).toUpper();
    const auto firstReplyRow = [&]() -> QQuickItem * {
        for (QQuickItem *row : rows()) {
            if (row->property("messageId").toString() == replyId && row->property("messageFirst").toBool())
                return row;
        }
        return nullptr;
    };
    QPointer<QQuickItem> replyRow = firstReplyRow();
    ASSERT_TRUE(replyRow);

    ASSERT_TRUE(waitUntil([&] { return replyText().contains(QStringLiteral("word29")) && model->state() == KavrinState::idle; }));
    ASSERT_TRUE(waitUntil([&] { return read("messageList", "atYEnd").toBool() && !shown("thinkingRow"); }));
    EXPECT_TRUE(waitUntil([&] { return !exists("thinkingBubble"); })) << "dropped once faded out";
    // The reply's bubble is on screen, its end above the bottom anchor.
    // (A row's text reaches its document when the frame after the change is drawn.)
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(shownTexts().value(replyId).contains(QStringLiteral("word29"))) << shownTexts().value(replyId).toStdString();
    EXPECT_EQ(firstReplyRow(), replyRow.data()) << "the reply's first row was rebuilt";
    QRectF replyRect;
    for (QQuickItem *row : rows()) {
        if (row->property("messageId").toString() == replyId)
            replyRect |= row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
    }
    const QRectF list = view.sceneRect(QStringLiteral("messageList"));
    EXPECT_LE(replyRect.bottom(), list.bottom() - 14);
    EXPECT_GT(replyRect.bottom(), list.bottom() - 14 - 12 - 40);
    ASSERT_TRUE(view.settle());
    const QImage shot = view.saveScreenshot(QStringLiteral("streamed.png"));
    // Nothing of the rows that scrolled away is left over the top bar or under the composer
    // (the avatars and the thinking spinner are drawn in bright blues).
    const auto bright = [&](const QRect &area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                count += shot.pixelColor(x, y).blue() > 80 ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(bright(QRect(220, 0, 880, 8)), 0);
    EXPECT_EQ(bright(QRect(220, 708, 880, 12)), 0);
}

// A long paragraph that stays open to its end (an unclosed "*") is rendered again whole with
// every token and cut again at the width after it, a slice at a time: its last token, after a
// pause, adds a piece above the footer for a while, and the turn ends before the cut takes it
// away again. The row that is the footer in the end, made before the turn ended, shows the
// reply's latency and its copy button.
TEST_F(ChatScreenTest, AReplyCutAgainAfterItsTurnShowsItsLatencyInTheFooter)
{
    AppModel &ready = loadReady();
    // Wide and tall enough for the whole conversation: the list keeps every row's item while
    // the rows change.
    view.window()->resize(3000, 1500);
    auto *conversation = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
    ASSERT_TRUE(conversation);
    // Slices of a millisecond: the cut at the width goes on after the turn's end.
    conversation->setTimeSlice(1ms);
    const QStringList words = {QStringLiteral("motor"), QStringLiteral("local"), QStringLiteral("responde"),
                               QStringLiteral("con"), QStringLiteral("una"), QStringLiteral("explicación"),
                               QStringLiteral("larguísima,"), QStringLiteral("y"), QStringLiteral("sigue")};
    QString text = QStringLiteral("*");
    for (int i = 0; text.size() < 20000; ++i)
        text += words.at((i * 7 + i / 5) % words.size()) + u' ';
    text = text.trimmed();
    QStringList tokens;
    for (qsizetype at = 0, i = 0; at < text.size(); ++i) {
        const qsizetype length = std::min<qsizetype>(1 + (i * 37) % 64, text.size() - at);
        tokens.append(text.sliced(at, length));
        at += length;
    }
    // Every token but the last at once, then, after a pause, the last and the stream's end.
    ScriptedReply stream = TestEngine::tokenStream(tokens);
    const QList<QByteArray> events = stream.chunks;
    stream.chunks = {events.mid(0, events.size() - 2).join(), events.mid(events.size() - 2).join()};
    stream.chunkDelay = 2s;
    engine().route("POST", QStringLiteral("/api/stream"), stream);

    // How many rows the reply has when its latency comes.
    int rowsAtLatency = -1;
    QObject::connect(ready.messages(), &QAbstractItemModel::dataChanged, conversation,
                     [&](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                         if (roles.contains(ChatMessageList::LatencyMsRole))
                             rowsAtLatency = conversation->rowCountOf(1);
                     });
    ready.setDraft(QStringLiteral("Cuéntame algo largo"));
    ready.sendDraft();
    const auto replyLength = [&] { return ready.messages()->count() == 2 ? ready.messages()->messages().last().text.size() : 0; };
    ASSERT_TRUE(waitUntil([&] { return replyLength() == text.size() - tokens.last().size() && !conversation->building(); }, 60s));
    ASSERT_TRUE(view.settle());
    ASSERT_LE(read("messageList", "contentHeight").toDouble(), read("messageList", "height").toDouble());
    ASSERT_TRUE(waitUntil([&] { return ready.state() == KavrinState::idle && rowsAtLatency >= 0; }, 60s));
    ASSERT_TRUE(waitUntil([&] { return !conversation->building(); }, 60s));
    const ChatMessage reply = ready.messages()->messages().last();
    ASSERT_EQ(reply.text, text);
    ASSERT_TRUE(reply.latencyMs);
    ASSERT_GT(rowsAtLatency, conversation->rowCountOf(1)) << "the reply lost no piece after its turn";
    ASSERT_TRUE(view.settle());

    QQuickItem *footer = nullptr;
    const QString replyId = reply.id.toString(QUuid::WithoutBraces).toUpper();
    for (QQuickItem *row : rows()) {
        if (row->property("messageId").toString() == replyId && row->property("kind").toString() == QStringLiteral("footer"))
            footer = row;
    }
    ASSERT_TRUE(footer);
    auto *latency = footer->findChild<QQuickItem *>(QStringLiteral("footerLatency"));
    ASSERT_TRUE(latency);
    EXPECT_TRUE(latency->isVisible());
    EXPECT_EQ(latency->property("text").toString(), QStringLiteral("%1 ms").arg(*reply.latencyMs));
    auto *copy = footer->findChild<QQuickItem *>(QStringLiteral("copyMessageButton"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isVisible());
    view.saveScreenshot(QStringLiteral("recut-reply-footer.png"));
}

// A reply of thousands of blocks is thousands of rows, and the list makes only those on screen:
// the items that exist are as many at its end, in its middle and at its start, and as many as
// for a reply of a few hundred blocks.
TEST_F(ChatScreenTest, AReplyOfThousandsOfBlocksMakesOnlyTheRowsOnScreen)
{
    completeOnboarding();
    model = voiceModel();
    const auto reply = [](int blocks) {
        QString text;
        for (int i = 0; i < blocks; ++i) {
            text += i % 50 == 49 ? QStringLiteral("```py\nprint(%1)\n```\n\n").arg(i) : QStringLiteral("Párrafo %1.\n\n").arg(i);
        }
        return text;
    };
    model->messages()->append(ChatMessage(ChatMessage::Role::user, QStringLiteral("Muchos párrafos, por favor")));
    ChatMessage answer(ChatMessage::Role::robot, reply(300));
    model->messages()->append(answer);
    ASSERT_TRUE(load(*model));
    ASSERT_TRUE(waitUntil([&] { return read("messageList", "atYEnd").toBool(); }));
    ASSERT_TRUE(view.settle());
    const auto itemCount = [&] {
        dropReleasedViews();
        const std::function<int(QQuickItem *)> count = [&](QQuickItem *item) {
            int n = 1;
            for (QQuickItem *child : item->childItems())
                n += count(child);
            return n;
        };
        return count(view.window()->contentItem());
    };
    const int fewBlocks = itemCount();
    const int fewRows = int(rows().size());

    model->messages()->setText(answer.id, reply(6000));
    // Made into rows a slice at a time.
    ASSERT_TRUE(waitUntil([&] { return !read("conversationRows", "building").toBool(); }));
    auto *list = view.item(QStringLiteral("messageList"));
    const int modelRows = list->property("count").toInt();
    ASSERT_GT(modelRows, 6000);
    const bool atEnd = waitUntil([&] { return read("messageList", "atYEnd").toBool(); });
    ASSERT_TRUE(atEnd);
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("thousands-of-blocks-end.png"));
    const int visibleRows = int(list->height() / 20) + 2;
    EXPECT_LE(rows().size(), visibleRows) << "at the end";
    EXPECT_LE(std::abs(itemCount() - fewBlocks), fewBlocks / 5) << "items at the end, against a reply of 300 blocks";
    EXPECT_LE(std::abs(int(rows().size()) - fewRows), 4);

    // The middle and the start, as a user goes there: a press on the scroll bar's track.
    const QString userId = model->messages()->messages().first().id.toString(QUuid::WithoutBraces).toUpper();
    auto *bar = view.item(QStringLiteral("messageScrollBar"));
    for (const qreal at : {0.5, 0.0}) {
        const QPointF point = bar->mapToScene(QPointF(bar->width() / 2, 2 + at * (bar->height() - 4)));
        QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
        ASSERT_TRUE(view.settle());
        EXPECT_FALSE(read("messageList", "atYEnd").toBool()) << "at " << at;
        EXPECT_LE(rows().size(), visibleRows) << "at " << at;
        EXPECT_LE(itemCount(), fewBlocks + fewBlocks / 5) << "at " << at;
        for (QQuickItem *row : rows()) {
            const QRectF area = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            EXPECT_TRUE(area.adjusted(0, -1, 0, 1).intersects(view.sceneRect(QStringLiteral("messageList"))))
                << "a row off screen, at " << at << ": " << area.top() << " to " << area.bottom();
        }
        EXPECT_EQ(shownMessages().contains(userId), at == 0.0) << "at " << at;
    }
    view.saveScreenshot(QStringLiteral("thousands-of-blocks-start.png"));
}

// ---- Picture

TEST_F(ChatScreenTest, TheWindowIsPaintedInTheThemesColours)
{
    loadReady();
    const QImage shot = view.saveScreenshot(QStringLiteral("picture.png"));
    const auto over = [](const QColor &top, double alpha, const QColor &under) {
        return QColor::fromRgbF(top.redF() * alpha + under.redF() * (1 - alpha),
                                top.greenF() * alpha + under.greenF() * (1 - alpha),
                                top.blueF() * alpha + under.blueF() * (1 - alpha));
    };
    // The sidebar below its tabs: the surface over the window's background.
    const QColor sidebar = over(OrvantaTheme::surface(), 0.95, OrvantaTheme::bg());
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {100, 700}), sidebar, 3))
        << ViewHarness::pixel(shot, {100, 700}).name().toStdString();
    EXPECT_GT(ViewHarness::countPixels(shot, QRectF(0, 400, 210, 300), sidebar, 3), 210 * 300 * 9 / 10);
    // The top bar: the surface over the main pane's top, which is the background.
    const QColor bar = over(OrvantaTheme::surface(), 0.65, OrvantaTheme::bg());
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {600, 4}), bar, 3))
        << ViewHarness::pixel(shot, {600, 4}).name().toStdString();
    // The main pane: the background at the top of its gradient, which most of the
    // conversation's still background leaves showing.
    const QRectF paneTop(220, view.sceneRect(QStringLiteral("messageList")).top(), 870, 4);
    EXPECT_GT(ViewHarness::countPixels(shot, paneTop, OrvantaTheme::bg(), 3), 870 * 4 * 8 / 10);
    // The selected tab's fill.
    const QRectF chatRow = view.sceneRect(QStringLiteral("tab_chat"));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, chatRow.topLeft() + QPointF(4, chatRow.height() / 2)),
                                       over(OrvantaTheme::surface2(), 1, OrvantaTheme::bg()), 3));
}

} // namespace
