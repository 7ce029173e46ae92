// The code blocks of a message: their label, their code in a monospaced font scrolling sideways,
// the long ones in pieces, their copy button, and a streamed block's code after every frame. Shown
// in a message of the conversation's list, as the chat shows them.
#include "ChatViewTesting.h"
#include "OrvantaTest.h"
#include "RunTask.h"
#include "ViewHarness.h"

#include "ConversationRows.h"
#include "OrvantaTheme.h"

#include "markdown/ChatBubbleText.h"

#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using orvanta::OrvantaTheme;
using orvanta::test::ViewHarness;
using orvanta::test::bubbleMessage;
using orvanta::test::clipboardText;
using orvanta::test::waitUntil;

class CodeBlockTest : public orvanta::test::OrvantaTest
{
protected:
    QObject *load(ViewHarness &view, const QVariantMap &message)
    {
        view.setBackground(OrvantaTheme::bg());
        return orvanta::test::loadMessage(view, shown, message);
    }

    orvanta::ChatMessageList shown;

    static QVariantMap message(const QString &role, const QString &text)
    {
        return bubbleMessage(role, text);
    }

    static QString label(ViewHarness &view, const QString &button)
    {
        return view.read(button + QStringLiteral("Label"), "text").toString();
    }
    static QString symbol(ViewHarness &view, const QString &button)
    {
        return view.read(button + QStringLiteral("Symbol"), "symbol").toString();
    }
};

const QString copyButton = QStringLiteral("copyMessageButton");

// The contrast ratio of two colours, as their relative luminances give it.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
const QString codeCopyButton = QStringLiteral("codeCopyButton");

TEST_F(CodeBlockTest, CodeBlocksAreLabelledWithTheirLanguageOrCode)
{
    ViewHarness view({560, 360});
    ASSERT_TRUE(load(view, message(QStringLiteral("robot"),
                                   QStringLiteral("Mira:\n```json\n{\"a\": 1}\n```\nY sin lenguaje:\n```\nls -la\n```"))));
    view.saveScreenshot(QStringLiteral("bubble-code.png"));

    const QList<QObject *> labels = view.findAll(QStringLiteral("codeLanguage"));
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.at(0)->property("text").toString(), QStringLiteral("JSON"));
    EXPECT_EQ(labels.at(1)->property("text").toString(), QStringLiteral("CODE"));
    EXPECT_EQ(labels.at(0)->property("color").value<QColor>(), OrvantaTheme::ice());

    const QList<QObject *> code = view.findAll(QStringLiteral("codeText"));
    ASSERT_EQ(code.size(), 2);
    EXPECT_EQ(code.at(0)->property("text").toString(), QStringLiteral("{\"a\": 1}"));
    EXPECT_EQ(code.at(1)->property("text").toString(), QStringLiteral("ls -la"));
    const QFont codeFont = code.at(0)->property("font").value<QFont>();
    EXPECT_EQ(codeFont.pixelSize(), 12);
    // Monospaced as a reader sees it, whatever the face says of itself: the theme's code
    // family, installed, every letter as wide as any other.
    EXPECT_EQ(QFontInfo(codeFont).family(), OrvantaTheme::monoFamily());
    const QFontMetricsF metrics(codeFont);
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("WWWW")));

    // Prose, code, prose, code, in order.
    const auto *rows = qobject_cast<QAbstractItemModel *>(view.find(QStringLiteral("conversationRows")));
    ASSERT_TRUE(rows);
    QStringList kinds;
    for (int row = 0; row < rows->rowCount(); ++row)
        kinds.append(rows->data(rows->index(row, 0), orvanta::ConversationRows::KindRole).toString());
    EXPECT_EQ(kinds, (QStringList{"prose", "codeHeader", "code", "prose", "codeHeader", "code", "footer"}));
}

