/*
 * Tests for the chat message bubble, driven through a ViewHarness that loads the conversation
 * rows, finds items by object name, and reads their properties, scene rectangles and grabbed
 * pixels. Most tests pass a single message map to load(), which fills the fixture's shown list and
 * sets the background first. Checks are made against the theme colours and fixed layout numbers.
 * Two tests instead feed a ChatMessageList through conversationListSource. They follow rows as a
 * reply's text grows, and record which rows the list builds and at what height. The picture tests
 * also check MessagePictureProvider's stored count, which goes back to zero when a picture can't
 * be read or its view is gone.
 */
#include "ChatViewTesting.h"
#include "OrvantaTest.h"
#include "RunTask.h"
#include "ViewHarness.h"

#include "ChatMessageList.h"
#include "MessagePictureProvider.h"
#include "OrvantaTheme.h"

#include "markdown/ChatBubbleText.h"
#include "platform/UserAccount.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using orvanta::ChatBubbleText;
using orvanta::ChatMessage;
using orvanta::ChatMessageList;
using orvanta::OrvantaTheme;
using orvanta::test::ViewHarness;
using orvanta::test::bubbleMessage;
using orvanta::test::clipboardText;
using orvanta::test::conversationListSource;
using orvanta::test::shownText;
using orvanta::test::waitUntil;

// Each test makes its own ViewHarness. The fixture keeps shown, the list that load() fills, so
// copied() can ask the rows about the first message's id. copied() therefore needs load() to have
// run with a non-blank message, or shown.messages() is empty and first() has nothing to return.
class MessageBubbleTest : public orvanta::test::OrvantaTest
{
protected:
    // The message alone in the conversation's list, as the chat shows it.
    QObject *load(ViewHarness &view, const QVariantMap &message)
    {
        // The background is set before loading so that pixels outside the rounded bubble and
        // picture corners compare equal to the theme's bg in the picture checks.
        view.setBackground(OrvantaTheme::bg());
        // The returned object is the list root. Tests treat null as a failed load, and the
        // blank-message test reads its count property.
        return orvanta::test::loadMessage(view, shown, message);
    }

    // Copy state and copiedDuration live on the rows item named conversationRows, not on the
    // bubble, so tests look it up there.
    static QObject *rowsOf(ViewHarness &view) { return view.find(QStringLiteral("conversationRows")); }
    bool copied(ViewHarness &view) const
    {
        // Starts false so that a failed invokeMethod, such as an unknown method or a missing rows
        // item, reads as not copied.
        bool result = false;
        // The id is passed without braces, the same form replyBlock compares against.
        QMetaObject::invokeMethod(rowsOf(view), "isCopied", Q_RETURN_ARG(bool, result),
                                  Q_ARG(QString, shown.messages().first().id.toString(QUuid::WithoutBraces)));
        return result;
    }

    ChatMessageList shown;

    static QVariantMap message(const QString &role, const QString &text, const QVariantMap &extra = {})
    {
        // Keys in extra overwrite those bubbleMessage sets for the same role and text, so a test
        // can add latencyMs, sources or imageData.
        QVariantMap properties = bubbleMessage(role, text);
        properties.insert(extra);
        return properties;
    }

    // A button's parts are named by appending a suffix to the button's name, so the copy button's
    // text is read from copyMessageButtonLabel.
    static QString label(ViewHarness &view, const QString &button)
    {
        return view.read(button + QStringLiteral("Label"), "text").toString();
    }
    // Same suffix scheme: the copy button's icon name comes from copyMessageButtonSymbol.
    static QString symbol(ViewHarness &view, const QString &button)
    {
        return view.read(button + QStringLiteral("Symbol"), "symbol").toString();
    }
};

// The copy button's object name, shared by the footer, clipboard and context-menu tests.
const QString copyButton = QStringLiteral("copyMessageButton");


