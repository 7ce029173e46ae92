// The voice waveform: bars that follow the level while active and rest while not.
#include "StatusViewTesting.h"
#include "ViewHarness.h"

#include "OrvantaTheme.h"
#include "StatusMetrics.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::over;
using orvanta::test::ViewHarness;

namespace {

// Fixture that loads VoiceWaveform into a 400 by 120 harness. Its helpers read the root's clock
// and tick, and the height of every item named waveformBar. They check those heights against
// StatusMetrics::waveformBarHeight at the same tick.
class VoiceWaveformTest : public test::StatusViewTest
{
protected:
    // Passes level, bars and active as the type's initial properties. Every test asserts the
    // returned root, so a load failure stops it there.
    QObject *load(double level, int bars, bool active)
    {
        return view.loadType(QStringLiteral("VoiceWaveform"), {{QStringLiteral("level"), level},
                                                              {QStringLiteral("bars"), bars},
                                                              {QStringLiteral("active"), active}});
    }
    double clock() const { return view.root()->property("clock").toDouble(); }
    // Heights come in the order findAll returns the bars. Each found object is cast to QQuickItem
    // without a null check.
    QList<double> heights() const
    {
        QList<double> found;
        for (QObject *bar : view.findAll(QStringLiteral("waveformBar")))
            found.append(qobject_cast<QQuickItem *>(bar)->height());
        return found;
    }
    // What the bars should be now, by the view's own clock.
    QList<double> expectedHeights(double level, bool active) const
    {
        // Uses the view's own tick, not the wall clock, so expected and drawn heights come from
        // the same instant. The count comes from the view's bars property, so a missing bar shows
        // as a size mismatch in expectSame.
        const double tick = view.root()->property("tick").toDouble();
        QList<double> expected;
        for (int i = 0; i < view.root()->property("bars").toInt(); ++i)
            expected.append(metrics.waveformBarHeight(tick, i, level, active));
        return expected;
    }
    static void expectSame(const QList<double> &actual, const QList<double> &expected)
    {
        // An ASSERT in a helper only leaves the helper; the calling test goes on.
        ASSERT_EQ(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-9) << "bar " << i;
    }

    StatusMetrics metrics;
    // The 400 by 120 size gives the horizontal centring sum below and the vertical centre at y 60.
    ViewHarness view{{400, 120}};
};

TEST_F(VoiceWaveformTest, ActiveBarsMoveWithTheClockAndFollowTheLevel)
{
    ASSERT_TRUE(load(0.6, 28, true));
    ASSERT_EQ(view.findAll(QStringLiteral("waveformBar")).size(), 28);
    // The root fills the window's 120 points, though its implicit height is 56.
    EXPECT_EQ(view.rootItem()->height(), 120);
    EXPECT_EQ(view.rootItem()->implicitHeight(), 56);
    // The clock is the time since 2001 and keeps running.
    const double now = metrics.referenceSeconds(QDateTime::currentDateTimeUtc());
    // Five seconds of slack cover the time taken to load the view.
    EXPECT_NEAR(clock(), now, 5);
    const double start = clock();
    // The wait succeeds only once the clock has moved 0.2 s past its first reading, which shows it
    // keeps running.
    EXPECT_TRUE(test::waitUntil([&] { return clock() > start + 0.2; }));
    // The bars follow it in 1/24 s steps.
    const double tick = view.root()->property("tick").toDouble();
    // For example, a tick of 10.125 gives 243.0 when multiplied by 24, a whole number.
    EXPECT_NEAR(tick * 24, std::round(tick * 24), 1e-4);
    EXPECT_LE(tick, clock());
    expectSame(heights(), expectedHeights(0.6, true));

    // The level is read again without waiting for a new tick, so the bars change at once.
    view.root()->setProperty("level", 1.0);
    expectSame(heights(), expectedHeights(1.0, true));
    for (QObject *bar : view.findAll(QStringLiteral("waveformBar")))
        EXPECT_DOUBLE_EQ(bar->property("opacity").toDouble(), 0.9);

    // Centred in the full width, 3 wide and 3 apart.
    const QRectF first = view.sceneRect(QStringLiteral("waveformBar"));
    EXPECT_DOUBLE_EQ(first.width(), 3);
    // Centred, to the whole pixel.
    EXPECT_NEAR(first.left(), (400 - (28 * 3 + 27 * 3)) / 2.0, 0.5);
    EXPECT_NEAR(first.center().y(), 60, 1.0); // its top is placed on a whole pixel
}

// One full-level bar, switched off. Pixel 199 falls inside it, since (400 − 3) / 2 = 198.5. The
// bar is ice at the resting opacity of 0.35 over black.
TEST_F(VoiceWaveformTest, ABarIsDrawnInIceAtItsHeight)
{
    ASSERT_TRUE(load(1.0, 1, true));
    view.root()->setProperty("active", false);
    ASSERT_TRUE(view.settle());
    const QImage still = view.saveScreenshot(QStringLiteral("voice-waveform-inactive.png"));
    const QColor dim = over(OrvantaTheme::ice(), Qt::black, 0.35);
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(still, {199, 60}), dim, 3));
    // A resting bar is at most 5.92 points tall.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(still, {199, 60 - 4}), Qt::black, 3));
}

