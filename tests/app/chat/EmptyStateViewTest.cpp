/*
 * Checks the welcome card that EmptyStateView shows. Each test sets the interface language through
 * OrvantaL10n, loads the card in its own ViewHarness on the theme background, and then reads items
 * by object name. The title, the note and three welcomeChip items must carry that language's
 * texts, and a chip pressed by click or by Tab then Space must emit prompt with exactly its text.
 * Changing the language on a loaded card must retranslate every text at once. The layout is
 * checked as a centred column with measured gaps, a 380-wide note and chips drawn as surface2
 * capsules.
 */
#include "OrvantaTest.h"
#include "ViewHarness.h"

#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using orvanta::OrvantaL10n;
using orvanta::OrvantaTheme;
using orvanta::test::ViewHarness;

class EmptyStateViewTest : public orvanta::test::OrvantaTest
{
protected:
    // Paints the view with the theme background before loading, so the pixel checks at the end can
    // tell the chip capsule from what lies around it.
    static QObject *load(ViewHarness &view)
    {
        view.setBackground(OrvantaTheme::bg());
        return view.loadType(QStringLiteral("EmptyStateView"));
    }

    // Reads the text of welcomeChip0 to welcomeChip2 in order, the same order the prompts lists
    // use.
    static QStringList chipTexts(ViewHarness &view)
    {
        QStringList texts;
        for (int i = 0; i < 3; ++i)
            texts.append(view.read(QStringLiteral("welcomeChip%1").arg(i), "text").toString());
        return texts;
    }
};

struct Language
{
    const char *code;
    QString title;
    QString note;
    QStringList prompts;
};

// Spanish comes first and English second; the other tests pick them with at(0) and at(1).
const QList<Language> languages = {
    {"es", QStringLiteral("El motor ya está listo"),
     QStringLiteral("Escribe “hola” abajo. Orvanta procesa tu IA 100% en este equipo. "
                    "Mic y cámara se piden solo cuando los usas."),
     {QStringLiteral("Hola"), QStringLiteral("¿Qué puedes hacer aquí?"), QStringLiteral("¿Mis datos salen de este equipo?")}},
    {"en", QStringLiteral("The engine is ready"),
     QStringLiteral("Type “hello” below. Orvanta processes your AI 100% on this computer. "
                    "Mic and camera are asked only when you use them."),
     {QStringLiteral("Hello"), QStringLiteral("What can you do here?"), QStringLiteral("Does my data leave this computer?")}},
};

TEST_F(EmptyStateViewTest, EachChipSendsExactlyItsTextInTheInterfaceLanguage)
{
    for (const Language &language : languages) {
        OrvantaL10n::shared().setManual(QString::fromLatin1(language.code));
        ViewHarness view({720, 300});
        QObject *card = load(view);
        ASSERT_TRUE(card);
        view.saveScreenshot(QStringLiteral("welcome-%1.png").arg(QLatin1String(language.code)));

        EXPECT_EQ(view.read(QStringLiteral("welcomeTitle"), "text").toString(), language.title);
        EXPECT_EQ(view.read(QStringLiteral("welcomeNote"), "text").toString(), language.note);
        EXPECT_EQ(chipTexts(view), language.prompts);

        // The signal is named by a string, so it is looked up by its prompt(QString) signature at
        // run time. Each click must add exactly one emission carrying that chip's text.
        QSignalSpy prompts(card, SIGNAL(prompt(QString)));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(view.click(QStringLiteral("welcomeChip%1").arg(i)));
        ASSERT_EQ(prompts.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(prompts.at(i).at(0).toString(), language.prompts.at(i)) << language.code;
    }
}

// The chips are reached with Tab, in their order, and Space sends the focused one's text.
TEST_F(EmptyStateViewTest, TheKeyboardReachesAndPressesEachChip)
{
    OrvantaL10n::shared().setManual(QStringLiteral("en"));
    ViewHarness view({720, 300});
    QObject *card = load(view);
    ASSERT_TRUE(card);
    QSignalSpy prompts(card, SIGNAL(prompt(QString)));
    for (int i = 0; i < 3; ++i) {
        // The first Tab lands on the first chip, so nothing before the chips in the card takes
        // focus.
        view.keyClick(Qt::Key_Tab);
        EXPECT_TRUE(view.read(QStringLiteral("welcomeChip%1").arg(i), "activeFocus").toBool()) << i;
        view.keyClick(Qt::Key_Space);
        ASSERT_EQ(prompts.size(), i + 1);
        EXPECT_EQ(prompts.at(i).at(0).toString(), languages.at(1).prompts.at(i));
    }
    // A modified Space is not a press.
    view.keyClick(Qt::Key_Space, Qt::ControlModifier);
    // Ctrl+Space emits nothing, so the count stays at the three presses.
    EXPECT_EQ(prompts.size(), 3);
}

TEST_F(EmptyStateViewTest, SwitchingTheLanguageSwitchesEveryTextAtOnce)
{
    OrvantaL10n::shared().setManual(QStringLiteral("en"));
    ViewHarness view({720, 300});
    QObject *card = load(view);
    ASSERT_TRUE(card);
    ASSERT_EQ(chipTexts(view), languages.at(1).prompts);

    // The same loaded view, with no reload, must show the Spanish texts once the language changes.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    EXPECT_EQ(view.read(QStringLiteral("welcomeTitle"), "text").toString(), languages.at(0).title);
    EXPECT_EQ(view.read(QStringLiteral("welcomeNote"), "text").toString(), languages.at(0).note);
    EXPECT_EQ(chipTexts(view), languages.at(0).prompts);

    QSignalSpy prompts(card, SIGNAL(prompt(QString)));
    ASSERT_TRUE(view.click(QStringLiteral("welcomeChip0")));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.at(0).at(0).toString(), QStringLiteral("Hola"));
}