// The row showing block `block` of the message with id `id`.
QQuickItem *replyBlock(ViewHarness &view, const QUuid &id, int block)
{
    // Rows are named row0 up to count − 1. findAll is used because several items can carry the
    // same row name.
    const int rows = view.root()->property("count").toInt();
    for (int row = 0; row < rows; ++row) {
        for (QObject *item : view.findAll(QStringLiteral("row%1").arg(row))) {
            // The id comparison ignores case, so a row's messageId in another case still matches.
            // Rows of other messages are skipped.
            if (item->property("messageId").toString().compare(id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive) != 0)
                continue;
            if (auto *found = item->findChild<QQuickItem *>(QStringLiteral("markdownBlock%1").arg(block)))
                return found;
        }
    }
    // Null when no row of that message has that block, for example a block index past the reply's
    // last block.
    return nullptr;
}

// A robot reply with latencyMs 320 and two sources shows the sources joined by " · ", the latency
// as "320 ms", and the copy button with its label, icon and tip.
TEST_F(MessageBubbleTest, FooterShowsSourcesLatencyAndTheCopyButton)
{
    ViewHarness view({520, 160});
    ASSERT_TRUE(load(view, message(QStringLiteral("robot"), QStringLiteral("Según tus notas, sí."),
                                   {{QStringLiteral("latencyMs"), 320},
                                    {QStringLiteral("sources"), QStringList{"notas.md", "plan.pdf"}}})));
    view.saveScreenshot(QStringLiteral("bubble-robot-footer.png"));

    EXPECT_TRUE(view.isShown(QStringLiteral("footerSources")));
    EXPECT_EQ(view.read(QStringLiteral("footerSources"), "text").toString(), QStringLiteral("notas.md · plan.pdf"));
    EXPECT_EQ(view.read(QStringLiteral("footerSources"), "color").value<QColor>(), OrvantaTheme::ice());
    EXPECT_TRUE(view.isShown(QStringLiteral("footerLatency")));
    EXPECT_EQ(view.read(QStringLiteral("footerLatency"), "text").toString(), QStringLiteral("320 ms"));
    // The latency colour is compared with a tolerance of 1 rather than exactly.
    EXPECT_TRUE(ViewHarness::sameColor(view.read(QStringLiteral("footerLatency"), "color").value<QColor>(),
                                       OrvantaTheme::textDim(), 1));
    EXPECT_TRUE(view.isShown(copyButton));
    EXPECT_EQ(label(view, copyButton), QStringLiteral("Copiar"));
    EXPECT_EQ(symbol(view, copyButton), QStringLiteral("doc.on.doc"));
    EXPECT_EQ(view.read(copyButton, "tip").toString(), QStringLiteral("Copiar mensaje al portapapeles"));

    // In order, left to right, below the bubble.
    const QRectF bubble = view.sceneRect(QStringLiteral("bubble"));
    const QRectF sources = view.sceneRect(QStringLiteral("footerSources"));
    const QRectF latency = view.sceneRect(QStringLiteral("footerLatency"));
    const QRectF copy = view.sceneRect(copyButton);
    // Sources start at the bubble's left edge. Each part then ends before the next begins, and the
    // copy button sits at least 6 below the bubble, with half a pixel of slack.
    EXPECT_NEAR(sources.left(), bubble.left(), 0.5);
    EXPECT_LT(sources.right(), latency.left());
    EXPECT_LT(latency.right(), copy.left());
    EXPECT_GE(copy.top(), bubble.bottom() + 6 - 0.5);
}

// An empty sources list and no latencyMs hide both footer parts, but the copy button is still
// shown.
TEST_F(MessageBubbleTest, FooterLeavesOutWhatTheMessageLacks)
{
    ViewHarness view({520, 160});
    ASSERT_TRUE(load(view, message(QStringLiteral("robot"), QStringLiteral("Hola"),
                                   {{QStringLiteral("sources"), QStringList{}}})));
    EXPECT_FALSE(view.isShown(QStringLiteral("footerSources")));
    EXPECT_FALSE(view.isShown(QStringLiteral("footerLatency")));
    EXPECT_TRUE(view.isShown(copyButton));
}

