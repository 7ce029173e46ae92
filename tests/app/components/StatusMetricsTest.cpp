// The numbers of the status orb, the voice waveform and the thinking spinner, at their bounds.
#include "StatusMetrics.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace orvanta;

namespace {

using Effect = StatusMetrics::BadgeEffect;

constexpr KavrinState idle = KavrinState::idle;
constexpr KavrinState listening = KavrinState::listening;
constexpr KavrinState thinking = KavrinState::thinking;
constexpr KavrinState speaking = KavrinState::speaking;
constexpr double tolerance = 1e-9;

TEST(StatusMetricsTest, OrbScaleFollowsStateLevelBreathAndMotion)
{
    struct Case
    {
        KavrinState state;
        double level;
        bool breatheUp;
        bool reduceMotion;
        double scale;
    };
    const Case cases[] = {
        {idle, 0, false, false, 0.94},
        {idle, 0, true, false, 1.06},
        {idle, 1, false, false, 0.94},   // the level plays no part while idle
        {listening, 0, false, false, 1.0},
        {listening, 0.5, false, false, 1.225},
        {listening, 7.0 / 9.0, false, false, 1.35},   // 0.45 × level reaches the cap here
        {listening, 1, false, false, 1.35},
        {listening, 2, true, false, 1.35},
        {listening, -0.2, false, false, 0.91},   // used unchanged, as given
        {thinking, 0, false, false, 1.0},
        {thinking, 1, true, false, 1.0},
        {speaking, 0, false, false, 1.0},
        {speaking, 0.5, false, false, 1.25},
        {speaking, 0.8, false, false, 1.4},   // 0.5 × level reaches the cap here
        {speaking, 1, false, false, 1.4},
        {speaking, 3, false, false, 1.4},
        // Reduced motion: always 1, in every state and at every level.
        {idle, 0, false, true, 1.0},
        {idle, 0, true, true, 1.0},
        {listening, 1, false, true, 1.0},
        {thinking, 0.5, false, true, 1.0},
        {speaking, 1, false, true, 1.0},
    };
    const StatusMetrics metrics;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "state " << int(c.state) << " level " << c.level << " breatheUp "
                                          << c.breatheUp << " reduceMotion " << c.reduceMotion);
        EXPECT_NEAR(metrics.orbScale(c.state, c.level, c.breatheUp, c.reduceMotion), c.scale, tolerance);
    }
    // One breath carries the idle scale from 0.94 to 1.06; nowhere with reduced motion.
    EXPECT_NEAR(metrics.orbBreathSwing(false), 0.12, tolerance);
    EXPECT_EQ(metrics.orbBreathSwing(true), 0.0);
}

TEST(StatusMetricsTest, OrbLayersAndBadgeByState)
{
    struct Case
    {
        KavrinState state;
        double discOpacity;
        double brandOpacity;
        const char *symbol;
        Effect effect;
    };
    const Case cases[] = {
        {idle, 0.45, 1.0, "", Effect::None},
        {listening, 0.9, 0.92, "waveform", Effect::Pulse},
        {thinking, 0.9, 0.92, "ellipsis", Effect::VariableColor},
        {speaking, 0.9, 0.92, "speaker.wave.2.fill", Effect::None},
    };
    const StatusMetrics metrics;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.state));
        EXPECT_EQ(metrics.orbDiscOpacity(c.state), c.discOpacity);
        EXPECT_EQ(metrics.orbBrandOpacity(c.state), c.brandOpacity);
        EXPECT_EQ(metrics.orbBadgeSymbol(c.state), QLatin1String(c.symbol));
        EXPECT_EQ(metrics.orbBadgeEffect(c.state, false), c.effect);
        // With reduced motion the badge stays, but still.
        EXPECT_EQ(metrics.orbBadgeEffect(c.state, true), Effect::None);
    }
}

TEST(StatusMetricsTest, OrbSizesHaveFloors)
{
    struct Case
    {
        double size;
        double ringWidth;
        double symbolSize;
        double badgeDiameter;
        double offset;
        double brandSize;
    };
    const Case cases[] = {
        {0, 1, 8, 16, 0, 0},
        {20, 1, 8, 16, 5.6, 14.4},                  // both floors
        {25, 1, 8, 16, 7, 18},                       // 0.04 × 25 is the ring's floor exactly
        {8.0 / 0.22, 1.6 / 1.1, 8, 16, 2.24 / 0.22, 5.76 / 0.22},   // 0.22 × size is the badge's floor exactly
        {100, 4, 22, 30, 28, 72},
        {240, 9.6, 52.8, 60.8, 67.2, 172.8},
    };
    const StatusMetrics metrics;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_NEAR(metrics.orbRingWidth(c.size), c.ringWidth, tolerance);
        EXPECT_NEAR(metrics.orbBadgeSymbolSize(c.size), c.symbolSize, tolerance);
        EXPECT_NEAR(metrics.orbBadgeDiameter(c.size), c.badgeDiameter, tolerance);
        EXPECT_NEAR(metrics.orbBadgeOffset(c.size), c.offset, tolerance);
        EXPECT_NEAR(metrics.orbBrandSize(c.size), c.brandSize, tolerance);
    }
}

