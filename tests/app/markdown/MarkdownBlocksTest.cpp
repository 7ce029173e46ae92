#include "ChatViewTesting.h"
#include "OrvantaTest.h"
#include "TestHttpServer.h"
#include "ViewHarness.h"

#include "ChatText.h"
#include "ConversationRows.h"
#include "MarkdownStyle.h"
#include "OrvantaTheme.h"
#include "RichTextDocument.h"
#include "TrickyText.h"

#include "markdown/MarkdownInlineRenderer.h"
#include "markdown/RichTextPieces.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace {

using orvanta::ChatText;
using orvanta::ConversationRows;
using orvanta::OrvantaTheme;
using orvanta::test::RecordingOpener;
using orvanta::test::ViewHarness;
using orvanta::test::blockPart;
using orvanta::test::showsPart;
using orvanta::test::blockText;
using orvanta::test::shownText;

class MarkdownBlocksTest : public orvanta::test::OrvantaTest
{
protected:
    // A reply of `content` alone in the conversation's list, as the chat shows it: its blocks
    // in the assistant's bubble, 14 in from the bubble's left edge at 34.
    QObject *load(ViewHarness &view, const QString &content)
    {
        view.setBackground(OrvantaTheme::bg());
        return orvanta::test::loadMessage(view, shown, orvanta::test::bubbleMessage(QStringLiteral("robot"), content));
    }

    // How many blocks the reply's rows show (a block in pieces counts once).
    static int blockCount(ViewHarness &view)
    {
        const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
        int blocks = 0;
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex at = rows->index(row);
            blocks += rows->data(at, ConversationRows::KindRole).toString() == QStringLiteral("prose")
                && rows->data(at, ConversationRows::PieceIndexRole).toInt() == 0;
        }
        return blocks;
    }

    void setContent(const QString &content) { shown.setText(shown.messages().first().id, content); }

    orvanta::ChatMessageList shown;

    static QString kindOf(ViewHarness &view, int index)
    {
        return view.read(QStringLiteral("markdownBlock%1").arg(index), "kind").toString();
    }
};

const QString sampleReply = QStringLiteral(
    "# Heading one\n## Heading two\n### Heading three\n"
    "A paragraph with **bold**, *italic*, `code`, ~~gone~~ and a [link](https://example.com).\n"
    "Second line of it.\n\n"
    "- first bullet\n- second bullet that is rather long and wraps onto a second line inside the view\n"
    "1. one\n10) ten\n> quoted line\n---\nLast words.");