TEST_F(MessageBubbleTest, CopyPutsTheRawTextOnTheClipboardAndTheLabelRevertsAfterItsTime)
{
    // The text holds a code fence, so the clipboard check proves the raw markdown is copied, not
    // the rendered text.
    const QString text = QStringLiteral("Hecho:\n```sh\nmake\n```");
    ViewHarness view({520, 240});
    QObject *bubble = load(view, message(QStringLiteral("robot"), text));
    ASSERT_TRUE(bubble);
    EXPECT_EQ(rowsOf(view)->property("copiedDuration").toInt(), 1800);
    // Something else is put on the clipboard first, so equality afterwards can only come from the
    // click.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

    ASSERT_TRUE(view.click(copyButton));
    EXPECT_EQ(clipboardText(), text);
    EXPECT_EQ(label(view, copyButton), QStringLiteral("¡Copiado!"));
    EXPECT_EQ(symbol(view, copyButton), QStringLiteral("checkmark.circle.fill"));
    view.settle();
    view.saveScreenshot(QStringLiteral("bubble-copied.png"));

    QElapsedTimer clock;
    clock.start();
    // The clock starts after the click, settle and screenshot. So the lower bound of 1500 stays
    // below the 1800 duration, leaving room for the time already spent.
    EXPECT_TRUE(orvanta::test::waitUntil([&] { return label(view, copyButton) == QStringLiteral("Copiar"); }, std::chrono::milliseconds(20000)));
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_EQ(symbol(view, copyButton), QStringLiteral("doc.on.doc"));
}

TEST_F(MessageBubbleTest, ASecondCopyDoesNotExtendTheFirstFeedback)
{
    ViewHarness view({520, 160});
    QObject *bubble = load(view, message(QStringLiteral("user"), QStringLiteral("Hola")));
    ASSERT_TRUE(bubble);
    // copiedDuration is set before each click, so each click schedules its own reset: 300 ms for
    // the first and 60000 for the second.
    rowsOf(view)->setProperty("copiedDuration", 300);
    ASSERT_TRUE(view.click(copyButton));
    // The second copy schedules a far later reset; the first one still ends the feedback.
    rowsOf(view)->setProperty("copiedDuration", 60000);
    ASSERT_TRUE(view.click(copyButton));
    // Right after the second click the message still reads as copied. The wait that follows is far
    // shorter than 60000 ms, so only the first reset can end it.
    EXPECT_TRUE(copied(view));
    EXPECT_TRUE(orvanta::test::waitUntil([&] { return !copied(view); }, std::chrono::milliseconds(20000)));
}

TEST_F(MessageBubbleTest, TheContextMenuCopiesTheWholeMessage)
{
    const QString text = QStringLiteral("Uno\n```\ndos\n```\ntres");
    ViewHarness view({520, 320});
    QObject *bubble = load(view, message(QStringLiteral("robot"), text));
    ASSERT_TRUE(bubble);

    // A right click on the bubble opens a menu. Its item appears asynchronously, hence the wait.
    ASSERT_TRUE(view.click(QStringLiteral("bubble"), Qt::RightButton));
    EXPECT_TRUE(orvanta::test::waitUntil([&] { return view.isShown(QStringLiteral("copyMessageItem")); }, std::chrono::milliseconds(20000)));
    EXPECT_EQ(view.read(QStringLiteral("copyMessageItem"), "text").toString(), QStringLiteral("Copiar mensaje completo"));
    view.saveScreenshot(QStringLiteral("bubble-menu.png"));
    ASSERT_TRUE(view.click(QStringLiteral("copyMessageItem")));

    EXPECT_EQ(clipboardText(), text);
    // Copying from the menu sets the same copied state as the button, so the footer label switches
    // too.
    EXPECT_TRUE(copied(view));
    EXPECT_EQ(label(view, copyButton), QStringLiteral("¡Copiado!"));
}

