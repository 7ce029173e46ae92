#pragma once

#include "runtime/RuntimeSupervisor.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace orvanta {

// The test seams of the real executable, read from the environment: ORVANTA_ENGINE_ADDRESS
// ("host:port", a loopback address only) and ORVANTA_ENGINE_DIRS (the folders searched for the
// engine, in order, separated by ':'). They replace the engine's address and folders for the
// client, the supervisor and the probe texts alike, and while either is set the supervisor
// never runs systemctl and a restart signals only the engine this process spawned, so a test
// run cannot touch the user's real engine. The README names ORVANTA_ENGINE_DIRS (for an engine
// kept in a folder of one's own, and scripts/demo uses both); they remain no settings of the
// app's own.
class EngineOverrides
{
public:
    // The value of an environment variable when it is set (also when set to nothing).
    using EnvironmentLookup = std::function<std::optional<QString>(const QString &name)>;

    static QString addressVariable() { return QStringLiteral("ORVANTA_ENGINE_ADDRESS"); }
    static QString foldersVariable() { return QStringLiteral("ORVANTA_ENGINE_DIRS"); }

    // From the process environment, or from `environment` in tests. A refused address is
    // logged ("engine.override.refused_address …") and leaves the default address in place,
    // but still counts as set.
    static EngineOverrides fromEnvironment();
    static EngineOverrides fromEnvironment(const EnvironmentLookup &environment);

    // "127.0.0.1:9000" or "[::1]:9000" for a loopback IP literal and a port from 1 to 65535
    // ("::1:9000" is read as "[::1]:9000"); nothing for any other host (names included: they
    // resolve to whatever the machine says) or port.
    static std::optional<QString> loopbackAddress(const QString &text);

    // Whether either variable is set.
    bool active() const { return m_active; }
    const std::optional<QString> &address() const { return m_address; }
    // Absolute folders only: a relative one would depend on the working folder.
    const std::optional<QStringList> &folders() const { return m_folders; }

    // "http://<address>" when an address was given, else `fallback`.
    QUrl baseURL(const QUrl &fallback) const;
    // The address, the folders, and, when active, no systemctl and no signals but to the
    // engine this process spawned.
    void applyTo(RuntimeSupervisor::Settings &settings) const;

private:
    bool m_active = false;
    std::optional<QString> m_address;
    std::optional<QStringList> m_folders;
};

} // namespace orvanta
