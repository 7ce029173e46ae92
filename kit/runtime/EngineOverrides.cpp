#include "runtime/EngineOverrides.h"

#include "log/OrvantaLog.h"

#include <QDir>
#include <QHostAddress>

namespace orvanta {

EngineOverrides EngineOverrides::fromEnvironment()
{
    return fromEnvironment([](const QString &name) -> std::optional<QString> {
        const QByteArray key = name.toLatin1();
        if (!qEnvironmentVariableIsSet(key.constData()))
            return std::nullopt;
        return qEnvironmentVariable(key.constData());
    });
}

EngineOverrides EngineOverrides::fromEnvironment(const EnvironmentLookup &environment)
{
    EngineOverrides overrides;
    if (const std::optional<QString> address = environment(addressVariable())) {
        overrides.m_active = true;
        overrides.m_address = loopbackAddress(*address);
        if (!overrides.m_address)
            OrvantaLog::error(QStringLiteral("engine.override.refused_address ") + *address);
    }
    if (const std::optional<QString> folders = environment(foldersVariable())) {
        overrides.m_active = true;
        QStringList kept;
        for (const QString &folder : folders->split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            if (QDir::isAbsolutePath(folder))
                kept.append(QDir::cleanPath(folder));
        }
        overrides.m_folders = kept;
    }
    return overrides;
}

std::optional<QString> EngineOverrides::loopbackAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = trimmed.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool numeric = false;
    const uint port = trimmed.mid(colon + 1).toUInt(&numeric);
    if (!numeric || port == 0 || port > 65535)
        return std::nullopt;
    const QHostAddress address(host);
    if (address.isNull() || !address.isLoopback())
        return std::nullopt;
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

QUrl EngineOverrides::baseURL(const QUrl &fallback) const
{
    return m_address ? QUrl(QStringLiteral("http://") + *m_address) : fallback;
}

void EngineOverrides::applyTo(RuntimeSupervisor::Settings &settings) const
{
    if (m_address)
        settings.engineAddress = *m_address;
    if (m_folders)
        settings.engineFolders = m_folders;
    if (m_active) {
        settings.useSystemdUnit = false;
        settings.signalEveryEngine = false;
    }
}

} // namespace orvanta