TEST_F(MessageBubbleTest, UserMessagesSitRightWithTheUsersInitial)
{
    ViewHarness view({520, 120});
    ASSERT_TRUE(load(view, message(QStringLiteral("user"), QStringLiteral("¿Qué tal?"))));
    view.saveScreenshot(QStringLiteral("bubble-user.png"));

    EXPECT_FALSE(view.isShown(QStringLiteral("assistantMark")));
    ASSERT_TRUE(view.isShown(QStringLiteral("userAvatar")));
    const QRectF avatar = view.sceneRect(QStringLiteral("userAvatar"));
    // The avatar hugs the right edge: x = 520 − 24 = 496, y = 2, 24 square.
    EXPECT_EQ(avatar, QRectF(520 - 24, 2, 24, 24));
    EXPECT_EQ(view.read(QStringLiteral("userInitial"), "text").toString(),
              ChatBubbleText::userInitial(orvanta::UserAccount::fullUserName()));

    const QRectF bubble = view.sceneRect(QStringLiteral("bubble"));
    // The bubble ends a gap of 10 before the avatar: 520 − 24 − 10 = 486.
    EXPECT_NEAR(bubble.right(), 520 - 24 - 10, 0.5);
    EXPECT_EQ(bubble.top(), 0);
    // Trailing: the footer ends where the bubble ends.
    EXPECT_NEAR(view.sceneRect(QStringLiteral("footer")).right(), bubble.right(), 0.5);
    EXPECT_EQ(view.findAll(QStringLiteral("blockText")).first()->property("color").value<QColor>(), QColor(Qt::white));

    // The bubble's fill: faint at 0.85 over the background.
    const QImage shot = view.grab();
    const QColor faint = OrvantaTheme::faint();
    const QColor bg = OrvantaTheme::bg();
    // Each channel is blended as faint × 0.85 + bg × 0.15. For example, a faint channel of 1.0
    // over a bg channel of 0.0 gives 0.85.
    const QColor expected = QColor::fromRgbF(faint.redF() * 0.85f + bg.redF() * 0.15f,
                                             faint.greenF() * 0.85f + bg.greenF() * 0.15f,
                                             faint.blueF() * 0.85f + bg.blueF() * 0.15f);
    // Sampled 6 in from the bubble's left edge at mid height, clear of the rounded corners and of
    // the text inset. The tolerance of 3 allows for blending rounding.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {bubble.left() + 6, bubble.center().y()}), expected, 3));
}

TEST_F(MessageBubbleTest, AssistantMessagesSitLeftBesideTheBrandMark)
{
    ViewHarness view({520, 120});
    ASSERT_TRUE(load(view, message(QStringLiteral("robot"), QStringLiteral("Claro, te ayudo."))));
    view.saveScreenshot(QStringLiteral("bubble-robot.png"));

    EXPECT_FALSE(view.isShown(QStringLiteral("userAvatar")));
    ASSERT_TRUE(view.isShown(QStringLiteral("assistantMark")));
    // The assistant mark sits at the left edge, at the same y of 2 and size of 24 as the user
    // avatar.
    EXPECT_EQ(view.sceneRect(QStringLiteral("assistantMark")), QRectF(0, 2, 24, 24));
    const QRectF bubble = view.sceneRect(QStringLiteral("bubble"));
    // 34 = the mark's width 24 plus the gap of 10.
    EXPECT_EQ(bubble.left(), 34);
    EXPECT_EQ(view.read(QStringLiteral("bubble"), "radius").toReal(), 16);
    EXPECT_EQ(view.findAll(QStringLiteral("blockText")).first()->property("color").value<QColor>(), OrvantaTheme::text());

    // The picture check: the bubble is drawn in surface2, its text inset 14 and 10.
    const QImage shot = view.grab();
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {bubble.left() + 6, bubble.center().y()}),
                                       OrvantaTheme::surface2(), 2));
    // One pixel inside the top-left corner lies outside the radius-16 curve, so it shows the
    // background.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {bubble.left() + 1, bubble.top() + 1}),
                                       OrvantaTheme::bg(), 2)) << "rounded corner";
    const QRectF text = view.sceneRect(QStringLiteral("markdownBlock0"));
    // The first markdown block starts 14 in from the left and 10 down. The bubble ends 10 below
    // the block, with half a pixel of slack.
    EXPECT_EQ(text.topLeft(), bubble.topLeft() + QPointF(14, 10));
    EXPECT_NEAR(bubble.bottom(), text.bottom() + 10, 0.5);
}

