#pragma once

#include "SystemSettingsOpener.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvanta {

// The settings programs of the desktops that have one for these devices: GNOME Settings
// (its microphone, camera and privacy panels) and KDE System Settings (its audio module, for
// the microphone only). Elsewhere nothing happens. The program is found on PATH and started
// detached with a fixed panel name.
class DesktopSettingsOpener final : public SystemSettingsOpener
{
public:
    struct Command
    {
        QString program;
        QStringList arguments;
    };
    // Resolves a program name to its absolute path; empty when it is not installed.
    using ExecutableFinder = std::function<QString(const QString &name)>;

    // `currentDesktop` is XDG_CURRENT_DESKTOP's value (colon-separated names).
    DesktopSettingsOpener(QString currentDesktop, ExecutableFinder findExecutable);
    // This session's desktop and PATH.
    DesktopSettingsOpener();

    bool open(Pane pane) override;

    std::optional<Command> commandFor(Pane pane) const;

private:
    QString m_currentDesktop;
    ExecutableFinder m_findExecutable;
};

} // namespace orvanta
