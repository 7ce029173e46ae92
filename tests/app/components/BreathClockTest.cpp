// The breath behind the status orb: where it is at each moment, how often it looks at the
// clock for a given smallest visible change, and a running breath that moves only that often.
#include "BreathClock.h"

#include "OrvantaTest.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvanta;

namespace {

TEST(BreathClock, GoesUpAlongItsCurveAndBackForever)
{
    const QEasingCurve sine(QEasingCurve::InOutSine);
    const struct
    {
        qint64 at;
        double value;
    } cases[] = {{0, 0}, {600, 0.5 - std::sqrt(0.5) / 2}, {1200, 0.5}, {2400, 1}, {3600, 0.5}, {4800, 0}, {6000, 0.5},
                 {7200, 1}};
    for (const auto &c : cases)
        EXPECT_NEAR(BreathClock::valueAt(c.at, 2400, sine), c.value, 1e-9) << c.at;
    // A linear breath is a triangle.
    EXPECT_NEAR(BreathClock::valueAt(300, 1000, QEasingCurve(QEasingCurve::Linear)), 0.3, 1e-9);
    EXPECT_NEAR(BreathClock::valueAt(1300, 1000, QEasingCurve(QEasingCurve::Linear)), 0.7, 1e-9);
}

// The wait is what the steepest part of the curve needs to move by the step, within the bounds.
TEST(BreathClock, LooksAsOftenAsTheSmallestVisibleStepNeeds)
{
    const QEasingCurve sine(QEasingCurve::InOutSine);
    // The onboarding's 18-point orb: a quarter of a point is about 0.116 of its swing.
    EXPECT_EQ(BreathClock::intervalFor(2400, sine, 0.25 / (18 * 0.12)), BreathClock::longestInterval);
    // Steeper: a larger orb needs more looks.
    const int large = BreathClock::intervalFor(2400, sine, 0.25 / (120 * 0.12));
    EXPECT_NEAR(large, 2400 * (0.25 / (120 * 0.12)) / (M_PI / 2), 1.5);
    EXPECT_LT(large, BreathClock::longestInterval);
    // Never more often than a display refreshes.
    EXPECT_EQ(BreathClock::intervalFor(2400, sine, 1e-6), BreathClock::shortestInterval);
    EXPECT_NEAR(BreathClock::intervalFor(1000, QEasingCurve(QEasingCurve::Linear), 0.05), 50, 1);
}

// A running breath changes its value only in visible steps: over one whole breath, about as
// many changes as steps, however often a display would have drawn it.
TEST(BreathClock, ARunningBreathMovesInStepsAndStopsWhenAsked)
{
    BreathClock clock;
    clock.setDuration(400);
    clock.setStep(0.25);
    EXPECT_EQ(clock.interval(), BreathClock::intervalFor(400, QEasingCurve(QEasingCurve::InOutSine), 0.25));
    QSignalSpy changes(&clock, &BreathClock::valueChanged);
    QList<double> values;
    QObject::connect(&clock, &BreathClock::valueChanged, [&] { values.append(clock.value()); });
    clock.setRunning(true);
    bool wentUp = false;
    QElapsedTimer deadline;
    deadline.start();
    // Up past the top's step, then down to the bottom again.
    while (deadline.elapsed() < 10000) {
        changes.wait(1000);
        if (!values.isEmpty() && values.last() > 0.85)
            wentUp = true;
        if (wentUp && !values.isEmpty() && values.last() < 0.15)
            break;
    }
    ASSERT_TRUE(wentUp);
    ASSERT_LT(values.last(), 0.15);
    // At 60 frames a second a 0.8 s breath is some 48 frames; in quarter steps, a dozen.
    EXPECT_LE(values.size(), 16);
    EXPECT_GE(values.size(), 4);
    for (int i = 1; i < values.size(); ++i) {
        if (values[i] != 0 && values[i] != 1) {
            EXPECT_GE(std::abs(values[i] - values[i - 1]), 0.25 / 2 - 1e-9) << i;
        }
    }
    clock.setRunning(false);
    const int before = changes.size();
    EXPECT_FALSE(changes.wait(300));
    EXPECT_EQ(changes.size(), before);
}

} // namespace