TEST_F(MessageBubbleTest, LongTextWrapsWithinTheRoomLeftBesideTheAvatar)
{
    ViewHarness view({400, 200});
    ASSERT_TRUE(load(view, message(QStringLiteral("robot"),
                                   QStringLiteral("Una respuesta larga que no cabe en una sola línea del globo y "
                                                  "tiene que partirse en varias dentro del espacio que queda."))));
    // 400 less the mark (24), two gaps (10 each) and the 40 kept free on the far side.
    EXPECT_NEAR(view.sceneRect(QStringLiteral("bubble")).width(), 400 - 24 - 10 - 10 - 40, 0.5);
    // More than one line proves the text wrapped within the narrowed width rather than widening
    // the bubble.
    EXPECT_GT(view.findAll(QStringLiteral("blockText")).first()->property("lineCount").toInt(), 1);
}

TEST_F(MessageBubbleTest, SystemMessagesAreCentredBadgesChosenByTheirText)
{
    struct Case
    {
        QString text;
        QString shown;
        QString symbol;
        QColor color;
        // Whether the symbol should be rotating.
        bool turns;
    };
    // The leading emoji of each text picks the symbol and colour and is dropped from the shown
    // text. Only the hourglass case spins.
    const QList<Case> cases = {
        {QStringLiteral("⏳ Indexando plan.pdf…"), QStringLiteral("Indexando plan.pdf…"),
         QStringLiteral("arrow.triangle.2.circlepath"), OrvantaTheme::ice(), true},
        {QStringLiteral("❌ Error: indexado incompleto"), QStringLiteral("Error: indexado incompleto"),
         QStringLiteral("exclamationmark.triangle.fill"), OrvantaTheme::ember(), false},
        {QStringLiteral("✅ Listo"), QStringLiteral("Listo"), QStringLiteral("checkmark.circle.fill"),
         OrvantaTheme::moss(), false},
        {QStringLiteral("📄 notas.md"), QStringLiteral("notas.md"), QStringLiteral("doc.text.fill"),
         OrvantaTheme::ice(), false},
    };
    for (const Case &c : cases) {
        ViewHarness view({520, 60});
        QObject *bubble = load(view, message(QStringLiteral("system"), c.text));
        ASSERT_TRUE(bubble);
        EXPECT_EQ(view.read(QStringLiteral("systemBadgeText"), "text").toString(), c.shown);
        EXPECT_EQ(view.read(QStringLiteral("systemBadgeSymbol"), "symbol").toString(), c.symbol);
        EXPECT_EQ(view.read(QStringLiteral("systemBadgeSymbol"), "color").value<QColor>(), c.color);
        EXPECT_EQ(view.read(QStringLiteral("systemBadgeRow"), "isSpinning").toBool(), c.turns) << c.text.toStdString();
        // System messages show a badge instead of a bubble and footer.
        EXPECT_FALSE(view.exists(QStringLiteral("bubble")));
        EXPECT_FALSE(view.exists(QStringLiteral("footer")));

        // Once it has grown in.
        EXPECT_TRUE(orvanta::test::waitUntil([&] { return view.read(QStringLiteral("systemBadge"), "scale").toReal() == 1.0; }, std::chrono::milliseconds(20000)));
        const QRectF badge = view.sceneRect(QStringLiteral("systemBadge"));
        // Centred in the 520 view: 520 / 2 = 260, within 1.
        EXPECT_NEAR(badge.center().x(), 260, 1) << c.text.toStdString();
        EXPECT_EQ(badge.top(), 4);
        if (c.turns) {
            // A spinning symbol is proven by its rotation changing from this reading.
            const qreal before = view.read(QStringLiteral("systemBadgeSymbol"), "rotation").toReal();
            EXPECT_TRUE(orvanta::test::waitUntil([&] { return view.read(QStringLiteral("systemBadgeSymbol"), "rotation").toReal() != before; }, std::chrono::milliseconds(20000)));
            view.saveScreenshot(QStringLiteral("bubble-system-progress.png"));
        }
    }
}