TEST_F(MarkdownBlocksTest, ShowsOneViewPerBlockInOrderWithInlineMarksStyled)
{
    ViewHarness view({480, 520});
    ASSERT_TRUE(load(view, sampleReply));
    view.saveScreenshot(QStringLiteral("markdown.png"));

    ASSERT_EQ(blockCount(view), 11);
    const QStringList kinds = {"h1", "h2", "h3", "paragraph", "bullet", "bullet", "numbered", "numbered",
                               "quote", "divider", "paragraph"};
    for (int i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(kindOf(view, i), kinds.at(i)) << "block " << i;

    EXPECT_EQ(shownText(blockText(view, 0)), QStringLiteral("Heading one"));
    EXPECT_EQ(shownText(blockText(view, 3)),
              QStringLiteral("A paragraph with bold, italic, code, gone and a link.\nSecond line of it."));
    EXPECT_EQ(shownText(blockText(view, 7)), QStringLiteral("ten"));
    EXPECT_EQ(view.read(QStringLiteral("markdownBlock7"), "marker").toString(), QStringLiteral("10)"));

    // Blocks stack downwards, 6 apart (and what rounds their rows to whole pixels).
    for (int i = 1; i < kinds.size(); ++i) {
        const QRectF above = view.sceneRect(QStringLiteral("markdownBlock%1").arg(i - 1));
        const QRectF below = view.sceneRect(QStringLiteral("markdownBlock%1").arg(i));
        EXPECT_GE(below.top() - above.bottom(), 6 - 0.01) << "between blocks " << i - 1 << " and " << i;
        EXPECT_LT(below.top() - above.bottom(), 7) << "between blocks " << i - 1 << " and " << i;
    }

    // Theme colours: the bullet dot and the third-level heading in ice, body text in fg.
    EXPECT_EQ(blockText(view, 2)->property("color").value<QColor>(), OrvantaTheme::ice());
    EXPECT_EQ(blockText(view, 3)->property("color").value<QColor>(), OrvantaTheme::text());
    QQuickItem *dot = blockPart(view, 4, QStringLiteral("bulletDot"));
    ASSERT_TRUE(dot && dot->isVisible());
    const QPointF dotCentre = dot->mapToScene(QPointF(dot->width() / 2, dot->height() / 2));
    EXPECT_TRUE(ViewHarness::sameColor(view.pixel(dotCentre), OrvantaTheme::ice(), 40));
    // Each kind shows only its own decoration.
    EXPECT_FALSE(showsPart(view, 3, QStringLiteral("bulletDot")));
    EXPECT_TRUE(showsPart(view, 6, QStringLiteral("numberMarker")));
    EXPECT_TRUE(showsPart(view, 8, QStringLiteral("quoteBar")));
    EXPECT_TRUE(showsPart(view, 9, QStringLiteral("dividerLine")));
    EXPECT_FALSE(blockText(view, 9)->isVisible());
    // Item texts start after their marks; the marker of "1." and "10)" end at the same edge.
    EXPECT_NEAR(blockText(view, 4)->x(), 4 + 4.5 + 8, 0.01);
    const QQuickItem *one = blockPart(view, 6, QStringLiteral("numberMarker"));
    const QQuickItem *ten = blockPart(view, 7, QStringLiteral("numberMarker"));
    // The blocks start 14 into the bubble, which starts 34 from the window's edge.
    EXPECT_EQ(one->mapToScene({one->width(), 0}).x(), 48 + 2 + 18);
    EXPECT_EQ(ten->mapToScene({ten->width(), 0}).x(), 48 + 2 + ten->width());
    EXPECT_EQ(one->property("text").toString(), QStringLiteral("1."));
    EXPECT_EQ(ten->property("text").toString(), QStringLiteral("10)"));
    EXPECT_NEAR(blockText(view, 6)->x(), 2 + 18 + 6, 0.01);
    EXPECT_NEAR(blockText(view, 8)->x(), 4 + 3 + 10, 0.01);
}

// A quote is 13.5 italic in the dim text colour. Qt sets text at whole pixel sizes only, so what
// shows is what 13.5 italic comes out as: exactly as wide as a font asked for 13.5 lays it out,
// wider than 13.
TEST_F(MarkdownBlocksTest, AQuoteIsItalicAtThirteenAndAHalf)
{
    ViewHarness view({480, 200});
    const QString words = QStringLiteral("A quoted line of several words");
    ASSERT_TRUE(load(view, QStringLiteral("> ") + words));
    ASSERT_EQ(kindOf(view, 0), QStringLiteral("quote"));
    QQuickItem *text = blockText(view, 0);
    EXPECT_TRUE(text->property("font").value<QFont>().italic());
    EXPECT_EQ(text->property("color").value<QColor>(), OrvantaTheme::textDim());

    QFont asked = text->property("font").value<QFont>();
    asked.setPointSizeF(13.5 * 72 / QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    QFont thirteen = asked;
    thirteen.setPixelSize(13);
    const qreal width = QFontMetricsF(asked).horizontalAdvance(words);
    ASSERT_GT(width, QFontMetricsF(thirteen).horizontalAdvance(words) + 4);
    EXPECT_NEAR(text->property("contentWidth").toReal(), width, 1);

    // Drawn so: the ink ends where that width does.
    const QImage shot = view.saveScreenshot(QStringLiteral("markdown-quote.png"));
    const QRectF rect = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    // The bubble between the bar and the text; the scan stays inside the bubble's padding.
    const QColor ground = ViewHarness::pixel(shot, {rect.left() - 4, rect.center().y()});
    qreal inkRight = rect.left();
    for (qreal x = rect.left(); x < rect.left() + width + 6; ++x) {
        for (qreal y = rect.top(); y < rect.bottom(); ++y) {
            if (!ViewHarness::sameColor(ViewHarness::pixel(shot, {x + 0.5, y + 0.5}), ground, 30))
                inkRight = x + 1;
        }
    }
    EXPECT_NEAR(inkRight, rect.left() + width, 3);
}

TEST_F(MarkdownBlocksTest, EmptyContentShowsAnEmptyStack)
{
    for (const QString &content : {QString(), QStringLiteral("\n\n  \n")}) {
        ViewHarness view({200, 100});
        QObject *list = load(view, content);
        ASSERT_TRUE(list);
        EXPECT_EQ(blockCount(view), 0);
        EXPECT_EQ(list->property("count").toInt(), 0) << "no bubble, no footer";
    }
}

TEST_F(MarkdownBlocksTest, LineFeedsStayLineBreaksAndBlockSyntaxInsideAParagraphStaysText)
{
    ViewHarness view({400, 200});
    ASSERT_TRUE(load(view, QStringLiteral("first line\n#### not a heading\n   indented\n1.no item")));
    ASSERT_EQ(blockCount(view), 1);
    EXPECT_EQ(shownText(blockText(view, 0)),
              QStringLiteral("first line\n#### not a heading\n   indented\n1.no item"));
}

TEST_F(MarkdownBlocksTest, MarkupAndPicturesInAReplyShowLiterallyAndLoadNothing)
{
    orvanta::test::TestHttpServer server;
    const QByteArray png = orvanta::test::pngBytes({8, 8}, Qt::red);
    for (const char *path : {"/control.png", "/reply.png"})
        server.route("GET", QString::fromLatin1(path), orvanta::test::ScriptedReply::bytes(png, "image/png"));
    const QString picture = server.url(QStringLiteral("/reply.png")).toString();
    const QString reply = QStringLiteral("Say <b>x</b> and <img src=\"%1\"> and ![alt](%1) &amp; <a href=\"%1\">here</a>")
                              .arg(picture);

    ViewHarness view({640, 200});
    QObject *list = load(view, reply);
    ASSERT_TRUE(list);
    // A control picture from the same server, in the same window, proves the engine does fetch
    // what it is given.
    QQmlComponent control(&view.engine());
    control.setData("import QtQuick\nImage { y: 150; asynchronous: true; cache: false }\n", QUrl());
    std::unique_ptr<QObject> image(control.createWithInitialProperties(
        {{QStringLiteral("source"), server.url(QStringLiteral("/control.png"))}}));
    ASSERT_TRUE(image) << control.errorString().toStdString();
    qobject_cast<QQuickItem *>(image.get())->setParentItem(qobject_cast<QQuickItem *>(list));
    view.saveScreenshot(QStringLiteral("markdown-escaped.png"));

    EXPECT_EQ(shownText(blockText(view, 0)), reply);
    ASSERT_TRUE(server.waitForRequests(1));
    view.settle();
    EXPECT_TRUE(server.requests(QStringLiteral("/reply.png")).isEmpty());
    EXPECT_EQ(server.requests().size(), server.requests(QStringLiteral("/control.png")).size());
}

TEST_F(MarkdownBlocksTest, AClickOpensOnlyWebAndMailLinksThroughTheOpener)
{
    RecordingOpener opener;
    ViewHarness view({600, 200});
    ASSERT_TRUE(load(view, QStringLiteral("[web](https://example.com/a?b=1) [mail](mailto:ana@example.com) "
                                          "[script](javascript:alert(1)) [file](file:///etc/passwd)")));
    QQuickItem *text = blockText(view, 0);
    ASSERT_TRUE(text);

    view.clickAt(orvanta::test::scenePointOf(text, QStringLiteral("web")));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.at(0), QUrl(QStringLiteral("https://example.com/a?b=1")));

    view.clickAt(orvanta::test::scenePointOf(text, QStringLiteral("mail")));
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened.at(1), QUrl(QStringLiteral("mailto:ana@example.com")));

    view.clickAt(orvanta::test::scenePointOf(text, QStringLiteral("script")));
    view.clickAt(orvanta::test::scenePointOf(text, QStringLiteral("file")));
    EXPECT_EQ(opener.opened.size(), 2);
}

