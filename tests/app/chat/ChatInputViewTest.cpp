// The composer's text input on its own, driven with real keys and clicks: Return and the line
// breaks, the character limit when typing, pasting (keys and context menu) and composing with
// an input method, the height it asks for, the text set from outside, the read-only state, and
// what it draws.
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "ChatViewTesting.h"
#include "OrvantaTest.h"
#include "QtPrinters.h"
#include "ViewHarness.h"

#include "platform/Graphemes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QRectF>

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvanta;
using test::ViewHarness;
using test::waitUntil;

namespace {

const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
const QString flag = QStringLiteral("\U0001F1EA\U0001F1F8");
const QString accented = QStringLiteral("e\u0301");

// The input with everything it reports counted, as the composer would hold it.
const QByteArray scaffold = R"(
import QtQuick
import Orvanta

Item {
    id: root
    property string bound
    property real inputHeight: 34
    property bool inputEnabled: true
    property int commits: 0
    property int limits: 0
    property int reports: 0

    ScrollableChatInputView {
        objectName: "input"
        x: 20
        y: 20
        width: 360
        height: root.inputHeight
        text: root.bound
        placeholder: "Message Orvanta…"
        isEnabled: root.inputEnabled
        dynamicHeight: root.inputHeight
        onEdited: (newText) => root.bound = newText
        onHeightReported: (height) => { root.reports++; root.inputHeight = height }
        onCommit: root.commits++
        onLimitReached: root.limits++
    }
}
)";

// `count` characters of several kinds (letters, an emoji family, a flag, a decomposed accent,
// line breaks), and the UTF-16 position after each.
struct MixedText
{
    QString text;
    QList<int> ends;
};

MixedText mixedText(int count)
{
    const QString pieces[] = {QStringLiteral("a"), family, QStringLiteral("b"), accented, flag, QStringLiteral(" "),
                              QStringLiteral("c"), QStringLiteral("\n")};
    MixedText mixed;
    for (int i = 0; i < count; ++i) {
        mixed.text += pieces[i % std::size(pieces)];
        mixed.ends.append(int(mixed.text.size()));
    }
    return mixed;
}

class ChatInputViewTest : public test::OrvantaTest
{
protected:
    void SetUp() override
    {
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
        OrvantaTheme::shared().setReduceMotion(true);
        view.setBackground(OrvantaTheme::inputBg());
    }

    bool load(bool enabled = true)
    {
        root = view.loadSource(scaffold, {{QStringLiteral("inputEnabled"), enabled}});
        if (!root)
            return false;
        area = view.item(QStringLiteral("chatInputArea"));
        // The first measurement is made after the first frame.
        return area && view.settle();
    }

    QString bound() const { return root->property("bound").toString(); }
    void setBound(const QString &text) { root->setProperty("bound", text); }
    int counter(const char *name) const { return root->property(name).toInt(); }
    void resetCounters()
    {
        for (const char *name : {"commits", "limits", "reports"})
            root->setProperty(name, 0);
    }
    double inputHeight() const { return root->property("inputHeight").toDouble(); }
    QString areaText() const { return area->property("text").toString(); }
    int cursor() const { return area->property("cursorPosition").toInt(); }

    // Focuses the input and puts the caret at `position` (the end when negative).
    void caretAt(int position = -1)
    {
        ASSERT_TRUE(view.click(QStringLiteral("input")));
        area->setProperty("cursorPosition", position < 0 ? area->property("length").toInt() : position);
    }
    void select(int start, int end) { QMetaObject::invokeMethod(area, "select", Q_ARG(int, start), Q_ARG(int, end)); }

    // The content's height as the input measures it.
    double wantedHeight() const { return std::ceil(area->property("contentHeight").toDouble()) + 12; }

    ViewHarness view{{400, 220}};
    QObject *root = nullptr;
    QQuickItem *area = nullptr;
};

// ---- Return -----------------------------------------------------------------------------------

