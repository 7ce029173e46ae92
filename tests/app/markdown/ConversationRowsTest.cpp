// The conversation as rows below the message level: what rows a message makes, that a reply
// that grows ends with the rows of its whole text wherever it was cut, that a streamed token
// changes only the rows it reaches, and the widths a bubble and a code block take, measured
// without their rows' items as those items lay out.
#include "ChatViewTesting.h"
#include "OrvantaTest.h"
#include "RunTask.h"
#include "TrickyText.h"
#include "ViewHarness.h"

#include "ChatMessageList.h"
#include "ConversationRows.h"
#include "MarkdownStyle.h"
#include "LineCut.h"
#include "MessageRows.h"
#include "ParagraphPieces.h"
#include "OrvantaTheme.h"
#include "RichTextDocument.h"

#include "markdown/ChatBubbleText.h"
#include "markdown/MarkdownBlockParser.h"
#include "markdown/MarkdownInlineRenderer.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using orvanta::ChatMessage;
using orvanta::ChatMessageList;
using orvanta::ConversationRows;
using orvanta::MessageRow;
using orvanta::MessageRows;
using orvanta::test::ViewHarness;
using orvanta::test::waitUntil;

class ConversationRowsTest : public orvanta::test::OrvantaTest
{
protected:
    // The rows of `messages` made all at once, in one slice: what rows made a slice at a time
    // must end as.
    static QStringList rowsMadeAtOnce(ChatMessageList &messages)
    {
        ConversationRows whole;
        whole.setTimeSlice(std::chrono::hours(1));
        whole.setFirstRows(std::numeric_limits<qsizetype>::max());
        whole.setMessages(&messages);
        EXPECT_FALSE(whole.building());
        return rowsOf(whole);
    }

    static QStringList rowsOf(const ConversationRows &rows)
    {
        QStringList shown;
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QModelIndex at = rows.index(row);
            QStringList fields;
            for (const int role : {int(ConversationRows::MessageIdRole), int(ConversationRows::KindRole),
                                   int(ConversationRows::GapRole), int(ConversationRows::AboveRole),
                                   int(ConversationRows::BelowRole), int(ConversationRows::BubbleFirstRole),
                                   int(ConversationRows::BubbleLastRole), int(ConversationRows::MessageFirstRole),
                                   int(ConversationRows::BlockKindRole), int(ConversationRows::MarkerRole),
                                   int(ConversationRows::RichTextRole), int(ConversationRows::HardLinesRole),
                                   int(ConversationRows::BlockIndexRole), int(ConversationRows::PieceIndexRole),
                                   int(ConversationRows::LastPieceRole), int(ConversationRows::CodeRole),
                                   int(ConversationRows::LanguageLabelRole)})
                fields.append(rows.data(at, role).toString());
            shown.append(fields.join(u'|'));
        }
        return shown;
    }

    static QStringList kindsOf(const ConversationRows &rows)
    {
        QStringList kinds;
        for (int row = 0; row < rows.rowCount(); ++row)
            kinds.append(rows.data(rows.index(row), ConversationRows::KindRole).toString());
        return kinds;
    }
};

const QString mixedReply = QStringLiteral(
    "# Título\n\nUn párrafo con **negrita**\ny otra línea.\n\n- uno\n- dos\n1. tres\n> cita\n---\n"
    "```python\ndef paso():\n    return 1\n```\n\n");
// A fence never closed: the rest of the reply is code.
const QString unclosed = QStringLiteral("Y después ```sin cerrar\nlínea\n");

// Every message's rows, in order: the picture, the bubble's pieces (prose blocks, a code block's
// header and lines), the footer; a system message is its badge; a blank one has none.
TEST_F(ConversationRowsTest, EachMessageMakesItsRowsInOrder)
{
    ChatMessageList messages;
    ChatMessage question(ChatMessage::Role::user, QStringLiteral("¿Y esto?"));
    question.imageData = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    ChatMessage answer(ChatMessage::Role::robot, QStringLiteral("Mira:\n```py\nprint(1)\n```\nListo"));
    answer.latencyMs = 120;
    messages.append(question);
    messages.append(ChatMessage(ChatMessage::Role::robot, QStringLiteral(" \n ")));
    messages.append(answer);
    messages.append(ChatMessage(ChatMessage::Role::system, QStringLiteral("✅ Listo")));
    ConversationRows rows;
    rows.setTimeSlice(std::chrono::hours(1));
    rows.setMessages(&messages);

    EXPECT_EQ(kindsOf(rows), (QStringList{"picture", "prose", "footer",
                                          "prose", "codeHeader", "code", "prose", "footer",
                                          "badge"}));
    EXPECT_EQ(rows.firstRowOf(1), 3);
    EXPECT_EQ(rows.rowCountOf(1), 0);
    EXPECT_EQ(rows.rowCountOf(2), 5);
    // Where the bubble begins and ends, and the space each row keeps above it.
    const auto at = [&](int row, ConversationRows::Roles role) { return rows.data(rows.index(row), role); };
    EXPECT_EQ(at(0, ConversationRows::GapRole).toInt(), 0);
    EXPECT_EQ(at(1, ConversationRows::GapRole).toInt(), 6) << "under the picture";
    EXPECT_TRUE(at(1, ConversationRows::BubbleFirstRole).toBool());
    EXPECT_TRUE(at(1, ConversationRows::BubbleLastRole).toBool());
    EXPECT_EQ(at(1, ConversationRows::AboveRole).toInt(), 10);
    EXPECT_EQ(at(1, ConversationRows::BelowRole).toInt(), 10);
    EXPECT_EQ(at(2, ConversationRows::GapRole).toInt(), 6) << "the footer";
    EXPECT_EQ(at(3, ConversationRows::GapRole).toInt(), 12) << "between messages";
    EXPECT_TRUE(at(3, ConversationRows::MessageFirstRole).toBool());
    EXPECT_EQ(at(4, ConversationRows::AboveRole).toInt(), 8) << "between prose and code";
    EXPECT_EQ(at(4, ConversationRows::LanguageLabelRole).toString(), QStringLiteral("PY"));
    EXPECT_EQ(at(5, ConversationRows::CodeRole).toString(), QStringLiteral("print(1)"));
    EXPECT_EQ(at(5, ConversationRows::AboveRole).toInt(), 0);
    EXPECT_TRUE(at(6, ConversationRows::BubbleLastRole).toBool());
    EXPECT_EQ(at(6, ConversationRows::AboveRole).toInt(), 8);
    EXPECT_EQ(at(7, ConversationRows::LatencyMsRole).toLongLong(), 120);
    EXPECT_EQ(at(8, ConversationRows::TextRole).toString(), QStringLiteral("✅ Listo"));
    EXPECT_EQ(rows.messageText(5), answer.text);
    EXPECT_EQ(rows.codeText(4), QStringLiteral("print(1)"));
}