// The pointer says what a click does: a hand over a link, a text cursor over the rest.
TEST_F(MarkdownBlocksTest, ThePointerIsAHandOverALinkAndATextCursorElsewhere)
{
    ViewHarness view({600, 200});
    ASSERT_TRUE(load(view, QStringLiteral("Plain words and a [link](https://example.com) at the end.")));
    QQuickItem *text = blockText(view, 0);
    ASSERT_TRUE(text);

    const auto pointerOver = [&](const QString &fragment) {
        QTest::mouseMove(view.window(), orvanta::test::scenePointOf(text, fragment).toPoint());
        view.settle();
        return view.window()->cursor().shape();
    };
    EXPECT_EQ(pointerOver(QStringLiteral("words")), Qt::IBeamCursor);
    EXPECT_EQ(pointerOver(QStringLiteral("link")), Qt::PointingHandCursor);
    EXPECT_EQ(pointerOver(QStringLiteral("end")), Qt::IBeamCursor);
}

TEST_F(MarkdownBlocksTest, TheOpenerIsAskedOnlyForWebAndMailAddresses)
{
    RecordingOpener opener;
    ChatText chatText;
    struct Case
    {
        const char *link;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/", true},
        {"http://example.com/x", true},
        {"mailto:ana@example.com", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/", false},
        {"https://", false},
        {"", false},
    };
    for (const Case &c : cases) {
        opener.opened.clear();
        EXPECT_EQ(chatText.openLink(QString::fromUtf8(c.link)), c.opens) << c.link;
        EXPECT_EQ(opener.opened.size(), c.opens ? 1 : 0) << c.link;
    }
}

TEST_F(MarkdownBlocksTest, TextIsSelectableAndCopiesAsPlainText)
{
    ViewHarness view({480, 200});
    ASSERT_TRUE(load(view, QStringLiteral("Uno **dos** tres\ncuatro\n\n- cinco")));
    QQuickItem *paragraph = blockText(view, 0);
    ASSERT_TRUE(paragraph);

    // A double click selects a word, Ctrl+C copies it.
    const QPointF word = orvanta::test::scenePointOf(paragraph, QStringLiteral("dos"));
    QTest::mouseDClick(view.window(), Qt::LeftButton, Qt::NoModifier, word.toPoint());
    EXPECT_EQ(paragraph->property("selectedText").toString(), QStringLiteral("dos"));
    view.keySequence(QKeySequence::Copy);
    EXPECT_EQ(orvanta::test::clipboardText(), QStringLiteral("dos"));

    // The whole block from the keyboard, without its markup.
    view.keySequence(QKeySequence::SelectAll);
    view.keySequence(QKeySequence::Copy);
    EXPECT_EQ(orvanta::test::clipboardText(), QStringLiteral("Uno dos tres\ncuatro"));
}

TEST_F(MarkdownBlocksTest, AGrowingReplyKeepsTheViewsOfItsEarlierBlocks)
{
    ViewHarness view({400, 300});
    ASSERT_TRUE(load(view, QStringLiteral("# Title\n\nOne")));
    const QPointer<QQuickItem> title = blockText(view, 0);
    const QPointer<QQuickItem> paragraph = blockText(view, 1);

    setContent(QStringLiteral("# Title\n\nOne two"));
    setContent(QStringLiteral("# Title\n\nOne two\n\n## Next"));
    view.settle();

    EXPECT_EQ(blockText(view, 0), title.data());
    EXPECT_EQ(blockText(view, 1), paragraph.data());
    EXPECT_EQ(shownText(paragraph), QStringLiteral("One two"));
    EXPECT_EQ(kindOf(view, 2), QStringLiteral("h2"));

    // A block that turns into another kind gets the view of its new kind.
    setContent(QStringLiteral("# Title\n\n- One two\n\n## Next"));
    view.settle();
    EXPECT_EQ(kindOf(view, 1), QStringLiteral("bullet"));
    EXPECT_TRUE(showsPart(view, 1, QStringLiteral("bulletDot")));
    EXPECT_EQ(blockText(view, 1), paragraph.data());
    EXPECT_EQ(shownText(blockText(view, 1)), QStringLiteral("One two"));
}

std::string describe(const QTextCharFormat &format)
{
    std::string out;
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        out += QString::number(it.key(), 16).toStdString() + "="
            + (it.value().metaType() == QMetaType::fromType<QBrush>()
                   ? it.value().value<QBrush>().color().name(QColor::HexArgb).toStdString() + "/"
                         + std::to_string(it.value().value<QBrush>().style())
                   : it.value().toString().toStdString())
            + "(" + it.value().typeName() + ") ";
    return out;
}

// A block's rich text cut every `every` characters it shows, as pieces of it are.
QStringList piecesOf(const QString &richText, qsizetype every)
{
    using orvanta::RichTextPieces;
    if (richText.isEmpty())
        return {richText};
    const QStringView body = QStringView(richText).sliced(RichTextPieces::opening.size(),
                                                          richText.size() - RichTextPieces::opening.size() - RichTextPieces::closing.size());
    QStringList pieces;
    QString tags;
    qsizetype from = 0;
    for (qsizetype shown = RichTextPieces::shownLength(body); shown > every; shown -= every) {
        const qsizetype length = RichTextPieces::offsetAfter(body.sliced(from), every);
        pieces.append(RichTextPieces::piece(tags, body.sliced(from, length)));
        tags = RichTextPieces::openTagsAfter(tags, body.sliced(from, length));
        from += length;
    }
    pieces.append(RichTextPieces::piece(tags, body.sliced(from)));
    return pieces;
}

// A block's document is built from the renderer's tags directly; it must be what the HTML of
// the same piece gives, run for run, on generated replies and their pieces.
TEST_F(MarkdownBlocksTest, BlockDocumentsAreWhatTheirHtmlWouldMake)
{
    struct Run
    {
        QString text;
        QTextCharFormat format;
    };
    const auto runsOf = [](const QTextDocument &document) {
        QList<Run> runs;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                runs.append({it.fragment().text(), it.fragment().charFormat()});
        }
        return runs;
    };
    orvanta::test::TrickyText texts({QStringLiteral("**"), QStringLiteral("*"), QStringLiteral("_"), QStringLiteral("~~"),
                                     QStringLiteral("`"), QStringLiteral("[a](https://e.com/?a=1&b=\"2\")"),
                                     QStringLiteral("<ana@e.com>"), QStringLiteral("<https://e.com/x>"), QStringLiteral("&"),
                                     QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("\""), QStringLiteral("\n"),
                                     QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("word"), QStringLiteral("![p](x)")});
    const QColor link = OrvantaTheme::ice();
    for (int i = 0; i < 3000; ++i) {
        const QString markdown = texts.next(i % 10 == 0 ? 300 : 30);
        const qreal spacing = i % 2 ? 3 : 0;
        for (const QString &piece : piecesOf(orvanta::MarkdownInlineRenderer::toRichText(markdown), 40)) {
            QTextDocument built;
            ASSERT_TRUE(orvanta::RichTextDocument::fill(&built, piece, link, spacing)) << orvanta::test::TrickyText::printable(piece);
            QTextDocument parsed;
            parsed.setHtml(orvanta::RichTextDocument::html(piece, link, spacing));
            const std::string what = orvanta::test::TrickyText::printable(piece);
            ASSERT_EQ(built.toPlainText(), parsed.toPlainText()) << what;
            ASSERT_EQ(built.blockCount(), parsed.blockCount()) << what;
            if (!piece.isEmpty()) {
                EXPECT_EQ(built.begin().blockFormat().lineHeight(), parsed.begin().blockFormat().lineHeight()) << what;
                EXPECT_EQ(built.begin().blockFormat().lineHeightType(), parsed.begin().blockFormat().lineHeightType()) << what;
            }
            const QList<Run> builtRuns = runsOf(built);
            const QList<Run> parsedRuns = runsOf(parsed);
            ASSERT_EQ(builtRuns.size(), parsedRuns.size()) << what;
            for (qsizetype r = 0; r < builtRuns.size(); ++r) {
                ASSERT_EQ(builtRuns.at(r).text, parsedRuns.at(r).text) << what;
                // The same properties (a format compares its properties in the order they were set).
                ASSERT_TRUE(builtRuns.at(r).format.properties() == parsedRuns.at(r).format.properties())
                    << what << " run " << r << ": " << describe(builtRuns.at(r).format) << " instead of "
                    << describe(parsedRuns.at(r).format);
            }
        }
    }
}