TEST_F(ChatInputViewTest, ReturnCommitsAndShiftOrAltReturnBreakTheLine)
{
    ASSERT_TRUE(load());
    caretAt();
    // On an empty text too: what to do with it is the owner's affair.
    view.keyClick(Qt::Key_Return);
    EXPECT_EQ(counter("commits"), 1);
    EXPECT_EQ(bound(), QString());

    view.typeText(QStringLiteral("uno"));
    view.keyClick(Qt::Key_Return, Qt::ShiftModifier);
    view.typeText(QStringLiteral("dos"));
    view.keyClick(Qt::Key_Return, Qt::AltModifier);
    view.typeText(QStringLiteral("tres"));
    view.keyClick(Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier);
    EXPECT_EQ(bound(), QStringLiteral("uno\ndos\ntres\n"));
    EXPECT_EQ(counter("commits"), 1);

    view.keyClick(Qt::Key_Return);
    view.keyClick(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(counter("commits"), 3);
    EXPECT_EQ(bound(), QStringLiteral("uno\ndos\ntres\n"));

    // A line break replaces the selection.
    select(3, 8);
    EXPECT_EQ(area->property("selectedText").toString(), QStringLiteral("\ndos\n"));
    view.keyClick(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(bound(), QStringLiteral("uno\ntres\n"));
    EXPECT_EQ(cursor(), 4);
}

// ---- The limit when typing -------------------------------------------------------------------

TEST_F(ChatInputViewTest, TypingThe12001stCharacterInTheMiddlePushesTheLastOneOut)
{
    ASSERT_TRUE(load());
    const MixedText full = mixedText(12000);
    setBound(full.text);
    EXPECT_EQ(areaText(), full.text);
    EXPECT_EQ(counter("limits"), 0) << "a text set from outside is not an edit";

    const int middle = full.ends.at(5999);
    caretAt(middle);
    view.typeText(QStringLiteral("X"));

    const QString typed = full.text.left(middle) + QStringLiteral("X") + full.text.mid(middle);
    EXPECT_EQ(bound(), Graphemes::prefix(typed, 12000));
    EXPECT_EQ(Graphemes::count(bound()), 12000);
    EXPECT_EQ(areaText(), bound());
    EXPECT_EQ(counter("limits"), 1);
    EXPECT_EQ(cursor(), middle + 1) << "the caret stays after the typed character";
    // The last character (a line break) went, the one before it stays.
    EXPECT_TRUE(bound().endsWith(QStringLiteral("c")));

    // A combining accent typed after the last letter joins it: still 12,000 characters.
    setBound(full.text.left(full.ends.at(11998)) + QStringLiteral("e"));
    caretAt();
    view.typeText(QStringLiteral("\u0301"));
    EXPECT_TRUE(bound().endsWith(accented));
    EXPECT_EQ(Graphemes::count(bound()), 12000);
    EXPECT_EQ(counter("limits"), 1);

    // At the limit every typed character is cut again, each time reported.
    view.typeText(QStringLiteral("YZ"));
    EXPECT_TRUE(bound().endsWith(accented));
    EXPECT_EQ(counter("limits"), 3);
}

// ---- The limit when pasting ------------------------------------------------------------------

struct PasteCase
{
    const char *name;
    QString text;
    int selectionStart;
    int selectionEnd;
    QString pasted;
    QString result;
    int limits;
};

QList<PasteCase> pasteCases()
{
    const QString tenThousand = QStringLiteral("a").repeated(10000);
    const QString fiveThousand = QStringLiteral("b").repeated(5000);
    return {
        {"5,000 into 10,000", tenThousand, 10000, 10000, fiveThousand, tenThousand + QStringLiteral("b").repeated(2000), 1},
        {"5,000 over 4,000 selected", tenThousand, 1000, 5000, fiveThousand,
         QStringLiteral("a").repeated(1000) + fiveThousand + QStringLiteral("a").repeated(5000), 0},
        {"at the limit", QStringLiteral("a").repeated(12000), 6000, 6000, QStringLiteral("xyz"),
         QStringLiteral("a").repeated(12000), 1},
        {"emoji and accents as one", QStringLiteral("a").repeated(11998), 0, 0, family + accented + flag,
         family + accented + QStringLiteral("a").repeated(11998), 1},
        {"fitting exactly", QStringLiteral("a").repeated(11997), 11997, 11997, family + accented + flag,
         QStringLiteral("a").repeated(11997) + family + accented + flag, 0},
    };
}

TEST_F(ChatInputViewTest, APasteFillsTheTextUpToTheLimitFromTheKeyboardAndTheMenu)
{
    ASSERT_TRUE(load());
    for (const bool fromMenu : {false, true}) {
        for (const PasteCase &c : pasteCases()) {
            SCOPED_TRACE(::testing::Message() << c.name << (fromMenu ? " (menu)" : " (keys)"));
            setBound(c.text);
            caretAt();
            select(c.selectionStart, c.selectionEnd);
            QGuiApplication::clipboard()->setText(c.pasted);
            resetCounters();
            if (fromMenu) {
                ASSERT_TRUE(view.click(QStringLiteral("input"), Qt::RightButton));
                ASSERT_TRUE(waitUntil([&] { return view.isShown(QStringLiteral("chatInputPaste")); }));
                EXPECT_TRUE(view.read(QStringLiteral("chatInputPaste"), "enabled").toBool());
                ASSERT_TRUE(view.click(QStringLiteral("chatInputPaste")));
                ASSERT_TRUE(waitUntil([&] { return !view.isShown(QStringLiteral("chatInputMenu")); }));
            } else {
                view.keySequence(QKeySequence::Paste);
            }
            EXPECT_EQ(bound(), c.result);
            EXPECT_EQ(areaText(), c.result);
            EXPECT_EQ(counter("limits"), c.limits);
        }
    }
}

TEST_F(ChatInputViewTest, APictureOnTheClipboardPastesNothingAndReportsNothing)
{
    ASSERT_TRUE(load());
    setBound(QStringLiteral("hola"));
    caretAt();
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(picture);
    view.keySequence(QKeySequence::Paste);
    EXPECT_EQ(bound(), QStringLiteral("hola"));
    EXPECT_EQ(counter("limits"), 0);
}

TEST_F(ChatInputViewTest, TheContextMenuCutsCopiesAndSelectsAll)
{
    ASSERT_TRUE(load());
    setBound(QStringLiteral("hola mundo"));
    caretAt();
    const auto menuItem = [&](const char *name) {
        if (!view.isShown(QStringLiteral("chatInputMenu"))) {
            EXPECT_TRUE(view.click(QStringLiteral("input"), Qt::RightButton));
            EXPECT_TRUE(waitUntil([&] { return view.isShown(QLatin1String(name)); }));
        }
        return QString::fromLatin1(name);
    };

    // Nothing selected: only paste and select all.
    QGuiApplication::clipboard()->setText(QStringLiteral("!"));
    EXPECT_EQ(view.read(menuItem("chatInputCut"), "text").toString(), QStringLiteral("Cut"));
    EXPECT_FALSE(view.read(menuItem("chatInputCut"), "enabled").toBool());
    EXPECT_FALSE(view.read(menuItem("chatInputCopy"), "enabled").toBool());
    EXPECT_TRUE(view.read(menuItem("chatInputPaste"), "enabled").toBool());
    EXPECT_TRUE(view.read(menuItem("chatInputSelectAll"), "enabled").toBool());
    view.saveScreenshot(QStringLiteral("input-menu.png"));
    ASSERT_TRUE(view.click(menuItem("chatInputSelectAll")));
    EXPECT_EQ(area->property("selectedText").toString(), QStringLiteral("hola mundo"));

    select(5, 10);
    ASSERT_TRUE(view.click(menuItem("chatInputCopy")));
    EXPECT_EQ(test::clipboardText(), QStringLiteral("mundo"));
    EXPECT_EQ(bound(), QStringLiteral("hola mundo"));

    select(0, 5);
    ASSERT_TRUE(view.click(menuItem("chatInputCut")));
    EXPECT_EQ(test::clipboardText(), QStringLiteral("hola "));
    EXPECT_EQ(bound(), QStringLiteral("mundo"));

    // The same words in Spanish.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    EXPECT_EQ(view.read(QStringLiteral("chatInputCut"), "text").toString(), QStringLiteral("Cortar"));
    EXPECT_EQ(view.read(QStringLiteral("chatInputCopy"), "text").toString(), QStringLiteral("Copiar"));
    EXPECT_EQ(view.read(QStringLiteral("chatInputPaste"), "text").toString(), QStringLiteral("Pegar"));
    EXPECT_EQ(view.read(QStringLiteral("chatInputSelectAll"), "text").toString(), QStringLiteral("Seleccionar todo"));
}

// ---- Input methods -----------------------------------------------------------------------------

TEST_F(ChatInputViewTest, AComposedTextIsCutOnlyOnceTheCompositionEnds)
{
    ASSERT_TRUE(load());
    const QString full = QStringLiteral("a").repeated(12000);
    setBound(full);
    caretAt();

    // The input method commits one character and goes on composing the next.
    QInputMethodEvent composing(QStringLiteral("\u306A"), {});
    composing.setCommitString(QStringLiteral("\u304B"));
    QCoreApplication::sendEvent(area, &composing);
    EXPECT_TRUE(area->property("inputMethodComposing").toBool());
    EXPECT_EQ(areaText(), full + QStringLiteral("\u304B")) << "nothing is cut in the middle of a composition";
    EXPECT_EQ(counter("limits"), 0);
    EXPECT_EQ(bound(), full);

    QInputMethodEvent committed(QString(), {});
    committed.setCommitString(QStringLiteral("\u306A"));
    QCoreApplication::sendEvent(area, &committed);
    EXPECT_FALSE(area->property("inputMethodComposing").toBool());
    EXPECT_EQ(bound(), full);
    EXPECT_EQ(areaText(), full);
    EXPECT_EQ(counter("limits"), 1);
}

// ---- Height ------------------------------------------------------------------------------------

TEST_F(ChatInputViewTest, TheHeightFollowsTheLinesBetween34And160AndComesBackWhenCleared)
{
    ASSERT_TRUE(load());
    EXPECT_DOUBLE_EQ(inputHeight(), 34);
    EXPECT_EQ(counter("reports"), 0) << "one line needs no more than the least height";
    caretAt();
    view.typeText(QStringLiteral("una línea"));
    EXPECT_EQ(counter("reports"), 0);

    QList<double> heights;
    for (int line = 2; line <= 14; ++line) {
        view.keyClick(Qt::Key_Return, Qt::ShiftModifier);
        view.typeText(QStringLiteral("línea %1").arg(line));
        ASSERT_TRUE(view.settle());
        heights.append(inputHeight());
        EXPECT_DOUBLE_EQ(inputHeight(), qBound(34.0, wantedHeight(), 160.0)) << line;
    }
    EXPECT_GT(heights.at(1), heights.at(0));
    EXPECT_DOUBLE_EQ(heights.last(), 160);
    EXPECT_GT(wantedHeight(), 200) << "the text is taller than the input";
    // Each new height was reported once: typing on a line reports nothing.
    int changes = 0;
    double previous = 34;
    for (const double height : heights) {
        changes += height != previous ? 1 : 0;
        previous = height;
    }
    EXPECT_EQ(counter("reports"), changes);

    // Beyond the most the text scrolls inside and the caret stays in sight, at the bottom.
    QQuickItem *scroller = view.item(QStringLiteral("chatInputScroller"));
    const double contentY = scroller->property("contentY").toDouble();
    EXPECT_GT(contentY, 0);
    const QRectF caret = area->property("cursorRectangle").toRectF();
    EXPECT_GE(caret.top(), contentY);
    EXPECT_LE(caret.bottom(), contentY + scroller->height());
    EXPECT_LT(view.read(QStringLiteral("chatInputScrollBar"), "size").toDouble(), 1);
    view.saveScreenshot(QStringLiteral("input-tallest.png"));

    // The scroll bar's handle (now at the bottom) takes the text with it: dragged to the top,
    // the first line shows; a press low on the track brings the end back.
    const double bottom = contentY;
    const QRectF bar = view.sceneRect(QStringLiteral("chatInputScrollBar"));
    const QPoint low = QPointF(bar.center().x(), bar.bottom() - 4).toPoint();
    QTest::mousePress(view.window(), Qt::LeftButton, Qt::NoModifier, low);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(view.window(), low - QPoint(0, qRound(step * bar.height() / 4)));
    QTest::mouseRelease(view.window(), Qt::LeftButton, Qt::NoModifier, QPointF(bar.center().x(), bar.top()).toPoint());
    EXPECT_DOUBLE_EQ(scroller->property("contentY").toDouble(), 0);
    view.clickAt(QPointF(bar.center().x(), bar.bottom() - 2));
    EXPECT_NEAR(scroller->property("contentY").toDouble(), bottom, 0.5);

    // Cleared from outside (after a send): empty, the least height, the placeholder back.
    setBound(QString());
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(areaText(), QString());
    EXPECT_DOUBLE_EQ(inputHeight(), 34);
    EXPECT_DOUBLE_EQ(scroller->property("contentY").toDouble(), 0);
    const QImage shot = view.grab();
    EXPECT_GT(ViewHarness::countPixels(shot, QRectF(24, 26, 200, 20), QColor::fromRgbF(0.42f, 0.435f, 0.502f), 40), 20);
}

TEST_F(ChatInputViewTest, AChangeOfHalfAPointOrLessIsNotReported)
{
    ASSERT_TRUE(load());
    caretAt();
    view.keyClick(Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(view.settle());
    const double twoLines = inputHeight();
    ASSERT_GT(twoLines, 34);

    // The owner holds the height a little off what the text wants.
    root->setProperty("inputHeight", twoLines + 0.5);
    resetCounters();
    view.typeText(QStringLiteral("a"));
    EXPECT_EQ(counter("reports"), 0);
    EXPECT_DOUBLE_EQ(inputHeight(), twoLines + 0.5);

    root->setProperty("inputHeight", twoLines - 0.6);
    view.typeText(QStringLiteral("b"));
    EXPECT_EQ(counter("reports"), 1);
    EXPECT_DOUBLE_EQ(inputHeight(), twoLines);
}

// ---- Read only ---------------------------------------------------------------------------------

TEST_F(ChatInputViewTest, ADisabledInputTakesNoTextButCanBeSelectedAndCopied)
{
    ASSERT_TRUE(load(false));
    setBound(QStringLiteral("hola mundo"));
    caretAt();
    view.typeText(QStringLiteral("x"));
    view.keyClick(Qt::Key_Return);
    view.keyClick(Qt::Key_Return, Qt::ShiftModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("pegado"));
    view.keySequence(QKeySequence::Paste);
    view.keyClick(Qt::Key_Backspace);
    EXPECT_EQ(bound(), QStringLiteral("hola mundo"));
    EXPECT_EQ(counter("commits"), 0);

    view.keySequence(QKeySequence::SelectAll);
    EXPECT_EQ(area->property("selectedText").toString(), QStringLiteral("hola mundo"));
    view.keySequence(QKeySequence::Copy);
    EXPECT_EQ(test::clipboardText(), QStringLiteral("hola mundo"));

    ASSERT_TRUE(view.click(QStringLiteral("input"), Qt::RightButton));
    ASSERT_TRUE(waitUntil([&] { return view.isShown(QStringLiteral("chatInputCopy")); }));
    EXPECT_TRUE(view.read(QStringLiteral("chatInputCopy"), "enabled").toBool());
    EXPECT_FALSE(view.read(QStringLiteral("chatInputCut"), "enabled").toBool());
    EXPECT_FALSE(view.read(QStringLiteral("chatInputPaste"), "enabled").toBool());

    // Enabled again, it takes text.
    view.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view.isShown(QStringLiteral("chatInputMenu")); }));
    root->setProperty("inputEnabled", true);
    caretAt();
    view.typeText(QStringLiteral("!"));
    EXPECT_EQ(bound(), QStringLiteral("hola mundo!"));
}