TEST_F(EmptyStateViewTest, TheCardIsACentredColumnWithTheNoteWrappedAt380)
{
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ViewHarness view({720, 300});
    ASSERT_TRUE(load(view));

    const QRectF mark = view.sceneRect(QStringLiteral("welcomeMark"));
    const QRectF title = view.sceneRect(QStringLiteral("welcomeTitle"));
    const QRectF note = view.sceneRect(QStringLiteral("welcomeNote"));
    const QRectF chips = view.sceneRect(QStringLiteral("welcomeChips"));
    // The view is 720 wide, so the 32 by 32 mark centred on x 360 spans 344 to 376, and it sits 24
    // from the top.
    EXPECT_EQ(mark, QRectF(360 - 16, 24, 32, 32));
    EXPECT_NEAR(title.top() - mark.bottom(), 14, 0.5);
    EXPECT_NEAR(note.top() - title.bottom(), 14, 0.5);
    // 14 between the items, plus 4 above the chips.
    EXPECT_NEAR(view.sceneRect(QStringLiteral("welcomeChip0")).top() - note.bottom(), 18, 0.5);
    for (const QRectF &item : {title, note, chips})
        EXPECT_NEAR(item.center().x(), 360, 1);
    EXPECT_EQ(note.width(), 380);
    // With the width held at 380, the Spanish note runs over more than one line.
    EXPECT_GT(view.read(QStringLiteral("welcomeNote"), "lineCount").toInt(), 1);

    // The chips sit in one row, 8 apart, on surface2 capsules.
    for (int i = 1; i < 3; ++i) {
        const QRectF left = view.sceneRect(QStringLiteral("welcomeChip%1").arg(i - 1));
        const QRectF right = view.sceneRect(QStringLiteral("welcomeChip%1").arg(i));
        EXPECT_EQ(left.top(), right.top());
        EXPECT_NEAR(right.left() - left.right(), 8, 0.5);
    }
    const QRectF chip = view.sceneRect(QStringLiteral("welcomeChip0"));
    // A point 6 in from the chip's left edge at mid height is surface2, while the point just
    // inside the top-left corner shows the background, so the corners are rounded.
    EXPECT_TRUE(ViewHarness::sameColor(view.pixel({chip.left() + 6, chip.center().y()}), OrvantaTheme::surface2(), 2));
    EXPECT_TRUE(ViewHarness::sameColor(view.pixel(chip.topLeft() + QPointF(1, 1)), OrvantaTheme::bg(), 2));
}

} // namespace
