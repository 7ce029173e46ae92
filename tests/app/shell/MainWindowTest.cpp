// The main window as the user meets it: its size and look, and its three commands with their
// titles in both languages, run from the keyboard and from the menu, around the chat screen.
#include "NavTab.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"
#include "PortalFileChooser.h"

#include "FileDialogTesting.h"
#include "ShellTesting.h"
#include "ViewHarness.h"

#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace orvanta;
using namespace orvanta::test;

namespace {

class MainWindowTest : public ShellTest
{
protected:
    QQuickWindow *load(ViewHarness &view)
    {
        view.load(QUrl(QStringLiteral("qrc:/Orvanta/qml/Main.qml")),
                  {{QStringLiteral("model"), QVariant::fromValue(model.get())},
                   {QStringLiteral("commands"), QVariant::fromValue(commands.get())}});
        return view.window();
    }
};

TEST_F(MainWindowTest, OpensDarkAtItsDefaultSizeWithTheChatScreen)
{
    ViewHarness view;
    QQuickWindow *window = load(view);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), QStringLiteral("Orvanta"));
    EXPECT_EQ(window->size(), QSize(1100, 720));
    EXPECT_EQ(window->minimumSize(), QSize(980, 640));
    EXPECT_TRUE(view.isShown(QStringLiteral("menuBar")));

    // The chat screen fills the content, on the chat tab, over the same model.
    const QRectF content = view.sceneRect(QStringLiteral("windowContent"));
    EXPECT_EQ(view.sceneRect(QStringLiteral("chatScreen")), content);
    EXPECT_TRUE(view.isShown(QStringLiteral("sidebar")));
    EXPECT_TRUE(view.isShown(QStringLiteral("chatBody")));
    EXPECT_EQ(view.read(QStringLiteral("chatScreen"), "tab").toInt(), int(NavTab::Chat));
    EXPECT_EQ(view.read(QStringLiteral("chatScreen"), "model").value<AppModel *>(), model.get());

    const QImage shot = view.saveScreenshot(QStringLiteral("main-window.png"));
    // The sidebar at the left, the top bar at the right: the surface over the dark background.
    const auto over = [](double alpha) {
        const QColor top = OrvantaTheme::surface();
        const QColor under = OrvantaTheme::bg();
        return QColor::fromRgbF(top.redF() * alpha + under.redF() * (1 - alpha),
                                top.greenF() * alpha + under.greenF() * (1 - alpha),
                                top.blueF() * alpha + under.blueF() * (1 - alpha));
    };
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, content.bottomLeft() + QPointF(20, -20)), over(0.95), 3));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, content.topRight() + QPointF(-20, 3)), over(0.65), 3));
}