// A reply that grows ends with the rows its whole text gives at once, wherever it was cut on the
// way and however many pieces it came in: blocks, pieces of long blocks, code and its pieces.
TEST_F(ConversationRowsTest, AReplyCutAnywhereEndsWithTheRowsOfTheWhole)
{
    const QString reply = mixedReply + QStringLiteral("línea larga con *marcas* y palabras\n").repeated(240)
        + QStringLiteral("```\n") + QStringLiteral("código = %1\n").repeated(150).arg(7) + QStringLiteral("```\nFin 🙂.\n")
        + unclosed;
    ChatMessageList wholeList;
    ChatMessage whole(ChatMessage::Role::robot, reply);
    wholeList.append(whole);
    // Long blocks are cut where their lines start at the bubble's width.
    constexpr qreal room = 400;
    ConversationRows wholeRows;
    wholeRows.setTimeSlice(std::chrono::hours(1));
    wholeRows.setBubbleRoom(room);
    wholeRows.setMessages(&wholeList);
    const QStringList expected = rowsOf(wholeRows);
    // The long paragraph and the long code come in pieces.
    ASSERT_GT(expected.size(), 16);
    ASSERT_TRUE(expected.filter(QStringLiteral("|paragraph|")).size() > 2);

    for (qsizetype cut = 0; cut <= reply.size(); cut += 37) {
        ChatMessageList list;
        ChatMessage message(ChatMessage::Role::robot, reply.left(cut));
        message.id = whole.id;
        list.append(message);
        ConversationRows rows;
        rows.setTimeSlice(std::chrono::hours(1));
        rows.setBubbleRoom(room);
        rows.setMessages(&list);
        list.setText(whole.id, reply);
        ASSERT_EQ(rowsOf(rows), expected) << "cut at " << cut;
    }
    // A token at a time, as a stream brings it.
    ChatMessageList list;
    ChatMessage message(ChatMessage::Role::robot, QString());
    message.id = whole.id;
    list.append(message);
    ConversationRows rows;
    rows.setTimeSlice(std::chrono::hours(1));
    rows.setBubbleRoom(room);
    rows.setMessages(&list);
    for (qsizetype at = 0; at < reply.size(); at += 5)
        list.editText(whole.id, at, QStringView(reply).mid(at, 5));
    EXPECT_EQ(rowsOf(rows), expected);

    // And random texts through the same steps.
    orvanta::test::TrickyText tricky({QStringLiteral("```"), QStringLiteral("```py\n"), QStringLiteral("\n"),
                                      QStringLiteral("\n\n"), QStringLiteral("# "), QStringLiteral("- "),
                                      QStringLiteral("1. "), QStringLiteral("**"), QStringLiteral("> "),
                                      QStringLiteral("palabra "), QStringLiteral("---\n")});
    for (int round = 0; round < 150; ++round) {
        const QString text = tricky.next(60);
        ChatMessageList once;
        ChatMessage one(ChatMessage::Role::robot, text);
        once.append(one);
        ConversationRows atOnce;
        atOnce.setTimeSlice(std::chrono::hours(1));
        atOnce.setMessages(&once);
        ChatMessageList grown;
        ChatMessage growing(ChatMessage::Role::robot, QString());
        growing.id = one.id;
        grown.append(growing);
        ConversationRows step;
        step.setTimeSlice(std::chrono::hours(1));
        step.setMessages(&grown);
        for (qsizetype at = 0; at < text.size(); at += 3)
            grown.editText(one.id, at, QStringView(text).mid(at, 3));
        ASSERT_EQ(rowsOf(step), rowsOf(atOnce)) << orvanta::test::TrickyText::printable(text);
    }
}

