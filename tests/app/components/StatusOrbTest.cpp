// The status orb as shown: its layers, badge, breathing and swelling, in every state.
#include "StatusViewTesting.h"
#include "ViewHarness.h"

#include "KavrinState.h"
#include "OrvantaTheme.h"

#include <QAccessible>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::over;
using orvanta::test::ViewHarness;

namespace {

// Fixture with one 200 × 200 harness that holds the orb centred. The helpers go through
// view.root() and view.item(), so they only work after load() has succeeded. Each test then moves
// that one orb through states with setState and the "level" property instead of reloading it.
class StatusOrbTest : public test::StatusViewTest
{
protected:
    // An orb in the middle of a 200 × 200 black window.
    QObject *load(KavrinState state, double level = 0, double size = 100)
    {
        // The state goes in as an int because it travels in a property map. With the default size
        // of 100 the orb spans 50..150 in the centred window, with its centre at (100, 100). The
        // pixel positions in the tests are measured from that.
        return view.loadType(QStringLiteral("StatusOrb"), {{QStringLiteral("state"), int(state)},
                                                          {QStringLiteral("level"), level},
                                                          {QStringLiteral("size"), size}});
    }
    // Writes the property on the loaded root, so the same orb instance goes through each
    // transition and its animations carry over between states.
    void setState(KavrinState state) { view.root()->setProperty("state", int(state)); }
    // Breathing and the level swell both show up as the scale of the orbStack item, not of the
    // root, so every motion check reads it here.
    double scale() { return view.item(QStringLiteral("orbStack"))->scale(); }
    bool running(const char *animation) { return view.read(QLatin1String(animation), "running").toBool(); }
    QString accessibleName()
    {
        // The interface can be missing. In that case an empty name comes back, so the name checks
        // fail cleanly instead of dereferencing null.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view.rootItem());
        return face ? face->text(QAccessible::Name) : QString();
    }

    ViewHarness view{{200, 200}, ViewHarness::Placement::Centered};
};

TEST_F(StatusOrbTest, EachStateHasItsLayersBadgeAndLabel)
{
    struct Case
    {
        KavrinState state;
        const char *symbol;   // "" = no badge
        double discOpacity;
        double brandOpacity;
        const char *english;
        const char *spanish;
    };
    // Only idle has no badge symbol and a dimmer disc (0.45). The three busy states share disc 0.9
    // and brand 0.92.
    const Case cases[] = {
        {KavrinState::idle, "", 0.45, 1.0, "Idle", "En espera"},
        {KavrinState::listening, "waveform", 0.9, 0.92, "Listening", "Escuchando"},
        {KavrinState::thinking, "ellipsis", 0.9, 0.92, "Thinking…", "Pensando…"},
        {KavrinState::speaking, "speaker.wave.2.fill", 0.9, 0.92, "Speaking", "Hablando"},
    };
    // Still, so the picture holds at scale 1.
    setReduceMotion(true);
    // Loaded once as idle and then switched case by case, so each case also checks the change from
    // the previous state.
    ASSERT_TRUE(load(KavrinState::idle));
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf8(c.english).toStdString());
        // Reset to English because the previous case ended in Spanish.
        setLanguage("en");
        setState(c.state);
        ASSERT_TRUE(view.settle());
        const bool badge = *c.symbol != '\0';
        EXPECT_EQ(view.isShown(QStringLiteral("orbBadge")), badge);
        if (badge) {
            EXPECT_EQ(view.read(QStringLiteral("orbBadgeSymbol"), "symbol").toString(), QLatin1String(c.symbol));
        }
        EXPECT_DOUBLE_EQ(view.read(QStringLiteral("orbDisc"), "opacity").toDouble(), c.discOpacity);
        EXPECT_DOUBLE_EQ(view.read(QStringLiteral("orbBrand"), "opacity").toDouble(), c.brandOpacity);
        EXPECT_EQ(accessibleName(), QString::fromUtf8(c.english));
        setLanguage("es");
        EXPECT_EQ(accessibleName(), QString::fromUtf8(c.spanish));