TEST_F(MainWindowTest, CommandTitlesFollowTheInterfaceLanguage)
{
    ViewHarness view;
    ASSERT_TRUE(load(view));
    // The bar shows the titles; each menu's entry is made the first time it opens.
    EXPECT_FALSE(view.exists(QStringLiteral("newChatMenuItem")));
    for (const QString &menu : {QStringLiteral("appMenu"), QStringLiteral("fileMenu"), QStringLiteral("helpMenu")}) {
        ASSERT_TRUE(view.click(menu + QStringLiteral("Title")));
        ASSERT_TRUE(waitUntil([&] { return view.read(menu, "opened").toBool(); }));
        view.keyClick(Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !view.read(menu, "visible").toBool(); }));
    }
    const struct
    {
        const char *code;
        QString newChat, settings, guide, file, help;
    } cases[] = {
        {"en", QStringLiteral("New Chat"), QStringLiteral("Orvanta Settings..."), QStringLiteral("Orvanta Guide"),
         QStringLiteral("File"), QStringLiteral("Help")},
        {"es", QStringLiteral("Nueva Conversación"), QStringLiteral("Ajustes de Orvanta..."),
         QStringLiteral("Guía de Orvanta"), QStringLiteral("Archivo"), QStringLiteral("Ayuda")},
        {"en", QStringLiteral("New Chat"), QStringLiteral("Orvanta Settings..."), QStringLiteral("Orvanta Guide"),
         QStringLiteral("File"), QStringLiteral("Help")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        OrvantaL10n::shared().setManual(QString::fromLatin1(c.code));
        EXPECT_EQ(view.read(QStringLiteral("newChatCommand"), "text").toString(), c.newChat);
        EXPECT_EQ(view.read(QStringLiteral("settingsCommand"), "text").toString(), c.settings);
        EXPECT_EQ(view.read(QStringLiteral("guideCommand"), "text").toString(), c.guide);
        EXPECT_EQ(view.read(QStringLiteral("newChatMenuItem"), "text").toString(), c.newChat);
        EXPECT_EQ(view.read(QStringLiteral("appMenu"), "title").toString(), QStringLiteral("Orvanta"));
        EXPECT_EQ(view.read(QStringLiteral("fileMenu"), "title").toString(), c.file);
        EXPECT_EQ(view.read(QStringLiteral("helpMenu"), "title").toString(), c.help);
    }
    // The menus write each command's shortcut beside it.
    EXPECT_EQ(view.read(QStringLiteral("newChatMenuItem"), "hint").toString(), QStringLiteral("Ctrl+N"));
    EXPECT_EQ(view.read(QStringLiteral("settingsMenuItem"), "hint").toString(), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(view.read(QStringLiteral("guideMenuItem"), "hint").toString(), QStringLiteral("Ctrl+?"));
}

TEST_F(MainWindowTest, CtrlNStartsANewConversation)
{
    ViewHarness view;
    ASSERT_TRUE(load(view));
    model->messages()->append(ChatMessage(ChatMessage::Role::user, QStringLiteral("Hola")));
    model->messages()->append(ChatMessage(ChatMessage::Role::robot, QStringLiteral("¡Hola!")));
    model->setDraft(QStringLiteral("a half-written question"));
    model->setStepLine(QStringLiteral("Thinking…"));
    const QString session = model->sessionId();

    view.keySequence(QKeySequence(QStringLiteral("Ctrl+N")));

    EXPECT_EQ(model->messages()->count(), 0);
    EXPECT_EQ(model->draft(), QString());
    EXPECT_EQ(model->lastReply(), QString());
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_FALSE(model->voiceMode());
    EXPECT_NE(model->sessionId(), session);
    EXPECT_TRUE(model->sessionId().startsWith(QStringLiteral("orvanta-")));

    // On an empty conversation it still starts a new session and resets the lines.
    const QString second = model->sessionId();
    model->setDraft(QStringLiteral("x"));
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_NE(model->sessionId(), second);
    EXPECT_EQ(model->draft(), QString());
    EXPECT_EQ(model->stepLine(), QStringLiteral("Listo"));
}

TEST_F(MainWindowTest, CtrlCommaAsksForTheSettingsAndCtrlQuestionOpensTheGuide)
{
    ViewHarness view;
    ASSERT_TRUE(load(view));
    QSignalSpy requests(model.get(), &AppModel::isSettingsOpenChanged);
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+,")));
    // The chat screen shows its settings tab and sets the flag back at once.
    EXPECT_EQ(requests.size(), 2);
    EXPECT_FALSE(model->isSettingsOpen());
    EXPECT_EQ(view.read(QStringLiteral("chatScreen"), "tab").toInt(), int(NavTab::Settings));
    EXPECT_TRUE(view.isShown(QStringLiteral("settingsStub")));
    // Asking again from another tab raises it again.
    ASSERT_TRUE(view.click(QStringLiteral("tab_chat")));
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(requests.size(), 4);
    EXPECT_FALSE(model->isSettingsOpen());
    EXPECT_EQ(view.read(QStringLiteral("chatScreen"), "tab").toInt(), int(NavTab::Settings));

    EXPECT_TRUE(opener.opened.isEmpty());
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+?")));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl(QString::fromLatin1(AppCommands::guideAddress)));
    EXPECT_EQ(opener.opened.first().scheme(), QStringLiteral("https"));
}

// Ctrl+Q quits from the window, as the tray says it does, also with the composer holding the
// keyboard; the application menu has Quit too, with its shortcut beside it.
TEST_F(MainWindowTest, CtrlQAndTheApplicationMenuQuit)
{
    ViewHarness view;
    ASSERT_TRUE(load(view));
    QSignalSpy quits(commands.get(), &AppCommands::quitRequested);
    model->setDraft(QStringLiteral("a draft"));
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(quits.size(), 1);

    ASSERT_TRUE(view.click(QStringLiteral("appMenuTitle")));
    ASSERT_TRUE(waitUntil([&] { return view.isShown(QStringLiteral("quitMenuItem")); }));
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("main-window-app-menu-en.png"));
    EXPECT_EQ(view.read(QStringLiteral("quitMenuItem"), "text").toString(), QStringLiteral("Quit Orvanta"));
    EXPECT_EQ(view.read(QStringLiteral("quitMenuItem"), "hint").toString(), QStringLiteral("Ctrl+Q"));
    // Settings first, Quit below it.
    EXPECT_LT(view.sceneRect(QStringLiteral("settingsMenuItem")).top(), view.sceneRect(QStringLiteral("quitMenuItem")).top());
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(view.read(QStringLiteral("quitMenuItem"), "text").toString(), QStringLiteral("Salir de Orvanta"));
    view.saveScreenshot(QStringLiteral("main-window-app-menu-es.png"));
    ASSERT_TRUE(view.click(QStringLiteral("quitMenuItem")));
    EXPECT_EQ(quits.size(), 2);
    OrvantaL10n::shared().setManual(QStringLiteral("en"));
}