// The rows hold the whole text: the prose blocks' rich text piece by piece, the code's lines.
TEST_F(ConversationRowsTest, TheRowsHoldTheWholeText)
{
    const QString reply = mixedReply + QStringLiteral("palabra ").repeated(2000) + QStringLiteral("\n\n") + unclosed;
    MessageRows rows;
    MessageRows::Content content;
    content.sender = MessageRows::Sender::robot;
    content.text = reply;
    rows.update(content);
    QStringList prose;
    QStringList code;
    for (const MessageRow &row : rows.rows()) {
        if (row.kind == MessageRow::Kind::prose)
            prose.append(row.text);
        else if (row.kind == MessageRow::Kind::code)
            code.append(row.text);
    }
    QStringList expectedProse;
    QStringList expectedCode;
    for (const orvanta::MessageSegment &segment : orvanta::ChatBubbleText::parseSegments(reply)) {
        if (segment.isCode) {
            expectedCode.append(segment.content);
            continue;
        }
        for (const orvanta::ParsedMarkdownBlock &block : orvanta::MarkdownBlockParser::parse(segment.content)) {
            if (block.kind() == orvanta::ParsedMarkdownBlock::Kind::divider) {
                expectedProse.append(QString());
            } else if (block.text().size() <= orvanta::ParagraphPieces::pieceLimit) {
                expectedProse.append(orvanta::MarkdownInlineRenderer::toRichText(block.text()));
            } else {
                // Without a width, a long block is cut roughly.
                orvanta::ParagraphPieces pieces(block.kind(), block.marker());
                pieces.update(block.text(), 0, orvanta::LineCut(), QDeadlineTimer(QDeadlineTimer::Forever));
                for (qsizetype p = 0; p < pieces.count(); ++p)
                    expectedProse.append(pieces.piece(p));
            }
        }
    }
    EXPECT_EQ(prose, expectedProse);
    EXPECT_EQ(code.join(u'\n'), expectedCode.join(u'\n'));
}

// A streamed token changes the rows it reaches and only in the roles that changed: the last
// block's text, or a new row at the end; the list is never reset.
TEST_F(ConversationRowsTest, AGrowingReplyChangesOnlyTheRowsItReaches)
{
    ChatMessageList messages;
    messages.append(ChatMessage(ChatMessage::Role::user, QStringLiteral("Hola")));
    ChatMessage reply(ChatMessage::Role::robot, QStringLiteral("Mira:\n```py\nprint"));
    messages.append(reply);
    ConversationRows rows;
    rows.setTimeSlice(std::chrono::hours(1));
    rows.setMessages(&messages);
    ASSERT_EQ(kindsOf(rows), (QStringList{"prose", "footer", "prose", "codeHeader", "code", "footer"}));

    QSignalSpy changed(&rows, &ConversationRows::dataChanged);
    QSignalSpy inserted(&rows, &ConversationRows::rowsInserted);
    QSignalSpy removed(&rows, &ConversationRows::rowsRemoved);
    QSignalSpy reset(&rows, &ConversationRows::modelReset);
    messages.setText(reply.id, QStringLiteral("Mira:\n```py\nprint(1)"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 4);
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(),
              (QList<int>{ConversationRows::RichTextRole, ConversationRows::CodeRole, ConversationRows::LanguageLabelRole}));
    EXPECT_EQ(inserted.size(), 0);

    changed.clear();
    messages.setText(reply.id, QStringLiteral("Mira:\n```py\nprint(1)\n```\nListo"));
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 6);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 6);
    EXPECT_EQ(kindsOf(rows), (QStringList{"prose", "footer", "prose", "codeHeader", "code", "prose", "footer"}));
    // The code's lines are no longer the bubble's last row; "Listo" is.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 4);
    EXPECT_FALSE(changed.at(0).at(2).value<QList<int>>().contains(ConversationRows::CodeRole));
    EXPECT_EQ(changed.at(1).at(0).value<QModelIndex>().row(), 5);

    // A long reply growing by a token: its last row only.
    QString text = QStringLiteral("Un párrafo.\n\n").repeated(3000);
    messages.setText(reply.id, text);
    changed.clear();
    inserted.clear();
    text += QStringLiteral("Otro");
    messages.setText(reply.id, text);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(changed.size(), 2) << "the row that was the bubble's last, and the new one in the footer's place";
    changed.clear();
    inserted.clear();
    text += QStringLiteral(" más");
    messages.setText(reply.id, text);
    EXPECT_EQ(inserted.size(), 0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), rows.rowCount() - 2);

    // One paragraph far longer than a piece, growing by a token: its last piece only, however
    // long the paragraph, and a new piece at the end once that one is full.
    rows.setBubbleRoom(400);
    QString paragraph = QStringLiteral("palabra ").repeated(3000).trimmed();
    messages.setText(reply.id, paragraph);
    const int pieces = rows.rowCount();
    ASSERT_GT(pieces, 6);
    for (int token = 0; token < 1500; ++token) {
        changed.clear();
        inserted.clear();
        const int before = rows.rowCount();
        ASSERT_TRUE(messages.editText(reply.id, paragraph.size(), u" más"));
        paragraph += QStringLiteral(" más");
        if (inserted.isEmpty()) {
            ASSERT_EQ(changed.size(), 1) << "token " << token;
            EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), rows.rowCount() - 2);
        } else {
            // The full piece is cut where a line starts, and the rest begins the next.
            EXPECT_EQ(inserted.at(0).at(1).toInt(), before);
            for (const QList<QVariant> &change : std::as_const(changed))
                EXPECT_GE(change.at(0).value<QModelIndex>().row(), before - 3);
        }
    }
    EXPECT_GT(rows.rowCount(), pieces);

    messages.setText(reply.id, QStringLiteral("Mira"));
    EXPECT_GE(removed.size(), 1);
    EXPECT_EQ(kindsOf(rows), (QStringList{"prose", "footer", "prose", "footer"}));
    EXPECT_EQ(reset.size(), 0);
}