TEST_F(MessageBubbleTest, ABlankMessageWithoutAPictureShowsNothing)
{
    for (const QString &role : {QStringLiteral("user"), QStringLiteral("robot"), QStringLiteral("system")}) {
        ViewHarness view({520, 60});
        // Text of only whitespace, with no picture, makes no row for any of the three roles.
        QObject *list = load(view, message(role, QStringLiteral(" \n\t")));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->property("count").toInt(), 0) << role.toStdString();
        EXPECT_FALSE(view.exists(QStringLiteral("bubble"))) << role.toStdString();
        EXPECT_FALSE(view.exists(QStringLiteral("systemBadge"))) << role.toStdString();
    }
}

TEST_F(MessageBubbleTest, APictureShowsFromMemoryAboveTheBubble)
{
    // Wide: filling 280 × 180 crops a quarter off each side, so the blue ends never show.
    const QColor red(200, 30, 40);
    // A 400 × 100 image, red in the middle 200 and blue for 100 at each end. Scaled to height 180
    // it is 720 wide with blue over 0–180 and 540–720. The middle 280, from 220 to 500, is all
    // red.
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(red);
    QPainter(&wide).fillRect(0, 0, 100, 100, Qt::blue);
    QPainter(&wide).fillRect(300, 0, 100, 100, Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");

    ViewHarness view({520, 280});
    ASSERT_TRUE(load(view, message(QStringLiteral("user"), QStringLiteral("¿Qué ves?"),
                                   {{QStringLiteral("imageData"), bytes}})));
    view.saveScreenshot(QStringLiteral("bubble-picture.png"));

    ASSERT_TRUE(view.isShown(QStringLiteral("messagePicture")));
    const QString source = view.read(QStringLiteral("messagePicture"), "source").toUrl().toString();
    // The picture is served from memory through the messagepictures image provider, not loaded
    // from a file.
    EXPECT_TRUE(source.startsWith(QStringLiteral("image://messagepictures/"))) << source.toStdString();
    const QRectF picture = view.sceneRect(QStringLiteral("messagePicture"));
    EXPECT_EQ(picture.size(), QSizeF(280, 180));
    // For a user message the picture's right edge lines up with the bubble's: 520 − 24 − 10 = 486.
    EXPECT_NEAR(picture.right(), 520 - 34, 0.5);
    EXPECT_LT(picture.bottom(), view.sceneRect(QStringLiteral("bubble")).top());

    const QImage shot = view.grab();
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, picture.center()), red, 3));
    // Filled edge to edge with the middle of the picture, corners cut round.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {picture.left() + 1, picture.center().y()}), red, 3));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {picture.right() - 1, picture.center().y()}), red, 3));
    // Counts pixels within 40 of blue inside the picture's rect. None means the blue ends were
    // cropped away.
    EXPECT_EQ(ViewHarness::countPixels(shot, picture, Qt::blue, 40), 0);
    // One pixel inside the top-left corner shows the background, so the picture's corners are cut
    // round.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, picture.topLeft() + QPointF(1, 1)), OrvantaTheme::bg(), 3));
}