// The paperclip in the real window, on a desktop with neither a portal nor a file dialog of its
// platform theme: Qt's file dialog opens over the window, which it blocks until it closes, in the
// documents folder, listing what its first filter (the one it shows) lets through, dark with
// light text in its folder field like the window under it.
TEST_F(MainWindowTest, TheFileDialogOpensOverTheWindowInTheDocumentsFolder)
{
    PortalFileChooser::setBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=") + home() + QStringLiteral("/no-bus"),
                                                            QStringLiteral("orvanta-no-bus")));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    writeFile(documents + QStringLiteral("/contract.pdf"), "%PDF-1.4");
    writeFile(documents + QStringLiteral("/notes.txt"), "notes");
    ViewHarness view;
    QQuickWindow *window = load(view);
    ASSERT_TRUE(window);
    ASSERT_TRUE(view.click(QStringLiteral("composerAttachButton")));
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownFileDialog()) != nullptr; }));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(dialog->windowHandle());
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window);
    EXPECT_EQ(QGuiApplication::modalWindow(), dialog->windowHandle());
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(documents).canonicalPath());
    ASSERT_TRUE(waitUntil([&] { return listedFiles(dialog) == QStringList{QStringLiteral("contract.pdf")}; }))
        << listedFiles(dialog).join(QLatin1Char(',')).toStdString();
    const QImage shot = grabDialog(dialog, QStringLiteral("main-window-file-dialog.png"));
    QComboBox *folder = pathBox(dialog, dialog->nameFilters().size());
    ASSERT_TRUE(folder);
    const FieldContrast seen = fieldContrast(shot, QRect(folder->mapTo(dialog, QPoint(0, 0)), folder->size()).adjusted(3, 3, -3, -3));
    EXPECT_LT(seen.fill, 0.3);
    EXPECT_GT(seen.letters, 20);

    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return shownFileDialog() == nullptr; }));
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_FALSE(view.read(QStringLiteral("composerImporter"), "active").toBool());
    PortalFileChooser::setBus(std::nullopt);
}

// The window's commands answer wherever the focus is in the window: after a click into a
// reply's text or into a code block (read-only text, which takes the focus to keep its
// selection and copy it), each command still runs from the keyboard.
class CommandsAfterAClickTest : public MainWindowTest, public ::testing::WithParamInterface<const char *>
{
protected:
    // A conversation whose reply has prose and a code block, with the onboarding done.
    QQuickItem *clickInto(ViewHarness &view)
    {
        if (model->messages()->count() == 0) {
            model->messages()->append(ChatMessage(ChatMessage::Role::user, QStringLiteral("¿Cómo listo?")));
            model->messages()->append(
                ChatMessage(ChatMessage::Role::robot, QStringLiteral("Así se listan:\n```sh\nls -la\n```")));
        }
        const QString name = QLatin1String(GetParam());
        if (!waitUntil([&] { return !shownItems(view, name).isEmpty(); }))
            return nullptr;
        // The reply's own: the last one listed.
        QQuickItem *target = shownItems(view, name).last();
        view.clickAt(target->mapToScene(QPointF(std::min<qreal>(20, target->width() / 2), target->height() / 2)));
        return target;
    }

    static QList<QQuickItem *> shownItems(ViewHarness &view, const QString &name)
    {
        QList<QQuickItem *> items;
        for (QObject *object : view.findAll(name)) {
            auto *item = qobject_cast<QQuickItem *>(object);
            if (item && item->isVisible() && item->width() > 0)
                items.append(item);
        }
        return items;
    }
};

TEST_P(CommandsAfterAClickTest, RunFromTheKeyboard)
{
    UserDefaults::standard().setBool(QStringLiteral("orvanta.onboarding.completed"), true);
    ViewHarness view;
    QQuickWindow *window = load(view);
    ASSERT_TRUE(window);

    // Ctrl+Shift+C: the conversation as Markdown on the clipboard.
    QQuickItem *clicked = clickInto(view);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(window->activeFocusItem(), clicked) << "the click gave the text the focus";
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("¿Cómo listo?")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("ls -la")));

    // Ctrl+,: the settings.
    ASSERT_TRUE(clickInto(view));
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(view.read(QStringLiteral("chatScreen"), "tab").toInt(), int(NavTab::Settings));
    ASSERT_TRUE(view.click(QStringLiteral("tab_chat")));

    // Ctrl+N: a new conversation.
    ASSERT_TRUE(clickInto(view));
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(model->messages()->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, CommandsAfterAClickTest, ::testing::Values("blockText", "codeText"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param) == "codeText" ? "CodeBlock" : "ReplyText";
                         });