// A bubble is as wide as its widest line: measured without the rows' items, as the block views
// measure themselves (their text's width rounded up, one more, after the mark's room), within
// the room; a code block takes all the room. A reply whose first rows fill the room measures no
// further.
TEST_F(ConversationRowsTest, ABubbleIsAsWideAsItsWidestLineWithinTheRoom)
{
    QTextDocument scratch;
    using Kind = orvanta::ParsedMarkdownBlock::Kind;
    const auto widthOf = [&](Kind kind, const QString &marker, const QString &text) {
        return orvanta::MarkdownStyle::naturalRowWidth(kind, marker, orvanta::MarkdownInlineRenderer::toRichText(text), &scratch);
    };
    ChatMessageList messages;
    ChatMessage reply(ChatMessage::Role::robot, QStringLiteral("Hola\n\n- una **lista**\n10. diez"));
    messages.append(reply);
    ConversationRows rows;
    rows.setTimeSlice(std::chrono::hours(1));
    rows.setBubbleRoom(400);
    rows.setMessages(&messages);
    const qreal widest = std::max({widthOf(Kind::paragraph, {}, QStringLiteral("Hola")),
                                   widthOf(Kind::bullet, {}, QStringLiteral("una **lista**")),
                                   widthOf(Kind::numbered, QStringLiteral("10."), QStringLiteral("diez"))});
    EXPECT_GT(widest, 40);
    EXPECT_EQ(rows.data(rows.index(0), ConversationRows::ContentWidthRole).toReal(), std::ceil(widest));

    QSignalSpy changed(&rows, &ConversationRows::dataChanged);
    rows.setBubbleRoom(30);
    ASSERT_EQ(changed.size(), 1) << "the rows hear of their new width";
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{ConversationRows::ContentWidthRole});
    EXPECT_EQ(rows.data(rows.index(0), ConversationRows::ContentWidthRole).toReal(), 30);

    rows.setBubbleRoom(400);
    messages.setText(reply.id, reply.text + QStringLiteral("\n```\nx\n```"));
    EXPECT_EQ(rows.data(rows.index(0), ConversationRows::ContentWidthRole).toReal(), 400) << "code takes the room";
}

// A divider is as long as the prose it divides is wide: the widest row of its own prose, not the
// bubble's (a code block beside it takes all the room); within the room, and told again when the
// room changes.
TEST_F(ConversationRowsTest, ADividerIsAsLongAsItsProseIsWide)
{
    QTextDocument scratch;
    using Kind = orvanta::ParsedMarkdownBlock::Kind;
    ChatMessageList messages;
    messages.append(ChatMessage(ChatMessage::Role::robot, QStringLiteral("Un párrafo breve\n\n---\n\nfin\n```\nx = 1\n```")));
    ConversationRows rows;
    rows.setTimeSlice(std::chrono::hours(1));
    rows.setBubbleRoom(400);
    rows.setMessages(&messages);
    int divider = -1;
    for (int row = 0; row < rows.rowCount(); ++row) {
        if (rows.data(rows.index(row), ConversationRows::BlockKindRole).toString() == QStringLiteral("divider"))
            divider = row;
    }
    ASSERT_GE(divider, 0);
    const qreal prose = orvanta::MarkdownStyle::naturalRowWidth(
        Kind::paragraph, {}, orvanta::MarkdownInlineRenderer::toRichText(QStringLiteral("Un párrafo breve")), &scratch);
    EXPECT_EQ(rows.data(rows.index(divider), ConversationRows::SegmentWidthRole).toReal(), std::ceil(prose));
    EXPECT_EQ(rows.data(rows.index(divider), ConversationRows::ContentWidthRole).toReal(), 400);
    EXPECT_EQ(rows.data(rows.index(0), ConversationRows::SegmentWidthRole).toReal(), 0) << "only a divider has one";

    QSignalSpy changed(&rows, &ConversationRows::dataChanged);
    rows.setBubbleRoom(50);
    EXPECT_EQ(rows.data(rows.index(divider), ConversationRows::SegmentWidthRole).toReal(), 50);
    bool told = false;
    for (const QList<QVariant> &signal : changed) {
        told = told || (signal.at(0).toModelIndex().row() <= divider && signal.at(1).toModelIndex().row() >= divider
                        && signal.at(2).value<QList<int>>().contains(ConversationRows::SegmentWidthRole));
    }
    EXPECT_TRUE(told) << "the divider hears of its new length";
}

