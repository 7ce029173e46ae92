#pragma once

#include "platform/SettingsKeys.h"
#include "telemetry/TelemetrySecrets.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orvanta {

class UserDefaults;

// The one switch and the configuration of all outside reporting. Nothing is cached: every
// read goes to the settings store or the environment again, so a change applies to the next
// report without a restart. The reads are safe from any thread (the reporting clients call
// them on their own thread); the change signal arrives on this object's thread.
class TelemetryConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)

public:
    // The value of an environment variable when it is set (also when it is set to nothing).
    using EnvironmentLookup = std::function<std::optional<QString>(const QString &name)>;

    static QString enabledKey() { return SettingsKeys::telemetryEnabled(); }
    static QString distinctIdKey() { return SettingsKeys::telemetryDistinctId(); }

    explicit TelemetryConfig(UserDefaults &defaults, EnvironmentLookup environment = processEnvironment(),
                             TelemetrySecrets secrets = TelemetrySecrets::builtIn(), QObject *parent = nullptr);

    // Over UserDefaults::standard(), the process environment and the built-in values; lives on
    // the GUI thread and for the whole process.
    static TelemetryConfig &standard();
    static EnvironmentLookup processEnvironment();

    UserDefaults &defaults() const { return m_defaults; }

    // The stored Boolean; true when nothing is stored or the value is not a Boolean.
    bool isEnabled() const;
    void setEnabled(bool enabled);

    // "SENTRY_DSN", "POSTHOG_API_KEY", "POSTHOG_HOST" when present in the environment, even
    // empty (an empty variable switches its service off), else the built-in value.
    QString sentryDSN() const;
    QString posthogApiKey() const;
    QString posthogHost() const;

    bool isSentryConfigured() const;
    bool isPostHogConfigured() const;

Q_SIGNALS:
    // Whenever the stored switch is written or removed, by anyone.
    void isEnabledChanged();

private:
    QString fromEnvironment(const QString &name, const QString &builtIn) const;

    UserDefaults &m_defaults;
    const EnvironmentLookup m_environment;
    const TelemetrySecrets m_secrets;
};

} // namespace orvanta
