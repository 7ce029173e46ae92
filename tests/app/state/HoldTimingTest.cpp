// Waits of a stated length last their whole length: the sleep behind the poll loop's intervals,
// the voice watch's tick, the holds after a reply and the ingestion's wait for the engine, and
// the copied and limit feedback. (A coarse timer fires up to 5 % early: an 8 s hold would end
// at 7.6 s.) Each case measures one real wait, so none is shortened here.
#include "AppModelOptions.h"
#include "TimedFlag.h"

#include "OrvantaTest.h"
#include "RunTask.h"

#include "engine/KavrinCancellation.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

using namespace orvanta;
using namespace std::chrono_literals;

namespace {

std::string caseName(const ::testing::TestParamInfo<std::chrono::milliseconds> &info)
{
    return "Ms" + std::to_string(info.param.count());
}

class SleepLengthTest : public test::OrvantaTest, public ::testing::WithParamInterface<std::chrono::milliseconds>
{
};

TEST_P(SleepLengthTest, TheAppsSleepNeverEndsEarly)
{
    const std::chrono::milliseconds duration = GetParam();
    auto cancellation = std::make_shared<KavrinCancellation>();
    QElapsedTimer clock;
    clock.start();
    test::runTask(AppModelOptions::timerSleep(duration, cancellation), duration + 20s);
    const qint64 slept = clock.nsecsElapsed();
    EXPECT_GE(slept, std::chrono::nanoseconds(duration).count())
        << "ended " << double(std::chrono::nanoseconds(duration).count() - slept) / 1e6 << " ms early";
}

// The voice watch's tick, the offline and online poll intervals, the hold after engine audio,
// the longest hold after local speech.
INSTANTIATE_TEST_SUITE_P(Durations, SleepLengthTest, ::testing::Values(80ms, 1500ms, 2000ms, 3500ms, 8000ms), caseName);

TEST(SleepCancellationTest, ACancelledSleepEndsAtOnce)
{
    auto cancellation = std::make_shared<KavrinCancellation>();
    QElapsedTimer clock;
    clock.start();
    auto sleeping = AppModelOptions::timerSleep(60s, cancellation);
    cancellation->cancel();
    test::runTask(std::move(sleeping), 5s);
    EXPECT_LT(clock.elapsed(), 5000);
}

class FlagLengthTest : public test::OrvantaTest, public ::testing::WithParamInterface<std::chrono::milliseconds>
{
};

// The copied feedback (1.8 s) and the composer's limit warning (4 s).
TEST_P(FlagLengthTest, TheFlagFallsNoEarlierThanItsDuration)
{
    TimedFlag flag;
    flag.setDuration(int(GetParam().count()));
    QElapsedTimer clock;
    std::optional<qint64> fellAt;
    QObject::connect(&flag, &TimedFlag::activeChanged, [&] {
        if (!flag.active())
            fellAt = clock.nsecsElapsed();
    });
    clock.start();
    flag.raise();
    ASSERT_TRUE(test::waitUntil([&] { return fellAt.has_value(); }, GetParam() + 10s));
    EXPECT_GE(*fellAt, std::chrono::nanoseconds(GetParam()).count())
        << "fell " << double(std::chrono::nanoseconds(GetParam()).count() - *fellAt) / 1e6 << " ms early";
}

INSTANTIATE_TEST_SUITE_P(Durations, FlagLengthTest, ::testing::Values(1800ms, 4000ms), caseName);

} // namespace