// What the list shows of a reply, row by row from its first to its last, is the whole text: each
// prose row the plain text of its piece of rich text, each code row its lines. The list makes
// only the rows on screen, so it is walked through.
TEST_F(ConversationRowsTest, TheListShowsTheWholeReplyRowByRow)
{
    const QString reply = mixedReply + QStringLiteral("párrafo con **negrita** y 👨‍👩‍👧‍👦 familia 🇪🇸\n\n").repeated(80)
        + QStringLiteral("\n```js\n") + QStringLiteral("const x = %1; // 🙂\n").repeated(240).arg(1) + QStringLiteral("```\n\nFin.\n\n")
        + unclosed;
    ChatMessageList messages;
    ChatMessage message(ChatMessage::Role::robot, reply);
    messages.append(message);
    ViewHarness view({520, 420});
    view.setBackground(orvanta::OrvantaTheme::bg());
    ASSERT_TRUE(view.loadSource(orvanta::test::conversationListSource, {{QStringLiteral("messages"), QVariant::fromValue(&messages)}}));
    auto *list = qobject_cast<QQuickItem *>(view.root());
    const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
    ASSERT_TRUE(rows);

    QStringList expected;
    QStringList shown;
    QTextDocument document;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex at = rows->index(row);
        const QString kind = rows->data(at, ConversationRows::KindRole).toString();
        QString text;
        if (kind == QStringLiteral("prose")) {
            orvanta::RichTextDocument::fill(&document, rows->data(at, ConversationRows::RichTextRole).toString(), Qt::blue, 0);
            text = document.toPlainText().replace(QChar::LineSeparator, u'\n');
        } else if (kind == QStringLiteral("code")) {
            text = rows->data(at, ConversationRows::CodeRole).toString();
        } else {
            continue;
        }
        expected.append(text);
        orvanta::test::showRow(list, row, 0 /* ListView.Beginning */);
        ASSERT_TRUE(view.settle());
        QQuickItem *item = nullptr;
        for (QObject *found : view.findAll(QStringLiteral("row%1").arg(row)))
            item = qobject_cast<QQuickItem *>(found);
        ASSERT_TRUE(item) << "row " << row << " not made at the top of the list";
        QQuickItem *textItem = item->findChild<QQuickItem *>(QStringLiteral("blockText"));
        if (!textItem) {
            for (QQuickItem *candidate : item->findChildren<QQuickItem *>()) {
                if (candidate->objectName().startsWith(QStringLiteral("codeText")))
                    textItem = candidate;
            }
        }
        ASSERT_TRUE(textItem) << "row " << row;
        shown.append(orvanta::test::shownText(textItem));
    }
    ASSERT_GT(expected.size(), 60);
    EXPECT_EQ(shown, expected);
    // And those pieces are the whole text.
    QString prose;
    for (const QString &piece : std::as_const(shown))
        prose += piece;
    EXPECT_TRUE(prose.contains(QStringLiteral("Fin.")));
    EXPECT_EQ(prose.count(QStringLiteral("👨‍👩‍👧‍👦")), 80);
    EXPECT_EQ(prose.count(QStringLiteral("const x = 1; // 🙂")), 240);
}

// Every item under `item`, itself included, whose name starts with `prefix`.
QList<QQuickItem *> itemsNamed(QQuickItem *item, const QString &prefix)
{
    QList<QQuickItem *> found;
    if (item->objectName().startsWith(prefix))
        found.append(item);
    for (QQuickItem *child : item->childItems())
        found.append(itemsNamed(child, prefix));
    return found;
}

// The width a bubble takes, measured without its rows' items, is the width its blocks take when
// laid out on screen: the same text, marks, markers and offsets. The reference is the blocks'
// own unwrapped width as their items lay them out (MarkdownBlockRow's naturalWidth), rounded up.
TEST_F(ConversationRowsTest, TheMeasuredWidthIsWhatTheBlocksTakeOnScreen)
{
    const QStringList texts = {
        QStringLiteral("Hola"),
        QStringLiteral("Una frase con **negrita**, *cursiva*, `código` y ~~tachado~~."),
        QStringLiteral("Un [enlace](https://example.com) y <correo@example.com>"),
        QStringLiteral("# Título\n## Subtítulo\n### Sección"),
        QStringLiteral("- uno\n- dos más largo\n1. tres\n10) diez\n100. cien"),
        QStringLiteral("> una cita en cursiva"),
        QStringLiteral("línea corta\notra línea algo más larga\ny otra   con espacios   "),
        QStringLiteral("Familias 👨‍👩‍👧‍👦 y banderas 🇪🇸🇫🇷 y tonos 👍🏽"),
        QStringLiteral("Una respuesta larga que no cabe en una sola línea del globo y tiene que partirse en varias."),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        ChatMessageList messages;
        messages.append(ChatMessage(ChatMessage::Role::robot, text));
        // A list 512 wide: the bubble's room is 400.
        ViewHarness view({512, 400});
        ASSERT_TRUE(view.loadSource(orvanta::test::conversationListSource, {{QStringLiteral("messages"), QVariant::fromValue(&messages)}}));
        const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
        ASSERT_TRUE(rows);
        ASSERT_TRUE(waitUntil([&] { return !rows->building(); }, std::chrono::milliseconds(30000)));
        ASSERT_TRUE(view.settle());
        qreal widest = 0;
        for (QQuickItem *block : itemsNamed(view.window()->contentItem(), QStringLiteral("markdownBlock")))
            widest = std::max(widest, block->property("naturalWidth").toReal());
        ASSERT_GT(widest, 0);
        const qreal onScreen = std::min<qreal>(400, std::ceil(widest));
        EXPECT_EQ(rows->data(rows->index(0), ConversationRows::ContentWidthRole).toReal(), onScreen);
    }
}

