#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The chat screen's rules for QML (singleton `ChatScreenContent`): the sidebar's subtitle, what
// heads the conversation, and the update pill's state and text. The view passes every value a
// rule depends on, so its binding follows each of them:
//     ChatScreenContent.sidebarSubtitle(model.personality.name, L10n.code)
class ChatScreenContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // What the top of the message list shows.
    enum HeaderSlot { NoHeader, Onboarding, EngineBoot, Welcome };
    Q_ENUM(HeaderSlot)

    // The update pill, absent or in one of its three states.
    enum UpdatePill { NoPill, Restart, Downloading, Offer };
    Q_ENUM(UpdatePill)

    explicit ChatScreenContent(QObject *parent = nullptr);

    // The assistant's own name (trimmed) when it has one other than Kavrin or Orvanta, in any
    // letter case; otherwise "IA Soberana" / "Sovereign AI".
    Q_INVOKABLE static QString sidebarSubtitle(const QString &personalityName, const QString &languageCode);

    // The first that holds: the onboarding until it is completed; the boot screen while the
    // engine is not ready, boots or a model downloads; the welcome card while the conversation
    // is empty; nothing.
    Q_INVOKABLE static orvanta::ChatScreenContent::HeaderSlot headerSlot(bool onboardingCompleted, bool engineReady,
                                                                         bool booting, bool downloading,
                                                                         bool hasMessages);

    // Nothing without an update on offer; then restart once the archive is downloaded, the
    // download while it runs, the offer otherwise.
    Q_INVOKABLE static orvanta::ChatScreenContent::UpdatePill updatePill(bool hasUpdate, bool hasDownloadedUpdate,
                                                                         bool downloading);

    // The pill's words: "Reiniciar para actualizar" / "Restart to update"; "Descargando
    // actualización…" / "Downloading update…", followed once some progress (0 to 1) is made by
    // a blank and the whole per cent, truncated ("… 42%" at 0.427); "Actualizar a v" /
    // "Update to v" and the version. "" for no pill.
    Q_INVOKABLE static QString updatePillText(orvanta::ChatScreenContent::UpdatePill pill, double progress,
                                              const QString &version, const QString &languageCode);
};

} // namespace orvanta
