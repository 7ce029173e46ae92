// Self-update: the check, the download with its progress, and the hand-over to the installer.
#include "AppModel.h"

#include "log/OrvantaLog.h"
#include "update/AppUpdateManager.h"

#include <QPointer>

namespace orvanta {

// Runs the check as a task and ignores the handle that startTask passes in.
void AppModel::checkForUpdates(bool silently)
{
    startTask([this, silently](TaskHandle) { return checkForUpdatesTask(silently); });
}

QCoro::Task<> AppModel::checkForUpdatesTask(bool silently)
{
    // The handle is taken before any await, so each later ensureAlive(alive) and
    // handledFailure(alive) compares against the handle this task started with.
    const TaskHandle alive = m_alive;
    assign(m_isCheckingUpdate, true, &AppModel::isCheckingUpdateChanged);
    // Each check clears the previous status line first, so an older message never outlives a new
    // check.
    assign(m_updateStatusMessage, std::optional<QString>(), &AppModel::updateStatusMessageChanged);
    // With no updates factory, or one that returns null, nothing is checked and nothing is said;
    // only the checking flag goes up and down.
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
            // The offer is replaced even when the check returns none, so a stale offer from an
            // earlier check is cleared.
            assign(m_updateInfo, std::move(offer), &AppModel::updateInfoChanged);
            // A silent check that finds nothing sets no message; the "not configured" branch above
            // speaks in both modes.
            if (!m_updateInfo && !silently)
                assign(m_updateStatusMessage,
                       std::optional<QString>(engineText("Pelmora Orvanta está al día", "Pelmora Orvanta is up to date")),
                       &AppModel::updateStatusMessageChanged);
        } catch (...) {
            const QString description = handledFailure(alive);
            // A failed silent check is neither shown nor logged.
            if (!silently) {
                assign(m_updateStatusMessage, std::optional<QString>(description), &AppModel::updateStatusMessageChanged);
                OrvantaLog::warn(QStringLiteral("update.check_fail: ") + description);
            }
        }
    }
    // Reached after the not-configured, checked and failed branches alike, and also when there is
    // no manager.
    assign(m_isCheckingUpdate, false, &AppModel::isCheckingUpdateChanged);
}

void AppModel::startUpdateDownload()
{
    startTask([this](TaskHandle) { return startUpdateDownloadTask(); });
}

// Leaves every flag untouched unless there is an offer, its URL parses strictly to a non-empty
// valid URL, and a manager exists.
QCoro::Task<> AppModel::startUpdateDownloadTask()
{
    const TaskHandle alive = m_alive;
    if (!m_updateInfo)
        co_return;
    const QUrl from(m_updateInfo->downloadUrl, QUrl::StrictMode);
    AppUpdateManager *manager = m_options.updates ? m_options.updates() : nullptr;
    if (!from.isValid() || from.isEmpty() || !manager)
        co_return;
    assign(m_isDownloadingUpdate, true, &AppModel::isDownloadingUpdateChanged);
    // Progress restarts at zero for each download.
    assign(m_updateDownloadProgress, 0.0, &AppModel::updateDownloadProgressChanged);
    // The guarded pointer lets a progress report that arrives after the model is gone do nothing;
    // it is checked both when the report comes and when the queued call runs.
    const QPointer<AppModel> self(this);
    // Each value is applied later, from the event loop, in the order reported.
    const auto onProgress = [self](double fraction) {
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, fraction] {
                    if (self)
                        self->assign(self->m_updateDownloadProgress, fraction, &AppModel::updateDownloadProgressChanged);
                },
                Qt::QueuedConnection);
    };
    try {
        // An offer without a checksum passes an empty string to the manager.
        auto download = manager->downloadUpdate(from, m_updateInfo->sha256.value_or(QString()), onProgress);
        const QString archive = co_await download;
        ensureAlive(alive);
        // The downloaded file's path is kept as a local file URL; restartToApplyUpdate turns it
        // back into a path.
        assign(m_downloadedDMGURL, std::optional<QUrl>(QUrl::fromLocalFile(archive)), &AppModel::downloadedDMGURLChanged);
        assign(m_isDownloadingUpdate, false, &AppModel::isDownloadingUpdateChanged);
    } catch (...) {
        // On failure the previous downloaded URL and the last progress value are left as they
        // were; only the downloading flag drops.
        const QString description = handledFailure(alive);
        assign(m_isDownloadingUpdate, false, &AppModel::isDownloadingUpdateChanged);
        OrvantaLog::error(QStringLiteral("update.download_fail: ") + description);
    }
}

void AppModel::restartToApplyUpdate()
{
    startTask([this](TaskHandle) { return restartToApplyUpdateTask(); });
}

// Does nothing until a download has stored m_downloadedDMGURL, or when no manager exists.
QCoro::Task<> AppModel::restartToApplyUpdateTask()
{
    const TaskHandle alive = m_alive;
    AppUpdateManager *manager = m_options.updates ? m_options.updates() : nullptr;
    if (!m_downloadedDMGURL || !manager)
        co_return;
    try {
        auto apply = manager->applyUpdateAndRelaunch(m_downloadedDMGURL->toLocalFile());
        co_await apply;
        ensureAlive(alive);
    } catch (...) {
        // A failed hand-over is only logged; no status message is set.
        OrvantaLog::error(QStringLiteral("update.apply_fail: ") + handledFailure(alive));
    }
}

} // namespace orvanta