// ---- What it draws -----------------------------------------------------------------------------

TEST_F(ChatInputViewTest, ItDrawsThePlaceholderTheTextTheSelectionAndTheCaretInTheirColours)
{
    ASSERT_TRUE(load());
    const QColor placeholder = QColor::fromRgbF(0.42f, 0.435f, 0.502f);
    // The placeholder's line: 4 from the left and 6 from the top of the input (at 20, 20).
    const QRectF firstLine(24, 26, 300, 18);
    QImage shot = view.saveScreenshot(QStringLiteral("input-empty.png"));
    const int placeholderInk = ViewHarness::countPixels(shot, firstLine, placeholder, 6);
    EXPECT_GT(placeholderInk, 20);
    EXPECT_EQ(ViewHarness::countPixels(shot, firstLine, OrvantaTheme::text(), 30), 0);
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(20, 20, 3.5, 30), placeholder, 30), 0);
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(20, 20, 360, 5.5), placeholder, 30), 0);

    caretAt();
    view.typeText(QStringLiteral("Hola Orvanta"));
    ASSERT_TRUE(view.settle());
    shot = view.saveScreenshot(QStringLiteral("input-text.png"));
    // Only the edges of the text's letters come near the placeholder's grey.
    EXPECT_LT(ViewHarness::countPixels(shot, firstLine, placeholder, 6), placeholderInk / 4);
    EXPECT_GT(ViewHarness::countPixels(shot, firstLine, OrvantaTheme::text(), 30), 20);

    // The caret, 1 wide in the accent colour, shows (it blinks) after the last letter.
    const QRectF caret = area->mapRectToScene(area->property("cursorRectangle").toRectF());
    EXPECT_TRUE(waitUntil([&] {
        return ViewHarness::countPixels(view.grab(), caret.adjusted(-1, 0, 1, 0), OrvantaTheme::accent(), 30) > 5;
    }));

    // The selection's background is the accent at 35 %; its text keeps the text colour.
    select(0, 4);
    ASSERT_TRUE(view.settle());
    shot = view.saveScreenshot(QStringLiteral("input-selection.png"));
    const QColor accent = OrvantaTheme::accent();
    const QColor bg = OrvantaTheme::inputBg();
    const auto mix = [](double a, double b) { return a * 0.35 + b * 0.65; };
    const QColor selection = QColor::fromRgbF(float(mix(accent.redF(), bg.redF())), float(mix(accent.greenF(), bg.greenF())),
                                              float(mix(accent.blueF(), bg.blueF())));
    const QRectF selected = area->mapRectToScene(QRectF(4, 6, 30, 17));
    EXPECT_GT(ViewHarness::countPixels(shot, selected, selection, 6), 100);
    EXPECT_GT(ViewHarness::countPixels(shot, selected, OrvantaTheme::text(), 30), 5);
}

} // namespace
