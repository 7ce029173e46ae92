/*
 * Keeps the settings update card's action and status line in step with an AppModel and the
 * interface language. setModel() swaps the watched model and reconnects its update signals to
 * refresh(). refresh() recomputes both through actionFor() and statusFor() and emits a change only
 * for the part that differs. A separate watch on the checking flag emits checkEnded each time a
 * check goes from running to stopped.
 */
#include "SoftwareUpdateCard.h"

#include "OrvantaL10n.h"

#include "update/AppUpdateManager.h"

#include <QCoreApplication>

namespace orvanta {

SoftwareUpdateCard::SoftwareUpdateCard(QObject *parent)
    : QObject(parent)
{
    // A language change rewrites the fixed status texts, so it refreshes too.
    connect(&OrvantaL10n::shared(), &OrvantaL10n::codeChanged, this, &SoftwareUpdateCard::refresh);
    // With no model yet, this settles on Check and the start-up note.
    refresh();
}

SoftwareUpdateCard::Action SoftwareUpdateCard::actionFor(bool hasDownloadedUpdate, bool isDownloading, bool hasOffer)
{
    // Priority example: a downloaded update together with a newer offer gives Restart, not
    // Download.
    if (hasDownloadedUpdate)
        return Restart;
    if (isDownloading)
        return Downloading;
    if (hasOffer)
        return Download;
    return Check;
}

SoftwareUpdateCard::Status SoftwareUpdateCard::statusFor(const std::optional<QString> &offeredVersion,
                                                         const std::optional<QString> &checkMessage, bool spanish)
{
    if (offeredVersion) {
        const QString lead = spanish ? QStringLiteral("Nueva versión disponible: v") : QStringLiteral("New version available: v");
        return {lead + *offeredVersion, true};
    }
    if (checkMessage)
        return {*checkMessage, false};
    return {spanish ? QStringLiteral("Comprobación automática al iniciar") : QStringLiteral("Automatic check on startup"),
            false};
}

QString SoftwareUpdateCard::installedVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // An empty application version falls back to the update manager's constant.
    return version.isEmpty() ? QString::fromLatin1(AppUpdateManager::fallbackVersion) : version;
}

QString SoftwareUpdateCard::title()
{
    return QStringLiteral("Pelmora Orvanta v") + installedVersion();
}

void SoftwareUpdateCard::setModel(AppModel *model)
{
    // Setting the same model again keeps the existing connections.
    if (model == m_model)
        return;
    // Only this card's own connections are cut, so the old model stops refreshing the card before
    // the new one is watched.
    for (const QMetaObject::Connection &watch : std::as_const(m_watches))
        QObject::disconnect(watch);
    m_watches.clear();
    m_model = model;
    if (model) {
        for (const auto changed : {&AppModel::downloadedDMGURLChanged, &AppModel::isDownloadingUpdateChanged,
                                   &AppModel::updateInfoChanged, &AppModel::updateStatusMessageChanged})
            m_watches.append(connect(model, changed, this, &SoftwareUpdateCard::refresh));
        // Seeds the flag from the new model, so a check already running when the model is attached
        // still reports its end.
        m_checking = model->isCheckingUpdate();
        m_watches.append(connect(model, &AppModel::isCheckingUpdateChanged, this, [this] {
            const bool checking = m_model && m_model->isCheckingUpdate();
            // Only a change from checking to not checking counts; a repeated false notification
            // emits nothing.
            const bool ended = m_checking && !checking;
            m_checking = checking;
            if (ended)
                Q_EMIT checkEnded();
        }));
    }
    refresh();
    Q_EMIT modelChanged();
}

void SoftwareUpdateCard::refresh()
{
    std::optional<QString> offered;
    std::optional<QString> message;
    Action action = Check;
    if (m_model) {
        // The offer's presence also makes actionFor() choose Download.
        if (m_model->updateInfo())
            offered = m_model->updateInfo()->version;
        message = m_model->updateStatusMessage();
        action = actionFor(m_model->downloadedDMGURL().has_value(), m_model->isDownloadingUpdate(),
                           m_model->updateInfo().has_value());
    }
    // Emits only when the action really changes, so bindings are not woken needlessly.
    if (action != m_action) {
        m_action = action;
        Q_EMIT actionChanged();
    }
    Status status = statusFor(offered, message, OrvantaL10n::shared().isSpanish());
    if (status != m_status) {
        m_status = std::move(status);
        Q_EMIT statusChanged();
    }
}

} // namespace orvanta