TEST_F(CodeBlockTest, LongCodeLinesScrollSidewaysInsteadOfWrapping)
{
    ViewHarness view({420, 240});
    const QString line = QStringLiteral("let veryLongName = computeSomethingWithAVeryLongFunctionName(argumentOne, argumentTwo)");
    ASSERT_TRUE(load(view, message(QStringLiteral("robot"), QStringLiteral("```swift\n%1\n```").arg(line))));
    view.saveScreenshot(QStringLiteral("bubble-code-long.png"));

    QQuickItem *scroll = view.item(QStringLiteral("codeScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_EQ(view.read(QStringLiteral("codeText"), "lineCount").toInt(), 1);
    const qreal room = scroll->property("contentWidth").toReal() - scroll->width();
    ASSERT_GT(room, 50);
    // The code block spans the bubble's room, not the window.
    EXPECT_LE(view.sceneRect(QStringLiteral("bubble")).right(), 420 - 40 - 10 + 0.5);

    const QPointF centre = view.sceneRect(QStringLiteral("codeScroll")).center();
    QWheelEvent wheel(centre, view.window()->mapToGlobal(centre), QPoint(-400, 0), QPoint(-400, 0),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(view.window(), &wheel);
    EXPECT_NEAR(scroll->property("contentX").toReal(), std::min<qreal>(400, room), 0.5);
}

// A long code block lays out in pieces of whole lines, stacked as one block; its copy button
// still copies all of it.
TEST_F(CodeBlockTest, ALongCodeBlockShowsInPiecesAndCopiesWhole)
{
    QStringList lines;
    for (int i = 0; i < 450; ++i)
        lines.append(QStringLiteral("línea %1 = valor(%1)").arg(i));
    const QString code = lines.join(u'\n');
    ViewHarness view({620, 400});
    QObject *list = load(view, message(QStringLiteral("robot"), QStringLiteral("```py\n") + code + QStringLiteral("\n```")));
    ASSERT_TRUE(list);
    // Every row made, not only those on screen.
    list->setProperty("cacheBuffer", 100000);
    EXPECT_TRUE(orvanta::test::waitUntil([&] { return view.findAll(QStringLiteral("codeText4")).size() == 1; }, std::chrono::milliseconds(30000)));
    view.settle();
    view.saveScreenshot(QStringLiteral("bubble-code-pieces.png"));

    QStringList shown;
    QQuickItem *previous = nullptr;
    for (int piece = 0; piece < 5; ++piece) {
        QQuickItem *text = view.item(piece == 0 ? QStringLiteral("codeText") : QStringLiteral("codeText%1").arg(piece));
        ASSERT_TRUE(text);
        if (previous) {
            EXPECT_NEAR(text->mapToScene({0, 0}).y(), previous->mapToScene({0, previous->height()}).y(), 0.5) << piece;
        }
        shown.append(text->property("text").toString());
        previous = text;
    }
    EXPECT_EQ(shown.join(u'\n'), code);

    QGuiApplication::clipboard()->setText(QStringLiteral("otra cosa"));
    ASSERT_TRUE(view.click(QStringLiteral("codeCopyButton")));
    EXPECT_EQ(clipboardText(), code);
}

TEST_F(CodeBlockTest, CodeBlockCopyPutsOnlyTheCodeOnTheClipboard)
{
    ViewHarness view({520, 240});
    QObject *bubble = load(view, message(QStringLiteral("robot"), QStringLiteral("Prueba:\n```python\nprint(1)\n```")));
    ASSERT_TRUE(bubble);
    QObject *block = view.find(QStringLiteral("codeCopyButton"))->parent();
    while (block && !block->property("copiedDuration").isValid())
        block = block->parent();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->property("copiedDuration").toInt(), 1500);

    ASSERT_TRUE(view.click(codeCopyButton));
    EXPECT_EQ(clipboardText(), QStringLiteral("print(1)"));
    EXPECT_EQ(label(view, codeCopyButton), QStringLiteral("Copiado"));
    EXPECT_EQ(symbol(view, codeCopyButton), QStringLiteral("checkmark"));
    // The message's own feedback stays as it was.
    EXPECT_EQ(label(view, copyButton), QStringLiteral("Copiar"));
    EXPECT_TRUE(orvanta::test::waitUntil([&] { return label(view, codeCopyButton) == QStringLiteral("Copiar"); }, std::chrono::milliseconds(20000)));
}

// A streamed code block shows, after every frame, exactly the code received so far, however the
// stream cuts it: within a line, across its pieces, and through its closing fence (where the
// code first holds the fence's backticks and then loses them), and when it is rewritten.
TEST_F(CodeBlockTest, AStreamedCodeBlockShowsTheCodeReceivedAfterEveryFrame)
{
    QStringList lines;
    for (int i = 0; i < 400; ++i)
        lines.append(QStringLiteral("línea %1 = valor(%1)").arg(i));
    const QString reply = QStringLiteral("Mira:\n```py\n") + lines.join(u'\n') + QStringLiteral("\n```\nListo");
    // Every row of the message made (the list would make only those on screen); its text is
    // changed in place, as the messages list changes a streamed reply.
    ViewHarness view({620, 400});
    QObject *list = load(view, message(QStringLiteral("robot"), QStringLiteral("Mira:")));
    ASSERT_TRUE(list);
    list->setProperty("cacheBuffer", 100000);
    const QUuid id = shown.messages().first().id;

    // Steps of uneven sizes, then one character at a time through the closing fence.
    QList<qsizetype> cuts;
    for (qsizetype cut = 14, step = 1; cut < reply.size() - 16; cut += step, step = step * 7 % 311 + 1)
        cuts.append(cut);
    for (qsizetype cut = reply.size() - 16; cut <= reply.size(); ++cut)
        cuts.append(cut);
    // Last, a text that is no longer the same code with more at its end.
    QString rewritten = reply;
    rewritten.replace(QStringLiteral("valor(3"), QStringLiteral("v(3"));
    QStringList texts;
    for (const qsizetype cut : cuts)
        texts.append(reply.left(cut));
    texts.append(rewritten);
    for (const QString &text : texts) {
        shown.setText(id, text);
        ASSERT_TRUE(waitUntil([&] { return !view.find(QStringLiteral("conversationRows"))->property("building").toBool(); }));
        ASSERT_TRUE(view.settle());
        const QList<orvanta::MessageSegment> segments = orvanta::ChatBubbleText::parseSegments(text);
        const QString code = segments.size() > 1 ? segments.at(1).content : QString();
        QStringList shown;
        for (int piece = 0;; ++piece) {
            const QList<QObject *> item = view.findAll(piece == 0 ? QStringLiteral("codeText") : QStringLiteral("codeText%1").arg(piece));
            if (item.isEmpty())
                break;
            shown.append(item.constFirst()->property("text").toString());
        }
        ASSERT_EQ(shown.join(u'\n'), code) << "after " << text.size() << " characters";
    }
    EXPECT_GE(view.findAll(QStringLiteral("codeText3")).size(), 1);
}

// A code body whose lines are wider than the bubble shows a scroll bar at its bottom, and
// scrolls sideways with Shift and the wheel and with a horizontal wheel, all its pieces together,
// while the conversation stays where it is; the plain wheel over it still scrolls the
// conversation. A code body that fits shows no bar and lets every wheel go to the conversation.
TEST_F(CodeBlockTest, AnOverflowingCodeBodyShowsAScrollBarAndScrollsSideways)
{
    // Three pieces of lines: 100, 100 and 10, the long line in the last.
    QStringList lines;
    for (int i = 0; i < 210; ++i)
        lines.append(i == 205 ? QStringLiteral("let línea = computeSomethingWithAVeryLongFunctionName(argumentOne, argumentTwo, argumentThree)")
                              : QStringLiteral("x = %1").arg(i));
    orvanta::ChatMessageList messages;
    for (int i = 0; i < 6; ++i)
        messages.append(orvanta::ChatMessage(orvanta::ChatMessage::Role::user, QStringLiteral("Pregunta %1").arg(i)));
    messages.append(orvanta::ChatMessage(orvanta::ChatMessage::Role::robot,
                                         QStringLiteral("```swift\n") + lines.join(u'\n') + QStringLiteral("\n```")));
    messages.append(orvanta::ChatMessage(orvanta::ChatMessage::Role::robot, QStringLiteral("```\ncorto\n```")));
    for (int i = 0; i < 2; ++i)
        messages.append(orvanta::ChatMessage(orvanta::ChatMessage::Role::user, QStringLiteral("Otra %1").arg(i)));
    ViewHarness view({520, 420});
    view.setBackground(OrvantaTheme::bg());
    ASSERT_TRUE(view.loadSource(orvanta::test::conversationListSource, {{QStringLiteral("messages"), QVariant::fromValue(&messages)}}));
    auto *list = qobject_cast<QQuickItem *>(view.root());
    // Down to the long block's last piece, which holds the scroll bar.
    const auto *rows = qobject_cast<QAbstractItemModel *>(view.find(QStringLiteral("conversationRows")));
    ASSERT_TRUE(rows);
    int lastPiece = -1;
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (rows->data(rows->index(row, 0), orvanta::ConversationRows::KindRole).toString() == QStringLiteral("code")) {
            lastPiece = row;
            break;
        }
    }
    while (!rows->data(rows->index(lastPiece, 0), orvanta::ConversationRows::LastPieceRole).toBool())
        ++lastPiece;
    ASSERT_GT(rows->data(rows->index(lastPiece, 0), orvanta::ConversationRows::PieceIndexRole).toInt(), 1);
    // The last piece whole at the bottom, under the end of the piece before it.
    orvanta::test::showRow(list, lastPiece, 2 /* ListView.End */);
    ASSERT_TRUE(view.settle());

    QQuickItem *bar = nullptr;
    QList<QQuickItem *> scrolls;
    for (QObject *found : view.findAll(QStringLiteral("codeScroll")))
        scrolls.append(qobject_cast<QQuickItem *>(found));
    for (QObject *found : view.findAll(QStringLiteral("codeScrollBar"))) {
        if (qobject_cast<QQuickItem *>(found)->isVisible())
            bar = qobject_cast<QQuickItem *>(found);
    }
    ASSERT_TRUE(bar);
    ASSERT_GE(scrolls.size(), 2);
    QQuickItem *body = bar->parentItem();
    const qreal room = body->property("contentWidth").toReal() - body->width();
    ASSERT_GT(room, 100);
    // The sign that more is to the side: a bar at the bottom of the code, there at rest.
    EXPECT_LT(bar->property("size").toReal(), 1);
    const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    EXPECT_NEAR(barRect.bottom(), body->mapToScene(QPointF(0, body->height())).y(), 0.5);
    view.saveScreenshot(QStringLiteral("code-sideways-bar.png"));
    QImage shot = view.grab();
    const QRectF handle = barRect.adjusted(2, 2, -2, -2);
    const QColor atRest = ViewHarness::pixel(shot, QPointF(handle.left() + 4, handle.center().y()));
    // Seen on the block at rest: a contrast of at least 3 to 1 with the block's fill.
    EXPECT_GE(contrast(atRest, OrvantaTheme::inputBg()), 3.0) << atRest.name().toStdString();

    const qreal listY = list->property("contentY").toReal();
    const QPointF over = body->mapToScene(QPointF(body->width() / 2, body->height() / 2));
    const auto wheel = [&](QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(over, view.window()->mapToGlobal(over), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(view.window(), &event);
        // A list flicks from a wheel over the next frames: a few of them show whether it moves.
        for (int frame = 0; frame < 4; ++frame)
            view.settle();
    };
    // Shift and the wheel: sideways, 40 a step, the conversation still.
    wheel(QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_NEAR(body->property("contentX").toReal(), 40, 0.5);
    EXPECT_EQ(list->property("contentY").toReal(), listY);
    // Scrolled, the lines keep within the block's padding of 10 on either side: nothing but the
    // block's fill there, above the bar.
    shot = view.grab();
    view.saveScreenshot(QStringLiteral("code-sideways-scrolled.png"));
    const QQuickItem *frame = body->parentItem();
    const QRectF frameRect = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
    int inPadding = 0;
    int lit = 0;
    for (qreal y = std::max<qreal>(frameRect.top(), 0) + 1; y < barRect.top() - 1; y += 1) {
        for (const qreal x : {frameRect.left() + 2, frameRect.left() + 6, frameRect.right() - 8, frameRect.right() - 4}) {
            ++inPadding;
            lit += ViewHarness::sameColor(ViewHarness::pixel(shot, {x, y}), OrvantaTheme::inputBg(), 4) ? 0 : 1;
        }
    }
    EXPECT_GT(inPadding, 100);
    EXPECT_EQ(lit, 0) << "text drawn in the padding";
    // While the long line does run on past the padding's inner edge.
    int past = 0;
    for (qreal y = std::max<qreal>(frameRect.top(), 0) + 1; y < barRect.top() - 1; y += 1)
        past += ViewHarness::sameColor(ViewHarness::pixel(shot, {frameRect.right() - 12, y}), OrvantaTheme::inputBg(), 4) ? 0 : 1;
    EXPECT_GT(past, 0) << "the long line reaches the padding";
    // Every piece of the block with it.
    for (QQuickItem *scroll : std::as_const(scrolls))
        EXPECT_NEAR(scroll->property("contentX").toReal(), 40, 0.5);
    // A horizontal wheel, to the end and no further.
    wheel(QPoint(-120 * 30, 0), Qt::NoModifier);
    EXPECT_NEAR(body->property("contentX").toReal(), room, 0.5);
    EXPECT_EQ(list->property("contentY").toReal(), listY);
    view.saveScreenshot(QStringLiteral("code-sideways-end.png"));
    wheel(QPoint(0, 120 * 30), Qt::ShiftModifier);
    EXPECT_NEAR(body->property("contentX").toReal(), 0, 0.5);
    // The plain wheel over the code scrolls the conversation.
    wheel(QPoint(0, -120), Qt::NoModifier);
    EXPECT_TRUE(orvanta::test::waitUntil([&] { return list->property("contentY").toReal() > listY; }, std::chrono::milliseconds(20000)));
    EXPECT_NEAR(body->property("contentX").toReal(), 0, 0.5);

    // The short block fits: no bar.
    EXPECT_TRUE(orvanta::test::waitUntil([&] { return !list->property("moving").toBool(); }, std::chrono::milliseconds(20000)));
    orvanta::test::showRow(list, rows->rowCount() - 1, 2 /* ListView.End */);
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("code-short.png"));
    QQuickItem *shortBody = nullptr;
    for (QObject *found : view.findAll(QStringLiteral("codeText"))) {
        if (found->property("text").toString() == QStringLiteral("corto"))
            shortBody = qobject_cast<QQuickItem *>(found)->parentItem()->parentItem();
    }
    ASSERT_TRUE(shortBody);
    for (QObject *found : view.findAll(QStringLiteral("codeScrollBar"))) {
        auto *item = qobject_cast<QQuickItem *>(found);
        if (item->parentItem() == shortBody) {
            EXPECT_GE(item->property("size").toReal(), 1);
        }
    }
}

} // namespace
