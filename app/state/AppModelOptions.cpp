#include "AppModelOptions.h"

#include "runtime/EngineOverrides.h"
#include "telemetry/TelemetryConfig.h"
#include "update/AppUpdateManager.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

namespace orvanta {

AppModelOptions::AppModelOptions()
    : updates(&AppUpdateManager::shared)
    , telemetry(&TelemetryConfig::standard)
{
    const EngineOverrides overrides = EngineOverrides::fromEnvironment();
    engineBaseURL = overrides.baseURL(engineBaseURL);
    overrides.applyTo(supervisor);
}

QCoro::Task<> AppModelOptions::timerSleep(std::chrono::milliseconds duration,
                                          std::shared_ptr<KavrinCancellation> cancellation)
{
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: a hold or a poll interval lasts its whole length.
    timer.setTimerType(Qt::PreciseTimer);
    // A cancellation fires the timer at once; it may come from any thread.
    if (cancellation)
        QObject::connect(cancellation.get(), &KavrinCancellation::cancelled, &timer, [&timer] { timer.start(0); });
    if (cancellation && cancellation->isCancelled())
        co_return;
    timer.start(duration);
    co_await timer;
}

} // namespace orvanta