// A divider with no prose of its own to measure (a reply of only "---", or "---" between two code
// blocks) still draws its line, across the bubble, 9 high as every divider; a bubble of nothing
// but dividers takes all the room, as a code block does.
TEST_F(ConversationRowsTest, ADividerAloneDrawsItsLineAcrossTheBubble)
{
    const QStringList texts = {QStringLiteral("---"), QStringLiteral("```\nuno\n```\n---\n```\ndos\n```")};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        ChatMessageList messages;
        messages.append(ChatMessage(ChatMessage::Role::robot, text));
        ViewHarness view({512, 400});
        view.setBackground(orvanta::OrvantaTheme::bg());
        ASSERT_TRUE(view.loadSource(orvanta::test::conversationListSource, {{QStringLiteral("messages"), QVariant::fromValue(&messages)}}));
        const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
        ASSERT_TRUE(rows);
        ASSERT_TRUE(waitUntil([&] { return !rows->building(); }, std::chrono::milliseconds(30000)));
        ASSERT_TRUE(view.settle());
        EXPECT_EQ(rows->data(rows->index(0), ConversationRows::ContentWidthRole).toReal(), 400);
        view.saveScreenshot(QStringLiteral("divider-alone.png"));

        QQuickItem *line = view.item(QStringLiteral("dividerLine"));
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->width(), 400);
        EXPECT_EQ(line->height(), 1);
        // Drawn: the line's pixels stand out of the bubble's fill beside it.
        const QImage shot = view.grab();
        const QRectF drawn = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
        const QColor fill = ViewHarness::pixel(shot, {drawn.center().x(), drawn.top() - 3});
        EXPECT_TRUE(ViewHarness::sameColor(fill, orvanta::OrvantaTheme::surface2(), 2));
        for (const qreal x : {drawn.left() + 2, drawn.center().x(), drawn.right() - 2}) {
            bool lit = false;
            for (const qreal y : {drawn.top() - 1, drawn.top(), drawn.top() + 1})
                lit = lit || !ViewHarness::sameColor(ViewHarness::pixel(shot, {x, y}), fill, 3);
            EXPECT_TRUE(lit) << x;
        }
    }
}

// A reply that arrives whole (or a history restored) is made into rows a slice of time at a time,
// the newest message first, so that frames come in between; once done, the rows are those the
// whole text gives, and a change that comes meanwhile is taken in.
TEST_F(ConversationRowsTest, AReplyThatArrivesWholeIsMadeIntoRowsASliceAtATime)
{
    QString reply;
    for (int i = 0; reply.size() < 300 * 1024; ++i)
        reply += QStringLiteral("```py\nvalor_%1 = calcula(%1)\n```\nEl paso %1 queda **listo**.\n").arg(i);
    ChatMessageList messages;
    messages.append(ChatMessage(ChatMessage::Role::user, QStringLiteral("Una respuesta larga")));
    ChatMessage answer(ChatMessage::Role::robot, reply);
    messages.append(answer);
    const QStringList expected = rowsMadeAtOnce(messages);
    ASSERT_FALSE(expected.isEmpty());

    ConversationRows rows;
    rows.setTimeSlice(std::chrono::milliseconds(1));
    QSignalSpy reset(&rows, &ConversationRows::modelReset);
    rows.setMessages(&messages);
    EXPECT_TRUE(rows.building());
    EXPECT_LT(rows.rowCount(), expected.size());
    // The newest message first: its rows begin at once.
    EXPECT_GT(rows.rowCountOf(1), 0);
    // A change while building: more text at the end.
    const QString more = reply + QStringLiteral("\nY **fin**.");
    messages.setText(answer.id, more);
    EXPECT_TRUE(orvanta::test::waitUntil([&] { return !rows.building(); }, std::chrono::milliseconds(90000)));
    EXPECT_EQ(reset.size(), 1) << "made once, then only grown";
    EXPECT_EQ(rowsOf(rows), rowsMadeAtOnce(messages));
    EXPECT_GT(rowsOf(rows).size(), expected.size());
}