// A block's document is filled again at every change of a streamed block, by editing it from
// the first run that differs: wherever the text was cut on the way, and when something else
// changed the document meanwhile, it ends with the characters and formats a fresh fill makes.
TEST_F(MarkdownBlocksTest, ABlockDocumentFilledAgainIsWhatAFreshFillMakes)
{
    // Every character with its format's properties, so fragments split differently compare equal.
    const auto charactersOf = [](const QTextDocument &document) {
        QList<std::pair<QChar, QMap<int, QVariant>>> characters;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QMap<int, QVariant> properties = it.fragment().charFormat().properties();
                for (const QChar c : it.fragment().text())
                    characters.append({c, properties});
            }
        }
        return characters;
    };
    orvanta::test::TrickyText texts({QStringLiteral("**"), QStringLiteral("*"), QStringLiteral("_"), QStringLiteral("~~"),
                                     QStringLiteral("`"), QStringLiteral("[a](https://e.com/?a=1)"), QStringLiteral("<ana@e.com>"),
                                     QStringLiteral("&"), QStringLiteral("<"), QStringLiteral("\n"), QStringLiteral(" "),
                                     QStringLiteral("word"), QStringLiteral("🙂"), QStringLiteral("é")});
    const QColor link = OrvantaTheme::ice();
    for (int i = 0; i < 400; ++i) {
        const QString markdown = texts.next(40);
        QTextDocument growing;
        // Cuts of every size, then the same text shortened, and once an outside edit.
        QList<qsizetype> cuts;
        for (qsizetype cut = 0; cut <= markdown.size(); cut += 1 + i % 5)
            cuts.append(cut);
        cuts.append({markdown.size(), markdown.size() / 2, markdown.size()});
        for (qsizetype c = 0; c < cuts.size(); ++c) {
            const QString richText = orvanta::MarkdownInlineRenderer::toRichText(markdown.left(cuts.at(c)));
            const qreal spacing = c == cuts.size() - 2 ? 0 : 3;
            if (c == cuts.size() / 2)
                growing.setPlainText(QStringLiteral("changed elsewhere"));
            orvanta::RichTextDocument::fill(&growing, richText, link, spacing);
            QTextDocument fresh;
            orvanta::RichTextDocument::fill(&fresh, richText, link, spacing);
            const std::string what = orvanta::test::TrickyText::printable(markdown.left(cuts.at(c)));
            ASSERT_EQ(growing.toPlainText(), fresh.toPlainText()) << what;
            ASSERT_EQ(growing.blockCount(), fresh.blockCount()) << what;
            ASSERT_EQ(growing.begin().blockFormat().lineHeight(), fresh.begin().blockFormat().lineHeight()) << what;
            ASSERT_TRUE(charactersOf(growing) == charactersOf(fresh)) << what;
        }
    }
}