TEST_F(MessageBubbleTest, APictureWithoutTextShowsOnlyThePictureAndTheFooter)
{
    ViewHarness view({520, 240});
    ASSERT_TRUE(load(view, message(QStringLiteral("user"), QString(),
                                   {{QStringLiteral("imageData"), orvanta::test::pngBytes({64, 64}, Qt::blue)},
                                    {QStringLiteral("latencyMs"), 12}})));
    // With no text there is no bubble and no copy button. The picture and the latency still show.
    EXPECT_TRUE(view.isShown(QStringLiteral("messagePicture")));
    EXPECT_FALSE(view.isShown(QStringLiteral("bubble")));
    EXPECT_TRUE(view.isShown(QStringLiteral("footerLatency")));
    EXPECT_FALSE(view.isShown(copyButton));
}

TEST_F(MessageBubbleTest, BytesThatAreNoPictureShowNoPicture)
{
    ViewHarness view({520, 160});
    ASSERT_TRUE(load(view, message(QStringLiteral("user"), QStringLiteral("Mira"),
                                   {{QStringLiteral("imageData"), QByteArray("not a picture")}})));
    EXPECT_FALSE(view.isShown(QStringLiteral("messagePicture")));
    // With no readable picture, no room is kept above the bubble, so it starts at the top.
    EXPECT_EQ(view.sceneRect(QStringLiteral("bubble")).top(), 0);
    // Bytes that don't decode leave nothing stored in the provider.
    EXPECT_EQ(orvanta::MessagePictureProvider::storedCount(), 0);
}

// The chat body's way: the rows of every message of the messages list model, one after the
// other, pictures included; a growing reply changes its rows in place.
TEST_F(MessageBubbleTest, BubblesOfTheMessagesListFollowTheirRow)
{
    ChatMessageList messages;
    // The question carries a picture, so the provider holds exactly one stored picture while the
    // view exists.
    ChatMessage question(ChatMessage::Role::user, QStringLiteral("¿Qué es esto?"));
    question.imageData = orvanta::test::pngBytes({50, 50}, QColor(20, 160, 60));
    ChatMessage answer(ChatMessage::Role::robot, QStringLiteral("Una"));
    messages.append(question);
    messages.append(answer);

    {
        ViewHarness view({520, 420});
        view.setBackground(OrvantaTheme::bg());
        ASSERT_TRUE(view.loadSource(conversationListSource, {{QStringLiteral("messages"), QVariant::fromValue(&messages)}}));
        EXPECT_TRUE(view.isShown(QStringLiteral("messagePicture")));
        EXPECT_EQ(orvanta::MessagePictureProvider::storedCount(), 1);
        // Keeps the reply's first block item so the test can later prove the same item was
        // updated, not rebuilt.
        QQuickItem *firstBlock = replyBlock(view, answer.id, 0);
        ASSERT_TRUE(firstBlock);

        // Three updates grow the reply. The last one splits into a paragraph block and a list
        // block.
        for (const QString &text : {QStringLiteral("Una planta"), QStringLiteral("Una planta **verde**."),
                                    QStringLiteral("Una planta **verde**.\n\n- hoja")})
            messages.setText(answer.id, text);
        view.settle();
        view.saveScreenshot(QStringLiteral("bubble-list.png"));

        // The same row, its text changed in place.
        EXPECT_EQ(replyBlock(view, answer.id, 0), firstBlock);
        const QList<QObject *> texts = view.findAll(QStringLiteral("blockText"));
        // Three texts: one for the question and two for the reply's blocks.
        ASSERT_EQ(texts.size(), 3);
        // The shown text drops the bold markers, so "**verde**" reads as plain "verde".
        EXPECT_EQ(shownText(qobject_cast<QQuickItem *>(replyBlock(view, answer.id, 0)->findChild<QQuickItem *>(QStringLiteral("blockText")))),
                  QStringLiteral("Una planta verde."));
        EXPECT_EQ(shownText(qobject_cast<QQuickItem *>(replyBlock(view, answer.id, 1)->findChild<QQuickItem *>(QStringLiteral("blockText")))),
                  QStringLiteral("hoja"));
        // The bubble goes on from one row to the next, as wide as its widest line.
        const QList<QObject *> slices = view.findAll(QStringLiteral("bubble"));
        // One slice per text block: index 0 for the question, 1 and 2 for the reply's two blocks.
        ASSERT_EQ(slices.size(), 3);
        const QRectF first = qobject_cast<QQuickItem *>(slices.at(1)->parent())->mapRectToScene(QRectF(0, 0, 1, 1));
        const QRectF second = qobject_cast<QQuickItem *>(slices.at(2)->parent())->mapRectToScene(QRectF(0, 0, 1, 1));
        // The reply's slices share a left edge and a width, so they read as one bubble across
        // rows.
        EXPECT_EQ(first.left(), second.left());
        EXPECT_EQ(qobject_cast<QQuickItem *>(slices.at(1)->parent())->width(), qobject_cast<QQuickItem *>(slices.at(2)->parent())->width());
    }
    // Gone with its view.
    EXPECT_EQ(orvanta::MessagePictureProvider::storedCount(), 0);
}