        const QImage shot = view.saveScreenshot(QStringLiteral("status-orb-%1.png").arg(int(c.state)));
        // The disc, left of the brand mark: the accent at the state's opacity.
        const QColor disc = ViewHarness::pixel(shot, {100 - 42, 100});
        // The window is black, so the disc's colour is the accent composited at its opacity over
        // black. For idle that is 45 % accent.
        const QColor expected = over(OrvantaTheme::accent(), Qt::black, c.discOpacity);
        EXPECT_TRUE(ViewHarness::sameColor(disc, expected, 3)) << disc.name().toStdString() << " " << expected.name().toStdString();
        // The ring on the disc's edge: the ice colour at 0.35 over the disc, 4 points wide.
        const QColor ring = ViewHarness::pixel(shot, {100 - 49, 100});
        EXPECT_TRUE(ViewHarness::sameColor(ring, over(OrvantaTheme::ice(), disc, 0.35), 3)) << ring.name().toStdString();
        // 104 × 104 from 48 is the 100-point disc grown by 2 on each side. The stroke is centred
        // on the edge: 2 points out and 2 points in.
        EXPECT_EQ(view.sceneRect(QStringLiteral("orbRing")), QRectF(48, 48, 104, 104));
        // The brand mark's white hexagon in the middle.
        EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {100, 100}), over(Qt::white, expected, c.brandOpacity), 3));
        // The badge 28 points right and down of the centre: a 30-point circle with a white symbol.
        if (badge) {
            // Centre (128, 128) is 28 right of and below the orb centre. A 30-point circle around
            // it starts at 113.
            EXPECT_EQ(view.sceneRect(QStringLiteral("orbBadge")), QRectF(113, 113, 30, 30));
            // The inner 22-point box, from 117 to 139, matches the 22-point symbol expected for a
            // 100-point orb in the next test.
            EXPECT_GT(ViewHarness::countPixels(shot, QRectF(117, 117, 22, 22), Qt::white, 40), 10);
        }
    }
}

// At size 20 the ring and symbol stay at 1 and 8. Scaling the size-100 values of 4 and 22 by a
// fifth would give 0.8 and 4.4. The brand mark has no floor: it is 14.4 and 72.
TEST_F(StatusOrbTest, RingAndBadgeKeepTheirFloorsOnASmallOrb)
{
    struct Case
    {
        double size;
        double ring;
        double symbol;
    };
    for (const Case c : {Case{20, 1, 8}, Case{100, 4, 22}}) {
        SCOPED_TRACE(c.size);
        // A separate harness per size, so each orb is created at its size instead of being
        // resized.
        ViewHarness small({200, 200}, ViewHarness::Placement::Centered);
        ASSERT_TRUE(small.loadType(QStringLiteral("StatusOrb"), {{QStringLiteral("state"), int(KavrinState::speaking)},
                                                                 {QStringLiteral("level"), 0.0},
                                                                 {QStringLiteral("size"), c.size}}));
        EXPECT_EQ(small.rootItem()->size(), QSizeF(c.size, c.size));
        EXPECT_DOUBLE_EQ(small.read(QStringLiteral("orbRing"), "lineWidth").toDouble(), c.ring);
        EXPECT_DOUBLE_EQ(small.read(QStringLiteral("orbBadgeSymbol"), "size").toDouble(), c.symbol);
        EXPECT_DOUBLE_EQ(small.read(QStringLiteral("orbBrand"), "size").toDouble(), 0.72 * c.size);
    }
}

TEST_F(StatusOrbTest, SwellsWithTheLevelUnderTheVoiceAnimation)
{
    ASSERT_TRUE(load(KavrinState::listening, 1.0));
    // Listening at level 1 swells to 1.35, and level 0.5 settles at 1.225. Speaking at 0.5 settles
    // at 1.25. Level 3 stops at 1.4, so the swell is capped. Thinking drops back to 1.0 regardless
    // of level.
    EXPECT_TRUE(test::waitUntil([&] { return qAbs(scale() - 1.35) < 1e-6; }));
    view.root()->setProperty("level", 0.5);
    // Animated: not there at once.
    EXPECT_GT(scale(), 1.3);
    EXPECT_TRUE(test::waitUntil([&] { return qAbs(scale() - 1.225) < 1e-6; }));
    setState(KavrinState::speaking);
    EXPECT_TRUE(test::waitUntil([&] { return qAbs(scale() - 1.25) < 1e-6; }));
    view.root()->setProperty("level", 3.0);
    EXPECT_TRUE(test::waitUntil([&] { return qAbs(scale() - 1.4) < 1e-6; }));
    setState(KavrinState::thinking);
    EXPECT_TRUE(test::waitUntil([&] { return qAbs(scale() - 1.0) < 1e-6; }));
    EXPECT_FALSE(running("orbBreathing"));
}

TEST_F(StatusOrbTest, BreathesWhileIdleAndStopsAtOnceWhenBusy)
{
    ASSERT_TRUE(load(KavrinState::idle));
    // An idle orb starts on the up phase of its breath, below 1.0 and rising towards 1.06.
    EXPECT_TRUE(view.root()->property("breatheUp").toBool());
    EXPECT_TRUE(running("orbBreathing"));
    // From 0.94 it swells towards 1.06 and never beyond.
    EXPECT_LT(scale(), 1.0);
    EXPECT_TRUE(test::waitUntil([&] { return scale() > 1.0; }));
    // Passing 1.05 and never exceeding 1.06 bounds the top of the breath from both sides.
    EXPECT_TRUE(test::waitUntil([&] { return scale() > 1.05; }));
    EXPECT_LE(scale(), 1.06 + 1e-9);

    setState(KavrinState::thinking);
    // Leaving idle clears breatheUp and stops the animation at once, with no wait. The scale then
    // eases back to exactly 1.
    EXPECT_FALSE(view.root()->property("breatheUp").toBool());
    EXPECT_FALSE(running("orbBreathing"));
    EXPECT_TRUE(test::waitUntil([&] { return qAbs(scale() - 1.0) < 1e-6; }));

    setState(KavrinState::idle);
    EXPECT_TRUE(running("orbBreathing"));
    // Back in idle, the scale goes below 0.97 and then above 1.03, which shows a full breath cycle
    // has restarted.
    EXPECT_TRUE(test::waitUntil([&] { return scale() < 0.97; }));
    EXPECT_TRUE(test::waitUntil([&] { return scale() > 1.03; }));
}