TEST_F(VoiceWaveformTest, ScreenshotOfAnActiveWaveform)
{
    view.setBackground(OrvantaTheme::bg());
    ASSERT_TRUE(load(0.8, 28, true));
    ASSERT_TRUE(view.settle());
    const QImage shot = view.saveScreenshot(QStringLiteral("voice-waveform-active.png"));
    const QColor bright = over(OrvantaTheme::ice(), OrvantaTheme::bg(), 0.9);
    // The band from y 32 to 88 is the 56-point height centred on 60. More than 112 pixels must
    // show ice at the active opacity of 0.9 over bg.
    EXPECT_GT(ViewHarness::countPixels(shot, QRectF(0, 32, 400, 56), bright, 3), 28 * 4);
}

TEST_F(VoiceWaveformTest, InactiveBarsRestLowAndDimWhateverTheLevel)
{
    ASSERT_TRUE(load(0.9, 28, false));
    const double paused = clock();
    ASSERT_TRUE(view.settle());
    // Two settles make sure at least one frame passes, in which a running clock would have moved.
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(clock(), paused);
    const QList<double> resting = heights();
    expectSame(resting, expectedHeights(0.9, false));
    for (double h : resting) {
        EXPECT_GE(h, 4.48 - 1e-9);
        EXPECT_LE(h, 5.92 + 1e-9);
    }
    view.root()->setProperty("level", 0.1);
    // An inactive waveform ignores the level, so the heights stay exactly as they were.
    expectSame(heights(), resting);
    for (QObject *bar : view.findAll(QStringLiteral("waveformBar")))
        EXPECT_DOUBLE_EQ(bar->property("opacity").toDouble(), 0.35);

    // Turned on, it runs and the bars grow; turned off, it stops where it was.
    view.root()->setProperty("active", true);
    EXPECT_TRUE(test::waitUntil([&] { return clock() > paused + 0.1; }));
    view.root()->setProperty("active", false);
    const double stopped = clock();
    ASSERT_TRUE(view.settle());
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(clock(), stopped);
}

// With zero bars, the centred harness must stay wholly black: all 10,000 pixels, with no
// tolerance. The root still keeps its height of 56.
TEST_F(VoiceWaveformTest, NoBarsDrawNothingButKeepTheHeight)
{
    ViewHarness centred({100, 100}, ViewHarness::Placement::Centered);
    ASSERT_TRUE(centred.loadType(QStringLiteral("VoiceWaveform"), {{QStringLiteral("level"), 1.0},
                                                                   {QStringLiteral("bars"), 0},
                                                                   {QStringLiteral("active"), true}}));
    EXPECT_FALSE(centred.exists(QStringLiteral("waveformBar")));
    EXPECT_EQ(centred.rootItem()->height(), 56);
    const QImage shot = centred.grab();
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(0, 0, 100, 100), Qt::black, 0), 100 * 100);
}

// Reduced motion freezes the clock even while active, yet a level change still redraws the bars at
// the held tick.
TEST_F(VoiceWaveformTest, ReducedMotionHoldsTheClockButNotTheLevel)
{
    setReduceMotion(true);
    ASSERT_TRUE(load(0.3, 28, true));
    const double held = clock();
    ASSERT_TRUE(view.settle());
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(clock(), held);
    expectSame(heights(), expectedHeights(0.3, true));
    view.root()->setProperty("level", 1.0);
    expectSame(heights(), expectedHeights(1.0, true));

    // Motion allowed again: it runs.
    setReduceMotion(false);
    EXPECT_TRUE(test::waitUntil([&] { return clock() > held + 0.1; }));
}

} // namespace