TEST_F(MainWindowTest, TheMenusRunTheSameCommands)
{
    ViewHarness view;
    ASSERT_TRUE(load(view));
    model->setDraft(QStringLiteral("draft"));
    // An entry is made when its menu first opens, and taken by the list when the menu is next
    // drawn: a person clicks it once they see it.
    ASSERT_TRUE(view.click(QStringLiteral("fileMenuTitle")));
    ASSERT_TRUE(waitUntil([&] { return view.isShown(QStringLiteral("newChatMenuItem")); }));
    ASSERT_TRUE(view.settle());
    ASSERT_TRUE(view.click(QStringLiteral("newChatMenuItem")));
    EXPECT_EQ(model->draft(), QString());

    ASSERT_TRUE(view.click(QStringLiteral("appMenuTitle")));
    ASSERT_TRUE(waitUntil([&] { return view.isShown(QStringLiteral("settingsMenuItem")); }));
    ASSERT_TRUE(view.settle());
    QSignalSpy requests(model.get(), &AppModel::isSettingsOpenChanged);
    ASSERT_TRUE(view.click(QStringLiteral("settingsMenuItem")));
    EXPECT_EQ(requests.size(), 2);
    EXPECT_FALSE(model->isSettingsOpen());
    EXPECT_EQ(view.read(QStringLiteral("chatScreen"), "tab").toInt(), int(NavTab::Settings));

    ASSERT_TRUE(view.click(QStringLiteral("helpMenuTitle")));
    ASSERT_TRUE(waitUntil([&] { return view.isShown(QStringLiteral("guideMenuItem")); }));
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("main-window-help-menu.png"));
    ASSERT_TRUE(view.click(QStringLiteral("guideMenuItem")));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QString::fromLatin1(AppCommands::guideAddress))});
}

TEST_F(MainWindowTest, ThePointerGoesFromMenuToMenuAndATitleClosesItsOwnMenu)
{
    ViewHarness view;
    ASSERT_TRUE(load(view));
    // No menu open: hovering a title only lights it.
    ASSERT_TRUE(view.hover(QStringLiteral("helpMenuTitle")));
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(view.exists(QStringLiteral("helpMenu")));

    ASSERT_TRUE(view.click(QStringLiteral("appMenuTitle")));
    ASSERT_TRUE(waitUntil([&] { return view.read(QStringLiteral("appMenu"), "opened").toBool(); }));
    // With one open, the pointer on another title opens that one's menu instead.
    ASSERT_TRUE(view.hover(QStringLiteral("fileMenuTitle")));
    ASSERT_TRUE(waitUntil([&] { return view.isShown(QStringLiteral("newChatMenuItem")); }));
    EXPECT_FALSE(view.read(QStringLiteral("appMenu"), "visible").toBool());
    const QRectF title = view.sceneRect(QStringLiteral("fileMenuTitle"));
    const QRectF entry = view.sceneRect(QStringLiteral("newChatMenuItem"));
    EXPECT_GE(entry.top(), title.bottom()) << "the menu opens under its title";
    EXPECT_NEAR(entry.left(), title.left(), 12);
    // Its own title closes it, and the pointer on the others opens nothing more.
    ASSERT_TRUE(view.click(QStringLiteral("fileMenuTitle")));
    ASSERT_TRUE(waitUntil([&] { return !view.read(QStringLiteral("fileMenu"), "visible").toBool(); }));
    ASSERT_TRUE(view.hover(QStringLiteral("helpMenuTitle")));
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(view.exists(QStringLiteral("helpMenu")));
    EXPECT_FALSE(view.read(QStringLiteral("appMenu"), "visible").toBool());
}

TEST_F(MainWindowTest, TheKeyboardGoesFromMenuToMenuAndRunsAnEntry)
{
    ViewHarness view;
    ASSERT_TRUE(load(view));
    // From the first menu to the next ones, whose entries are made as each opens.
    ASSERT_TRUE(view.click(QStringLiteral("appMenuTitle")));
    ASSERT_TRUE(waitUntil([&] { return view.read(QStringLiteral("appMenu"), "opened").toBool(); }));
    view.keyClick(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return view.isShown(QStringLiteral("newChatMenuItem")); }));
    EXPECT_FALSE(view.read(QStringLiteral("appMenu"), "visible").toBool());
    view.keyClick(Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return view.isShown(QStringLiteral("guideMenuItem")); }));
    EXPECT_FALSE(view.read(QStringLiteral("fileMenu"), "visible").toBool());
    ASSERT_TRUE(view.settle());
    view.keyClick(Qt::Key_Down);
    view.keyClick(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QString::fromLatin1(AppCommands::guideAddress))});
}

} // namespace