// A paragraph without spaces longer than a piece goes on in the next row where a reader sees a
// break between two characters: an emoji family or a skin tone never falls apart over two rows.
TEST_F(MarkdownBlocksTest, ALongParagraphWithoutSpacesGoesOnBetweenGraphemes)
{
    for (const QString &grapheme : {QStringLiteral("👨‍👩‍👧‍👦"), QStringLiteral("👍🏽"), QStringLiteral("🇪🇸")}) {
        SCOPED_TRACE(grapheme.toStdString());
        const QString paragraph = QStringLiteral("x") + grapheme.repeated(6000 / grapheme.size());
        ViewHarness view({620, 500});
        QObject *list = load(view, paragraph);
        ASSERT_TRUE(list);
        list->setProperty("cacheBuffer", 100000);
        view.settle();
        QQuickItem *first = blockText(view, 0);
        QQuickItem *next = view.item(QStringLiteral("markdownBlock0.1"));
        ASSERT_TRUE(first && next);
        const QString before = shownText(first);
        const QString after = shownText(next->findChild<QQuickItem *>(QStringLiteral("blockText")));
        EXPECT_TRUE(after.startsWith(grapheme));
        EXPECT_EQ((before.size() - 1) % grapheme.size(), 0);
        EXPECT_EQ(before + after, paragraph);
        // The cut on screen: the end of the first row and the start of the next.
        orvanta::test::showRow(qobject_cast<QQuickItem *>(list), 1, 1 /* ListView.Center */);
        view.settle();
        view.saveScreenshot(QStringLiteral("paragraph-cut-%1.png").arg(grapheme.size()));
    }
}

// A block too long for one text item shows as pieces stacked without a gap, reading as the
// whole, with its decoration once; what follows it keeps its distance.
TEST_F(MarkdownBlocksTest, AVeryLongBlockShowsInPiecesThatReadAsOne)
{
    const QString lines = QStringLiteral("una línea del párrafo que sigue y sigue\n").repeated(160).trimmed();
    const QString word = QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo").repeated(300);
    ViewHarness view({620, 700});
    QObject *list = load(view, QStringLiteral("- ") + lines.section(u'\n', 0, 0) + u'\n' + lines + QStringLiteral("\n\n") + word
                                   + QStringLiteral("\n\nÚltimo."));
    ASSERT_TRUE(list);
    // Every row made, not only those on screen.
    list->setProperty("cacheBuffer", 100000);
    view.settle();
    view.saveScreenshot(QStringLiteral("markdown-pieces.png"));

    // Blocks: the bullet, the paragraph of lines, the word, the last paragraph.
    ASSERT_EQ(blockCount(view), 4);
    for (int block : {1, 2}) {
        QStringList shown;
        QQuickItem *previous = view.item(QStringLiteral("markdownBlock%1").arg(block));
        shown.append(shownText(blockText(view, block)));
        for (int piece = 1;; ++piece) {
            const QString name = QStringLiteral("markdownBlock%1.%2").arg(block).arg(piece);
            if (!view.exists(name))
                break;
            QQuickItem *next = view.item(name);
            QQuickItem *previousText = previous->findChild<QQuickItem *>(QStringLiteral("blockText"));
            QQuickItem *nextText = next->findChild<QQuickItem *>(QStringLiteral("blockText"));
            // The next piece starts right under the text of the one before.
            EXPECT_NEAR(nextText->mapToScene({0, 0}).y(), previousText->mapToScene({0, previousText->height()}).y(), 0.5)
                << "block " << block << " piece " << piece;
            const auto *dot = next->findChild<QQuickItem *>(QStringLiteral("bulletDot"));
            EXPECT_FALSE(dot && dot->isVisible());
            shown.append(shownText(nextText));
            previous = next;
        }
        ASSERT_GT(shown.size(), 1) << "block " << block << " in one piece";
        // Pieces of lines are cut at a line break; pieces of a word anywhere.
        EXPECT_EQ(shown.join(block == 1 ? QStringLiteral("\n") : QString()), block == 1 ? lines : word);
    }
    EXPECT_TRUE(showsPart(view, 0, QStringLiteral("bulletDot")));
    const QRectF last = view.sceneRect(QStringLiteral("markdownBlock3"));
    EXPECT_EQ(shownText(blockText(view, 3)), QStringLiteral("Último."));
    EXPECT_GT(last.top(), view.sceneRect(QStringLiteral("markdownBlock2")).bottom());
}