// However the making of rows is cut into slices, and whatever edits come between two slices,
// the rows end as those of the whole text: random texts grown a few characters at a time with
// slices so short that each makes a single piece, the event loop let run now and then.
TEST_F(ConversationRowsTest, RowsMadeASliceAtATimeEndAsThoseOfTheWhole)
{
    orvanta::test::TrickyText tricky({QStringLiteral("```"), QStringLiteral("```py\n"), QStringLiteral("\n"),
                                      QStringLiteral("\n\n"), QStringLiteral("# "), QStringLiteral("- "),
                                      QStringLiteral("1. "), QStringLiteral("**"), QStringLiteral("> "),
                                      QStringLiteral("palabra "), QStringLiteral("---\n")});
    int sliced = 0;
    for (int round = 0; round < 60; ++round) {
        const QString text = tricky.next(120);
        ChatMessageList once;
        ChatMessage one(ChatMessage::Role::robot, text);
        once.append(ChatMessage(ChatMessage::Role::user, QStringLiteral("Hola")));
        once.append(one);
        ConversationRows atOnce;
        atOnce.setTimeSlice(std::chrono::hours(1));
        atOnce.setMessages(&once);

        ChatMessageList grown;
        grown.append(once.messages().at(0));
        ChatMessage growing(ChatMessage::Role::robot, text.left(text.size() / 2));
        growing.id = one.id;
        grown.append(growing);
        ConversationRows step;
        step.setTimeSlice(std::chrono::milliseconds(0));
        step.setMessages(&grown);
        sliced += step.building() ? 1 : 0;
        for (qsizetype at = text.size() / 2, n = 0; at < text.size(); at += 4, ++n) {
            grown.editText(one.id, at, QStringView(text).mid(at, 4));
            if (n % 3 == 0)
                QCoreApplication::processEvents();
        }
        EXPECT_TRUE(orvanta::test::waitUntil([&] { return !step.building(); }, std::chrono::milliseconds(30000)));
        ASSERT_EQ(rowsOf(step), rowsOf(atOnce)) << orvanta::test::TrickyText::printable(text);
    }
    EXPECT_GT(sliced, 20) << "most texts were made in more than one slice";
}

// A conversation that comes whole (a history restored) makes at once only the rows of its
// newest messages, a screen's worth, so that the first frame waits for those alone; the older
// messages get theirs in the slices after, newest first, and the rows end as those of the whole.
TEST_F(ConversationRowsTest, ARestoredConversationMakesOnlyItsNewestRowsAtOnce)
{
    QList<ChatMessage> history;
    for (int i = 0; i < 500; ++i) {
        ChatMessage message(i % 2 ? ChatMessage::Role::robot : ChatMessage::Role::user,
                            QStringLiteral("Mensaje %1 con **negrita**, `código` y un [enlace](https://example.com/%1).").arg(i));
        if (i % 2)
            message.latencyMs = 100 + i;
        history.append(message);
    }
    ChatMessageList messages;
    messages.replaceAll(history);
    const QStringList expected = rowsMadeAtOnce(messages);
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_EQ(expected.size(), 1000) << "each message's bubble and footer";

    // As the app has it: real slices of time, a screen's worth of rows at once.
    ConversationRows rows;
    QSignalSpy reset(&rows, &ConversationRows::modelReset);
    rows.setMessages(&messages);
    EXPECT_TRUE(rows.building());
    EXPECT_GT(rows.rowCountOf(499), 0) << "the newest message at once";
    EXPECT_LE(rows.rowCount(), 80) << "no more than a screen's worth";
    EXPECT_EQ(rows.rowCountOf(0), 0);
    // The rows there are those of the newest messages, each whole.
    int firstMade = 500;
    while (firstMade > 0 && rows.rowCountOf(firstMade - 1) > 0)
        --firstMade;
    for (int m = 0; m < firstMade; ++m)
        ASSERT_EQ(rows.rowCountOf(m), 0) << m;
    // (But for the space above the first, which heads the list for now.)
    ASSERT_GT(rows.rowCount(), 1);
    EXPECT_EQ(rowsOf(rows).mid(1), expected.mid(expected.size() - rows.rowCount() + 1));

    ASSERT_TRUE(waitUntil([&] { return !rows.building(); }, std::chrono::milliseconds(30000)));
    EXPECT_EQ(reset.size(), 1) << "made once, then only grown";
    EXPECT_EQ(rowsOf(rows), expected);
}

// The list over a restored conversation shows its end from the first frame, and stays at it as
// the older messages' rows come in above.
TEST_F(ConversationRowsTest, AListOverARestoredConversationShowsItsEndFromTheStart)
{
    QList<ChatMessage> history;
    for (int i = 0; i < 500; ++i)
        history.append(ChatMessage(i % 2 ? ChatMessage::Role::robot : ChatMessage::Role::user, QStringLiteral("Mensaje %1").arg(i)));
    ChatMessageList messages;
    messages.replaceAll(history);
    ViewHarness view({520, 420});
    ASSERT_TRUE(view.loadSource(orvanta::test::conversationListSource, {{QStringLiteral("messages"), QVariant::fromValue(&messages)}}));
    auto *list = qobject_cast<QQuickItem *>(view.root());
    const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
    ASSERT_TRUE(rows);
    const auto atEnd = [&] {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        return view.settle();
    };
    ASSERT_TRUE(atEnd());
    // The last message's text, its bubble's row being the one before its footer.
    const auto lastShown = [&] {
        for (QQuickItem *row : itemsNamed(list, QStringLiteral("row"))) {
            if (row->property("index").toInt() == rows->rowCount() - 2)
                return orvanta::test::shownText(row->findChild<QQuickItem *>(QStringLiteral("blockText")));
        }
        return QString();
    };
    EXPECT_EQ(lastShown(), QStringLiteral("Mensaje 499"));
    ASSERT_TRUE(waitUntil([&] { return !rows->building(); }, std::chrono::milliseconds(30000)));
    ASSERT_TRUE(atEnd());
    EXPECT_EQ(lastShown(), QStringLiteral("Mensaje 499"));
    EXPECT_EQ(rows->rowCount(), 1000);
}