TEST(StatusMetricsTest, WaveformBarsStayWithinTheirBounds)
{
    // sin(7t + 0.42 i) is 0 at t = 0, i = 0 and ±1 at t = π/14, i = 0.
    const double low = 0;
    const double high = std::numbers::pi / 14;
    struct Case
    {
        double t;
        int index;
        double level;
        bool active;
        double height;
    };
    const Case cases[] = {
        {low, 0, 1, true, 16},        // 0.25 × 1 × 48 + 4
        {high, 0, 1, true, 52},       // the tallest bar of a level within 0..1
        {low, 0, 0, true, 4.96},      // the level is held at 0.08 at least: the shortest active bar
        {high, 0, 0, true, 7.84},
        {high, 0, 0.08, true, 7.84},
        {high, 0, 0.5, true, 28},
        {high, 0, 2, true, 100},      // above 1, used unchanged: taller than the 56-point frame
        {low, 0, 1, false, 4.48},     // inactive: 0.04, whatever the level
        {high, 0, 1, false, 5.92},
        {high, 0, 0, false, 5.92},
        {0, 1, 1, true, (std::abs(std::sin(0.42)) * 0.75 + 0.25) * 48 + 4},   // the next bar is 0.42 rad on
        {high, 5, 0.5, true, (std::abs(std::sin(std::numbers::pi / 2 + 2.1)) * 0.75 + 0.25) * 0.5 * 48 + 4},
    };
    const StatusMetrics metrics;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t << " index " << c.index << " level " << c.level
                                          << " active " << c.active);
        EXPECT_NEAR(metrics.waveformBarHeight(c.t, c.index, c.level, c.active), c.height, tolerance);
    }
    EXPECT_EQ(metrics.waveformAmplitude(0.03, true), 0.08);
    EXPECT_EQ(metrics.waveformAmplitude(0.6, true), 0.6);
    EXPECT_EQ(metrics.waveformAmplitude(0.6, false), 0.04);
    EXPECT_EQ(metrics.waveformBarOpacity(true), 0.9);
    EXPECT_EQ(metrics.waveformBarOpacity(false), 0.35);
}

TEST(StatusMetricsTest, WaveformClockMovesInTwentyFourthsOfASecond)
{
    const StatusMetrics metrics;
    struct Case
    {
        double t;
        double tick;
    };
    const Case cases[] = {
        {0, 0},
        {0.5, 0.5},
        {1.0 / 24 - 1e-6, 0},
        {10.05, 241.0 / 24},
        {-0.01, -1.0 / 24},
        {7.9e8 + 0.03, 7.9e8},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(metrics.waveformTick(c.t), c.tick, 1e-6) << c.t;

    // The clock starts over after a whole number of the bars' periods (π/7 s): the same picture.
    const double span = metrics.waveformClockSpan();
    EXPECT_GT(span, 3000);
    const double periods = span / (std::numbers::pi / 7);
    EXPECT_NEAR(periods, std::round(periods), 1e-9);
    for (int index : {0, 13, 27})
        EXPECT_NEAR(metrics.waveformBarHeight(0.3 + span, index, 0.7, true), metrics.waveformBarHeight(0.3, index, 0.7, true), 1e-6);
}

TEST(StatusMetricsTest, ReferenceSecondsCountFromTheStartOf2001)
{
    const StatusMetrics metrics;
    EXPECT_EQ(metrics.referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0.0);
    EXPECT_EQ(metrics.referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0, 500), Qt::UTC)), 60.5);
    EXPECT_EQ(metrics.referenceSeconds(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)), -978307200.0);
    // Another zone, the same instant.
    EXPECT_EQ(metrics.referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(1, 0), Qt::OffsetFromUTC, 3600)), 0.0);
}

TEST(StatusMetricsTest, SpinnerRingIsEightPercentLargerThanItsCore)
{
    const StatusMetrics metrics;
    EXPECT_NEAR(metrics.spinnerRingScale(1.0), 1.08, tolerance);
    EXPECT_NEAR(metrics.spinnerRingScale(1.15), 1.242, tolerance);
}

} // namespace
