// The settings' switches: web search (the router's setting) and telemetry.
#include "AppModel.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "telemetry/TelemetryConfig.h"

namespace orvanta {

bool AppModel::isWebSearchEnabled() const
{
    return UserDefaults::standard().boolValue(SettingsKeys::webSearchEnabled()).value_or(true);
}

void AppModel::setIsWebSearchEnabled(bool enabled)
{
    UserDefaults::standard().setBool(SettingsKeys::webSearchEnabled(), enabled);
    m_agenticRouter.config.isWebSearchEnabled = enabled;
    // The router's watchers hear of every write, equal or not.
    Q_EMIT agenticRouterChanged();
}

void AppModel::setIsTelemetryEnabled(bool enabled)
{
    // The switch's change signal brings the new value back here.
    m_options.telemetry().setEnabled(enabled);
}

} // namespace orvanta
