// Tool servers, self-update and the settings' switches: the engine's MCP servers (the obsolete
// one removed, the list, a removal on request), the update check, download and apply, web
// search and telemetry.
#include "AppModel.h"

#include "OrvantaL10n.h"

#include "log/OrvantaLog.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "telemetry/TelemetryConfig.h"
#include "update/AppUpdateManager.h"

#include <QPointer>

#include <algorithm>

namespace orvanta {

namespace {

// Name of the only server the clean-up removes, compared with each listed name exactly.
const QString legacyToolServer = QStringLiteral("system_auditor");

} // namespace

// ---- Settings -------------------------------------------------------------------------------

bool AppModel::isWebSearchEnabled() const
{
    // An unset key reads as enabled.
    return UserDefaults::standard().boolValue(SettingsKeys::webSearchEnabled()).value_or(true);
}

void AppModel::setIsWebSearchEnabled(bool enabled)
{
    // Stored first, then mirrored into the router's config, which wrapForKavrin reads when it
    // builds each turn's system prompt.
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

// ---- Tool servers ---------------------------------------------------------------------------

void AppModel::cleanupLegacyPlugins()
{
    // The handle startTask passes goes unused; the task reads m_alive itself.
    startTask([this](TaskHandle) { return cleanupLegacyPluginsTask(); });
}

QCoro::Task<> AppModel::cleanupLegacyPluginsTask()
{
    // Taken before any co_await; each ensureAlive after a resumption checks this same handle.
    const TaskHandle alive = m_alive;
    // Offline engine: the clean-up ends without a request.
    if (!m_kavrinOnline)
        co_return;
    QList<MCPPluginDTO> servers;
    try {
        auto listing = m_client.listMCPServers(alive);
        servers = co_await listing;
        ensureAlive(alive);
    } catch (...) {
        // Dropped without a record: the next boot or pane visit tries again.
        handledFailure(alive);
        co_return;
    }
    // Nothing to remove unless a listed server carries exactly that name.
    if (std::none_of(servers.cbegin(), servers.cend(),
                     [](const MCPPluginDTO &server) { return server.name == legacyToolServer; }))
        co_return;
    try {
        auto removal = m_client.removeMCPServer(legacyToolServer, alive);
        co_await removal;
        ensureAlive(alive);
        OrvantaLog::info(QStringLiteral("mcp.cleanup → removed legacy system_auditor"));
    } catch (...) {
        handledFailure(alive);
    }
}

void AppModel::refreshMCPServers()
{
    startTask([this](TaskHandle) { return refreshMCPServersTask(); });
}

QCoro::Task<> AppModel::refreshMCPServersTask()
{
    const TaskHandle alive = m_alive;
    if (!m_kavrinOnline)
        co_return;
    // Raised before the request and lowered at the end on both the success and the caught-failure
    // path.
    assign(m_loadingMCPServers, true, &AppModel::loadingMCPServersChanged);
    try {
        auto listing = m_client.listMCPServers(alive);
        QList<MCPPluginDTO> servers = co_await listing;
        ensureAlive(alive);
        // Counted before the list is moved away.
        const qsizetype count = servers.size();
        assign(m_mcpServers, std::move(servers), &AppModel::mcpServersChanged);
        OrvantaLog::crumb(QStringLiteral("mcp.list.ok"), {{QStringLiteral("count"), QString::number(count)}});
    } catch (...) {
        OrvantaLog::error(QStringLiteral("mcp.list.fail ") + handledFailure(alive));
    }
    assign(m_loadingMCPServers, false, &AppModel::loadingMCPServersChanged);
}

void AppModel::deleteMCPServer(const QString &name)
{
    startTask([this, name](TaskHandle) { return deleteMCPServerTask(name); });
}

// By value, so the name outlives the caller's reference across the suspension.
QCoro::Task<> AppModel::deleteMCPServerTask(QString name)
{
    const TaskHandle alive = m_alive;
    try {
        auto removal = m_client.removeMCPServer(name, alive);
        co_await removal;
        ensureAlive(alive);
    } catch (...) {
        // The failure goes into the pane's status message and the log; the list is not refreshed.
        const QString description = handledFailure(alive);
        assign(m_mcpStatusMessage, std::optional<QString>(QStringLiteral("Error al eliminar '") + name + QStringLiteral("': ") + description),
               &AppModel::mcpStatusMessageChanged);
        OrvantaLog::error(QStringLiteral("mcp.remove.fail ") + description);
        co_return;
    }
    // The list is fetched again before the notice; the refresh skips itself when the engine is
    // offline, and the success notice is set either way.
    auto listing = refreshMCPServersTask();
    co_await listing;
    assign(m_mcpStatusMessage, std::optional<QString>(QStringLiteral("Servidor '") + name + QStringLiteral("' eliminado del motor local.")),
           &AppModel::mcpStatusMessageChanged);
    OrvantaLog::crumb(QStringLiteral("mcp.remove.ok"), {{QStringLiteral("name"), name}});
}

// ---- Updates --------------------------------------------------------------------------------

void AppModel::checkForUpdates(bool silently)
{
    startTask([this, silently](TaskHandle) { return checkForUpdatesTask(silently); });
}

QCoro::Task<> AppModel::checkForUpdatesTask(bool silently)
{
    const TaskHandle alive = m_alive;
    // Any earlier status message is cleared first, so a silent check that ends without news leaves
    // none behind.
    assign(m_isCheckingUpdate, true, &AppModel::isCheckingUpdateChanged);
    assign(m_updateStatusMessage, std::optional<QString>(), &AppModel::updateStatusMessageChanged);
    // Without an updates factory there is no manager: neither branch runs, and only the checking
    // flag rises and falls.
    AppUpdateManager *manager = m_options.updates ? m_options.updates() : nullptr;
    if (manager && !manager->isConfigured()) {
        // A build without a feed asks nobody: "up to date" would claim a check that never
        // happened. Said after the silent check too, so the settings never promise one.
        assign(m_updateStatusMessage,
               std::optional<QString>(engineText("Las actualizaciones no están configuradas en esta versión.",
                                                 "Updates are not configured in this build.")),
               &AppModel::updateStatusMessageChanged);
        OrvantaLog::info(QStringLiteral("update.not_configured"));
    } else if (manager) {
        try {
            // The running version: the application's, else the manager's fallback.
            auto check = manager->checkForUpdates();
            std::optional<AppUpdateInfo> offer = co_await check;
            ensureAlive(alive);
            // An empty optional means no newer version; assigning it also drops an offer from an
            // earlier check.
            assign(m_updateInfo, std::move(offer), &AppModel::updateInfoChanged);
            // The up-to-date line is only for checks the user asked for; a silent check with
            // nothing new stays quiet.
            if (!m_updateInfo && !silently)
                assign(m_updateStatusMessage,
                       std::optional<QString>(engineText("Pelmora Orvanta está al día", "Pelmora Orvanta is up to date")),
                       &AppModel::updateStatusMessageChanged);
        } catch (...) {
            // Every failure goes through handledFailure; a silent one is neither shown nor logged
            // as a warning here.
            const QString description = handledFailure(alive);
            if (!silently) {
                assign(m_updateStatusMessage, std::optional<QString>(description), &AppModel::updateStatusMessageChanged);
                OrvantaLog::warn(QStringLiteral("update.check_fail: ") + description);
            }
        }
    }
    // Lowered on every path, including a caught failure.
    assign(m_isCheckingUpdate, false, &AppModel::isCheckingUpdateChanged);
}

void AppModel::startUpdateDownload()
{
    startTask([this](TaskHandle) { return startUpdateDownloadTask(); });
}

QCoro::Task<> AppModel::startUpdateDownloadTask()
{
    const TaskHandle alive = m_alive;
    // A download needs the offer of an earlier check; without one, no flag changes.
    if (!m_updateInfo)
        co_return;
    // In strict mode a malformed address is invalid, so it ends the task before any flag is
    // raised.
    const QUrl from(m_updateInfo->downloadUrl, QUrl::StrictMode);
    AppUpdateManager *manager = m_options.updates ? m_options.updates() : nullptr;
    if (!from.isValid() || from.isEmpty() || !manager)
        co_return;
    assign(m_isDownloadingUpdate, true, &AppModel::isDownloadingUpdateChanged);
    // Progress starts again from zero for each download.
    assign(m_updateDownloadProgress, 0.0, &AppModel::updateDownloadProgressChanged);
    // A guarded pointer, so progress reported after the model is destroyed does nothing.
    const QPointer<AppModel> self(this);
    // Each value is applied later, from the event loop, in the order reported.
    const auto onProgress = [self](double fraction) {
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, fraction] {
                    // Checked again when the queued call runs: the model may go away between the
                    // report and its delivery.
                    if (self)
                        self->assign(self->m_updateDownloadProgress, fraction, &AppModel::updateDownloadProgressChanged);
                },
                Qt::QueuedConnection);
    };
    try {
        auto download = manager->downloadUpdate(from, m_updateInfo->sha256.value_or(QString()), onProgress);
        const QString archive = co_await download;
        ensureAlive(alive);
        // The archive's path is kept as a file URL; restartToApplyUpdate does nothing until it is
        // set.
        assign(m_downloadedDMGURL, std::optional<QUrl>(QUrl::fromLocalFile(archive)), &AppModel::downloadedDMGURLChanged);
        assign(m_isDownloadingUpdate, false, &AppModel::isDownloadingUpdateChanged);
    } catch (...) {
        const QString description = handledFailure(alive);
        // On failure the flag comes down, while progress stays where it stopped and
        // m_downloadedDMGURL is left as it was.
        assign(m_isDownloadingUpdate, false, &AppModel::isDownloadingUpdateChanged);
        OrvantaLog::error(QStringLiteral("update.download_fail: ") + description);
    }
}

void AppModel::restartToApplyUpdate()
{
    startTask([this](TaskHandle) { return restartToApplyUpdateTask(); });
}

QCoro::Task<> AppModel::restartToApplyUpdateTask()
{
    const TaskHandle alive = m_alive;
    AppUpdateManager *manager = m_options.updates ? m_options.updates() : nullptr;
    // Needs an archive from a finished download and a manager; otherwise it returns without a
    // message.
    if (!m_downloadedDMGURL || !manager)
        co_return;
    try {
        // The URL stored by the download turns back into the local path given to the manager.
        auto apply = manager->applyUpdateAndRelaunch(m_downloadedDMGURL->toLocalFile());
        co_await apply;
        ensureAlive(alive);
    } catch (...) {
        // A failed apply is only logged: no flag or status message changes.
        OrvantaLog::error(QStringLiteral("update.apply_fail: ") + handledFailure(alive));
    }
}

} // namespace orvanta