// A list asks a row's height as soon as the row is made: a row has its real height then, so a
// list of long messages makes the rows that fit and no others, each once.
TEST_F(MessageBubbleTest, ARowHasItsHeightAsSoonAsItIsMade)
{
    ChatMessageList messages;
    const QString answer = QStringLiteral(
        "# Plan\n\nA paragraph long enough to wrap onto a second line inside the bubble, with **bold** "
        "words and `code`.\n\n- one\n- two\n- three\n\n```python\nprint(1)\nprint(2)\n```\n\n1. first\n2. second\n\n"
        "> a quote\n\n---\n\nLast words.");
    // Twelve messages alternate between short user questions and a long markdown reply with
    // headings, lists, code, a quote and a rule.
    for (int i = 0; i < 12; ++i)
        messages.append(ChatMessage(i % 2 == 0 ? ChatMessage::Role::user : ChatMessage::Role::robot,
                                    i % 2 == 0 ? QStringLiteral("Question %1?").arg(i) : answer));

    ViewHarness view({520, 420});
    view.setBackground(OrvantaTheme::bg());
    // holdUntilBuilt is passed to the list source, which records each row it makes in its made
    // property.
    ASSERT_TRUE(view.loadSource(conversationListSource, {{QStringLiteral("messages"), QVariant::fromValue(&messages)},
                                                         {QStringLiteral("holdUntilBuilt"), true}}));
    ASSERT_TRUE(waitUntil([&] { return view.root()->property("count").toInt() > 0; }));
    view.settle();

    // Each entry is a map with the row index and the height the row had when it was made.
    const QVariantList made = view.root()->property("made").toList();
    ASSERT_FALSE(made.isEmpty());
    QSet<int> rows;
    qreal reached = 0;
    for (const QVariant &entry : made) {
        const QVariantMap row = entry.toMap();
        const int index = row.value(QStringLiteral("row")).toInt();
        // A row index seen twice means the list made that row again.
        EXPECT_FALSE(rows.contains(index)) << "row " << index << " made twice";
        rows.insert(index);
        QQuickItem *item = view.item(QStringLiteral("row%1").arg(index));
        ASSERT_TRUE(item) << "row " << index << " made, then dropped";
        // The height at creation must equal the row's height now, so the row never changed height
        // after the list asked for it.
        EXPECT_EQ(row.value(QStringLiteral("height")).toDouble(), item->height()) << "row " << index;
        // reached tracks the lowest bottom edge among the rows made.
        reached = std::max(reached, item->y() + item->height());
    }
    // The rows from the top down to the first that reaches past the bottom, and no more.
    for (int index = 0; index < rows.size(); ++index)
        EXPECT_TRUE(rows.contains(index)) << "row " << index << " was not made";
    // Rows were made down to at least the 420 view height. The last made row starts above 420, so
    // no row wholly below the view was made.
    EXPECT_GE(reached, 420);
    EXPECT_LT(view.item(QStringLiteral("row%1").arg(rows.size() - 1))->y(), 420);
}

} // namespace