TEST_F(StatusOrbTest, BadgeSymbolPulsesWhileListeningAndLightsInTurnWhileThinking)
{
    ASSERT_TRUE(load(KavrinState::listening));
    EXPECT_TRUE(running("orbBadgePulse"));
    EXPECT_FALSE(running("orbBadgeSweep"));
    // While listening the symbol's opacity dips below 0.6, which shows the pulse is dimming it.
    EXPECT_TRUE(test::waitUntil([&] { return view.read(QStringLiteral("orbBadgeSymbol"), "opacity").toDouble() < 0.6; }));

    setState(KavrinState::thinking);
    EXPECT_FALSE(running("orbBadgePulse"));
    EXPECT_TRUE(running("orbBadgeSweep"));
    EXPECT_TRUE(view.isShown(QStringLiteral("orbBadgeLit")));
    // The symbol dims, and a third of it at a time shows bright, moving on.
    EXPECT_DOUBLE_EQ(view.read(QStringLiteral("orbBadgeSymbol"), "opacity").toDouble(), 0.35);
    const QRectF symbol = view.sceneRect(QStringLiteral("orbBadgeSymbol"));
    // The lit overlay is a third as wide as the symbol, so the sweep shows one third at a time.
    EXPECT_DOUBLE_EQ(view.sceneRect(QStringLiteral("orbBadgeLit")).width(), symbol.width() / 3);
    // Steps 1, 2, 0 and then 1 again show the lit third cycles through three positions and wraps.
    for (int step : {1, 2, 0})
        EXPECT_TRUE(test::waitUntil([&] { return view.read(QStringLiteral("orbBadgeLit"), "step").toInt() == step; })) << "step " << step;
    EXPECT_TRUE(test::waitUntil([&] { return view.read(QStringLiteral("orbBadgeLit"), "step").toInt() == 1; }));
    view.saveScreenshot(QStringLiteral("status-orb-thinking-lit.png"));

    setState(KavrinState::speaking);
    EXPECT_FALSE(running("orbBadgePulse"));
    EXPECT_FALSE(running("orbBadgeSweep"));
    EXPECT_FALSE(view.isShown(QStringLiteral("orbBadgeLit")));
    // Speaking stops both badge animations and puts the symbol back at full opacity with no lit
    // overlay.
    EXPECT_DOUBLE_EQ(view.read(QStringLiteral("orbBadgeSymbol"), "opacity").toDouble(), 1.0);
}

TEST_F(StatusOrbTest, ReducedMotionKeepsTheOrbStillButBadged)
{
    setReduceMotion(true);
    // Level 1 at load still gives scale 1, and breatheUp is already false, so reduced motion
    // applies from creation.
    ASSERT_TRUE(load(KavrinState::idle, 1.0));
    EXPECT_FALSE(view.root()->property("breatheUp").toBool());
    for (KavrinState state : {KavrinState::idle, KavrinState::listening, KavrinState::thinking, KavrinState::speaking}) {
        SCOPED_TRACE(int(state));
        setState(state);
        for (double level : {0.0, 0.5, 1.0, 2.0}) {
            view.root()->setProperty("level", level);
            // At once: no animation to wait for.
            EXPECT_EQ(scale(), 1.0);
        }
        ASSERT_TRUE(view.settle());
        EXPECT_EQ(scale(), 1.0);
        EXPECT_FALSE(running("orbBreathing"));
        EXPECT_FALSE(running("orbBadgePulse"));
        EXPECT_FALSE(running("orbBadgeSweep"));
        // Reduced motion still shows the badge for the three busy states, fully opaque.
        EXPECT_EQ(view.isShown(QStringLiteral("orbBadge")), state != KavrinState::idle);
        EXPECT_DOUBLE_EQ(view.read(QStringLiteral("orbBadgeSymbol"), "opacity").toDouble(), 1.0);
    }
}

TEST_F(StatusOrbTest, TurningReducedMotionOnStopsTheBreathing)
{
    ASSERT_TRUE(load(KavrinState::idle));
    // Waits until mid-breath so that turning reduced motion on interrupts a scale above 1.
    EXPECT_TRUE(test::waitUntil([&] { return scale() > 1.0; }));
    setReduceMotion(true);
    EXPECT_FALSE(running("orbBreathing"));
    // The breath value drops to 0 at once. The scale then reaches exactly 1, which may take a
    // moment.
    EXPECT_EQ(view.root()->property("breath").toDouble(), 0.0);
    EXPECT_TRUE(test::waitUntil([&] { return scale() == 1.0; }));
}

} // namespace