// A block of text on a plain ground as lines: each band of rows with ink, and where the ink
// begins and ends in it. Ink is any pixel far from the ground.
struct InkLine
{
    int top;
    int bottom;
    int left;
    int right;

    bool operator==(const InkLine &) const = default;
};

std::ostream &operator<<(std::ostream &out, const InkLine &line)
{
    return out << "[" << line.top << "-" << line.bottom << ": " << line.left << "-" << line.right << "]";
}

QList<InkLine> inkLines(const QImage &image, const QColor &ground)
{
    QList<InkLine> lines;
    std::optional<InkLine> open;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (!ViewHarness::sameColor(image.pixelColor(x, y), ground, 60)) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        if (left < 0) {
            if (open)
                lines.append(*std::exchange(open, std::nullopt));
            continue;
        }
        if (!open)
            open = InkLine{y, y, left, right};
        open->bottom = y;
        open->left = std::min(open->left, left);
        open->right = std::max(open->right, right);
    }
    if (open)
        lines.append(*open);
    return lines;
}

// What the rows of the reply's first block show, one under the other: each row's text item cut
// out of the window's picture and stacked, as high as those items are.
QImage piecesPicture(ViewHarness &view, QQuickItem *list, int pieces)
{
    const QImage window = view.grab();
    QList<QImage> parts;
    int height = 0;
    int width = 0;
    for (int row = 0; row < pieces; ++row) {
        QQuickItem *item = nullptr;
        for (QObject *found : view.findAll(QStringLiteral("row%1").arg(row)))
            item = qobject_cast<QQuickItem *>(found);
        QQuickItem *text = item ? item->findChild<QQuickItem *>(QStringLiteral("blockText")) : nullptr;
        if (!text) {
            ADD_FAILURE() << "row " << row << " is not on screen";
            return {};
        }
        const QRectF rect = QRectF(text->mapToScene({0, 0}), QSizeF(text->width(), text->height())).toAlignedRect();
        parts.append(window.copy(rect.toRect()));
        height += parts.constLast().height();
        width = std::max(width, parts.constLast().width());
    }
    Q_UNUSED(list);
    QImage stacked(width, height, QImage::Format_ARGB32);
    stacked.fill(Qt::transparent);
    QPainter painter(&stacked);
    int y = 0;
    for (const QImage &part : std::as_const(parts)) {
        painter.drawImage(0, y, part);
        y += part.height();
    }
    return stacked;
}

// The same block laid out whole in one text item as wide as the rows' text, on the bubble's
// colour: a MarkdownText given the whole block's rich text.
class WholeBlock
{
public:
    WholeBlock(const QString &markdown, qreal width, const QColor &ground)
        : m_view({int(width) + 20, 6400}, ViewHarness::Placement::Centered)
    {
        m_model.setItemRoleNames({{Qt::UserRole + 1, "richText"}});
        auto *item = new QStandardItem;
        item->setData(orvanta::MarkdownInlineRenderer::toRichText(markdown), Qt::UserRole + 1);
        m_model.appendRow(item);
        m_view.setBackground(ground);
        m_root = m_view.loadSource(R"(
            import QtQuick
            import Orvanta
            MarkdownText {
                objectName: "wholeText"
                required property var model
                required property real textWidth
                required property font textFont
                rows: model
                row: 0
                width: textWidth
                font: textFont
            }
        )", {{QStringLiteral("model"), QVariant::fromValue(static_cast<QAbstractItemModel *>(&m_model))},
             {QStringLiteral("textWidth"), width},
             {QStringLiteral("textFont"), orvanta::MarkdownStyle::textFont(orvanta::ParsedMarkdownBlock::Kind::paragraph)}});
    }

    bool loaded() const { return m_root != nullptr; }

    // What it shows: its text item cut out of the window's picture.
    QImage picture()
    {
        m_view.settle();
        QQuickItem *text = m_view.item(QStringLiteral("wholeText"));
        return m_view.grab().copy(QRectF(text->mapToScene({0, 0}), QSizeF(text->width(), text->height())).toAlignedRect());
    }

private:
    QStandardItemModel m_model;
    ViewHarness m_view;
    QObject *m_root = nullptr;
};