// After a restart a long reply's rows are made and measured for the bubble's width a slice at a
// time, and a row made meanwhile may measure further than the rows before it were told: every
// row of the bubble ends showing the same width, the whole reply's. Real slices, a list tall
// enough to make many rows at once, items widening down the reply.
TEST_F(ConversationRowsTest, EveryRowOfABubbleEndsWithTheSameWidth)
{
    QString reply;
    for (int i = 0; i < 3000; ++i)
        reply += QStringLiteral("- elemento %1 %2\n").arg(i).arg(QString(i / 100, u'x'));
    for (int round = 0; round < 3; ++round) {
        ChatMessageList messages;
        messages.append(ChatMessage(ChatMessage::Role::user, QStringLiteral("Una lista larga")));
        messages.append(ChatMessage(ChatMessage::Role::robot, reply));
        ViewHarness view({600, 1600});
        ASSERT_TRUE(view.loadSource(orvanta::test::conversationListSource, {{QStringLiteral("messages"), QVariant::fromValue(&messages)}}));
        auto *list = qobject_cast<QQuickItem *>(view.root());
        const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
        ASSERT_TRUE(rows);
        ASSERT_TRUE(waitUntil([&] { return !rows->building(); }, std::chrono::milliseconds(30000)));
        const QModelIndex replyRow = rows->index(rows->firstRowOf(1));
        const qreal width = rows->data(replyRow, ConversationRows::ContentWidthRole).toReal();
        EXPECT_GT(width, 150);
        // What the reply's rows on screen show, at the top and, moved there, at the end.
        const auto shownWidths = [&] {
            QList<qreal> widths;
            for (QQuickItem *row : itemsNamed(list, QStringLiteral("row"))) {
                if (row->isVisible() && row->property("index").toInt() >= rows->firstRowOf(1)
                    && row->property("kind").toString() == QStringLiteral("prose"))
                    widths.append(row->property("contentWidth").toReal());
            }
            return widths;
        };
        const auto allAre = [&](qreal expected) {
            const QList<qreal> widths = shownWidths();
            return widths.size() > 20 && std::all_of(widths.begin(), widths.end(), [&](qreal w) { return w == expected; });
        };
        ASSERT_TRUE(waitUntil([&] { return allAre(width); }, std::chrono::milliseconds(30000)));
        orvanta::test::showRow(list, rows->rowCount() - 1, 2 /* ListView.End */);
        ASSERT_TRUE(view.settle());
        ASSERT_TRUE(waitUntil([&] { return allAre(width); }, std::chrono::milliseconds(30000)));
        if (round == 0)
            view.saveScreenshot(QStringLiteral("bubble-edge-restored.png"));
    }
}

// The rows of a bubble on screen after a restart are made one after the other, each asking for
// the bubble's width as it is made, and each asking measures a little further: the rows that
// asked before hear of the width a later one measured, and all end with the whole reply's. Real
// slices; every row of the reply asks, as a view makes them, and takes what it is told again.
TEST_F(ConversationRowsTest, RowsThatAskedEarlierHearOfTheWidthALaterRowMeasured)
{
    QString reply;
    for (int i = 0; i < 3000; ++i)
        reply += QStringLiteral("- elemento %1 %2\n").arg(i).arg(QString(i / 100, u'x'));
    ChatMessageList messages;
    messages.append(ChatMessage(ChatMessage::Role::robot, reply));
    ConversationRows whole;
    whole.setTimeSlice(std::chrono::hours(1));
    whole.setBubbleRoom(400);
    whole.setMessages(&messages);
    const qreal width = whole.data(whole.index(0), ConversationRows::ContentWidthRole).toReal();
    ASSERT_GT(width, 150);
    ASSERT_LT(width, 400);

    ConversationRows rows;
    rows.setBubbleRoom(400);
    rows.setMessages(&messages);
    // Every row made, none asked for its width yet.
    ASSERT_TRUE(waitUntil([&] { return !rows.building(); }, std::chrono::milliseconds(30000)));
    ASSERT_EQ(rows.rowCount(), whole.rowCount());
    std::vector<qreal> shown(size_t(rows.rowCount()), -1);
    QObject::connect(&rows, &ConversationRows::dataChanged, &rows,
                     [&](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                         if (!roles.isEmpty() && !roles.contains(ConversationRows::ContentWidthRole))
                             return;
                         for (int row = from.row(); row <= to.row(); ++row)
                             shown[size_t(row)] = rows.data(rows.index(row), ConversationRows::ContentWidthRole).toReal();
                     });
    for (int row = 0; row < rows.rowCount(); ++row)
        shown[size_t(row)] = rows.data(rows.index(row), ConversationRows::ContentWidthRole).toReal();
    EXPECT_EQ(shown.back(), width) << "measured whole by the rows' asking";
    ASSERT_TRUE(waitUntil([&] { return std::all_of(shown.begin(), shown.end(), [&](qreal w) { return w == width; }); }, std::chrono::milliseconds(30000)));
    EXPECT_LT(shown.front(), 400);
}

} // namespace