// A paragraph of `count` words of prose, marks, code and links, in an order that varies.
QString mixedParagraph(int count)
{
    static const QStringList words = {QStringLiteral("word"), QStringLiteral("palabra"), QStringLiteral("**negrita**"),
                                      QStringLiteral("`code`"), QStringLiteral("línea"), QStringLiteral("x"),
                                      QStringLiteral("[enlace](https://e.com)"), QStringLiteral("larguísimas")};
    QString paragraph;
    for (int i = 0; i < count; ++i)
        paragraph += (i ? QStringLiteral(" ") : QString()) + words.at((i * 7 + i / 5) % words.size());
    return paragraph;
}

// Makes the list's rows again, as they are: a TextEdit laid out again at another width can keep
// a link's underline where the link was (Qt 6.4), which pictures of the new lines must not see.
void remakeRows(ViewHarness &view, QObject *list)
{
    const QVariant model = list->property("model");
    list->setProperty("model", QVariant());
    view.settle();
    list->setProperty("model", model);
    view.settle();
}

// The colour of the bubble behind a row's text, where it shows no text: just inside its left
// edge.
QColor bubbleGround(ViewHarness &view)
{
    QQuickItem *text = view.item(QStringLiteral("markdownBlock0"))->findChild<QQuickItem *>(QStringLiteral("blockText"));
    return view.pixel(text->mapToScene({-6, 8}));
}

} // namespace

// A paragraph far longer than a piece, shown in pieces, one under the other, breaks its lines
// where the same text laid out whole in one text item does, at the list's width and again once
// the window is resized: no piece starts a line of its own.
TEST_F(MarkdownBlocksTest, ALongParagraphInPiecesBreaksItsLinesAsTheWhole)
{
    const QString paragraph = mixedParagraph(2000);
    for (const int windowWidth : {720, 560}) {
        SCOPED_TRACE(windowWidth);
        ViewHarness view({windowWidth, 6400});
        QObject *list = load(view, paragraph);
        ASSERT_TRUE(list);
        if (windowWidth != 720) {
            // Shown at one width first, then at another: the pieces are cut again.
            view.window()->resize(720, 6400);
            ASSERT_TRUE(view.settle());
            view.window()->resize(windowWidth, 6400);
            const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !rows->building(); }, 30000));
            ASSERT_TRUE(view.settle());
        }
        remakeRows(view, list);
        view.saveScreenshot(QStringLiteral("paragraph-pieces-%1.png").arg(windowWidth));
        const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
        const int pieces = rows->rowCount() - 1;   // and the footer
        ASSERT_GE(pieces, 3);
        const QImage shown = piecesPicture(view, qobject_cast<QQuickItem *>(list), pieces);
        const QColor ground = bubbleGround(view);

        WholeBlock whole(paragraph, windowWidth - 112, ground);
        ASSERT_TRUE(whole.loaded());
        const QImage reference = whole.picture();
        if (!qEnvironmentVariableIsEmpty("ORVANTA_SCREENSHOT_DIR")) {
            shown.save(QDir(qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR")).filePath(QStringLiteral("paragraph-pieces-%1-stacked.png").arg(windowWidth)));
            reference.save(QDir(qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR")).filePath(QStringLiteral("paragraph-whole-%1.png").arg(windowWidth)));
        }
        const QList<InkLine> lines = inkLines(shown, ground);
        const QList<InkLine> expected = inkLines(reference, ground);
        ASSERT_GT(expected.size(), 100);
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(shown.height(), reference.height());
    }
}

// How far two pictures of the same size are apart: the share of their pixels whose colours
// differ by more than the tolerance.
double differing(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1;
    qsizetype count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += !ViewHarness::sameColor(a.pixelColor(x, y), b.pixelColor(x, y), 40);
    }
    return double(count) / double(a.width() * a.height());
}

// A conversation that opens on a long paragraph shows its end first, the rows at its top never
// made; scrolled there once the pieces are cut at the width, the paragraph's first pieces break
// their lines where the same text laid out whole in one text item does.
TEST_F(MarkdownBlocksTest, ALongParagraphOpenedAtItsEndLooksAsTheWholeAtItsTop)
{
    ViewHarness view({720, 6400});
    view.setBackground(OrvantaTheme::bg());
    shown.append(orvanta::test::messageOf(orvanta::test::bubbleMessage(QStringLiteral("robot"), mixedParagraph(9000))));
    auto *list = qobject_cast<QQuickItem *>(
        view.loadSource(orvanta::test::conversationListSource, {{QStringLiteral("messages"), QVariant::fromValue(&shown)}}));
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
    ASSERT_GE(rows->rowCount(), 12);
    ASSERT_TRUE(view.settle());
    ASSERT_FALSE(view.exists(QStringLiteral("row0"))) << "opened at its top";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rows->building(); }, 60000));
    orvanta::test::showRow(list, 0, 0 /* ListView.Beginning */);
    ASSERT_TRUE(view.settle());
    ASSERT_TRUE(view.exists(QStringLiteral("row0")));
    view.saveScreenshot(QStringLiteral("paragraph-top.png"));
    const int pieces = 3;
    const QImage top = piecesPicture(view, list, pieces);
    const QColor ground = bubbleGround(view);

    // The whole's first lines: those of a text that starts as the paragraph does and goes on
    // past the pieces compared.
    WholeBlock whole(mixedParagraph(2000), 720 - 112, ground);
    ASSERT_TRUE(whole.loaded());
    const QImage reference = whole.picture();
    const QList<InkLine> lines = inkLines(top, ground);
    const QList<InkLine> expected = inkLines(reference, ground);
    ASSERT_GT(lines.size(), 100);
    ASSERT_GT(expected.size(), lines.size() + 10);
    EXPECT_EQ(lines, expected.mid(0, lines.size()));
}

// A paragraph of 2,000 emoji families and waving hands with a skin tone, far longer than a piece
// and than the 4,096 UTF-16 units at which Qt 6.4 splits a text's shaping runs: every line of it
// shows whole emoji, the same as a line of the same emoji in a text too short to be split (no
// replacement glyph, no family falling apart, no skin tone alone).
TEST_F(MarkdownBlocksTest, ALongEmojiParagraphShowsEveryEmojiWhole)
{
    const QString unit = QStringLiteral("👨‍👩‍👧‍👦👋🏽");
    const QString paragraph = unit.repeated(2000);
    ViewHarness view({720, 6400});
    QObject *list = load(view, paragraph);
    ASSERT_TRUE(list);
    remakeRows(view, list);
    view.saveScreenshot(QStringLiteral("emoji-paragraph.png"));
    const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
    const int pieces = rows->rowCount() - 1;
    ASSERT_GE(pieces, 6);
    for (int row = 0; row < pieces; ++row) {
        const QString piece = rows->data(rows->index(row), ConversationRows::RichTextRole).toString();
        QTextDocument document;
        orvanta::RichTextDocument::fill(&document, piece, Qt::blue, 3);
        EXPECT_LT(document.toPlainText().size(), 4096) << "piece " << row;
        EXPECT_EQ(document.toPlainText().size() % unit.size(), 0) << "piece " << row;
    }
    const QColor ground = bubbleGround(view);
    const QImage shown = piecesPicture(view, qobject_cast<QQuickItem *>(list), pieces);

    // The same emoji, a few lines of them, in one text item too short to be split.
    WholeBlock few(unit.repeated(100), 720 - 112, ground);
    ASSERT_TRUE(few.loaded());
    const QImage reference = few.picture();
    const QList<InkLine> referenceLines = inkLines(reference, ground);
    ASSERT_GE(referenceLines.size(), 3);
    const InkLine full = referenceLines.first();
    const QImage line = reference.copy(0, full.top, reference.width(), full.bottom + 1 - full.top);

    const QList<InkLine> lines = inkLines(shown, ground);
    ASSERT_GE(lines.size(), 100);
    // Every line but the paragraph's last is full and looks as a full line of the few does.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines.at(i).right, full.right) << "line " << i;
        const QImage shownLine = shown.copy(0, lines.at(i).top, shown.width(), lines.at(i).bottom + 1 - lines.at(i).top);
        EXPECT_LT(differing(shownLine, line), 0.01) << "line " << i;
    }
}

// Paragraphs of left-to-right and right-to-left words together, one beginning with each: in
// pieces they lay their lines out in the paragraph's own direction, where a piece that begins
// with a word of the other direction would otherwise take that one. Each looks line for line as
// the whole does.
TEST_F(MarkdownBlocksTest, ALongParagraphOfBothDirectionsInPiecesLooksAsTheWhole)
{
    const QStringList words = {QStringLiteral("שלום"), QStringLiteral("עולם"), QStringLiteral("hello"),
                               QStringLiteral("world"), QStringLiteral("مرحبا"), QStringLiteral("(12)"),
                               QStringLiteral("ספר"), QStringLiteral("libro,"), QStringLiteral("**bold**")};
    for (const int first : {3, 0}) {
        SCOPED_TRACE(first);
        QString paragraph;
        for (int i = 0; i < 1800; ++i)
            paragraph += (i ? QStringLiteral(" ") : QString()) + words.at((first + i * 5 + i / 7) % words.size());
        ViewHarness view({720, 6400});
        QObject *list = load(view, paragraph);
        ASSERT_TRUE(list);
        remakeRows(view, list);
        view.saveScreenshot(QStringLiteral("bidi-pieces-%1.png").arg(first));
        const auto *rows = qobject_cast<ConversationRows *>(view.find(QStringLiteral("conversationRows")));
        const int pieces = rows->rowCount() - 1;
        ASSERT_GE(pieces, 3);
        const QColor ground = bubbleGround(view);
        const QImage shown = piecesPicture(view, qobject_cast<QQuickItem *>(list), pieces);
        WholeBlock whole(paragraph, 720 - 112, ground);
        ASSERT_TRUE(whole.loaded());
        const QImage reference = whole.picture();
        const QList<InkLine> lines = inkLines(shown, ground);
        ASSERT_EQ(lines, inkLines(reference, ground));
        for (const InkLine &line : lines) {
            const QRect band(0, line.top, shown.width(), line.bottom + 1 - line.top);
            EXPECT_LT(differing(shown.copy(band), reference.copy(band)), 0.01) << "line at " << line.top;
        }
    }
}

TEST_F(MarkdownBlocksTest, InlineCodeUsesTheCodeBlocksFamily)
{
    ViewHarness view({480, 200});
    ASSERT_TRUE(load(view, QStringLiteral("Run `make check` first.")));
    auto *document = blockText(view, 0)->property("textDocument").value<QQuickTextDocument *>();
    ASSERT_TRUE(document);
    QStringList families;
    for (QTextBlock block = document->textDocument()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text() == QStringLiteral("make check"))
                families = it.fragment().charFormat().fontFamilies().toStringList();
        }
    }
    // The measured monospaced face, not whatever "monospace" resolves to.
    EXPECT_EQ(families, QStringList{OrvantaTheme::monoFamily()});
}
