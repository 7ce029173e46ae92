/*
 * Maps a settings pane to a program and argument for the running desktop, then starts that program
 * detached. commandFor does the matching and can be tested without starting anything: it reads the
 * desktop names from XDG_CURRENT_DESKTOP and resolves the program through an injectable finder.
 * open only runs whatever command commandFor returns.
 */
#include "DesktopSettingsOpener.h"

#include <QProcess>
#include <QStandardPaths>

namespace orvanta {

DesktopSettingsOpener::DesktopSettingsOpener(QString currentDesktop, ExecutableFinder findExecutable)
    : m_currentDesktop(std::move(currentDesktop)), m_findExecutable(std::move(findExecutable))
{
}

DesktopSettingsOpener::DesktopSettingsOpener()
    : DesktopSettingsOpener(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                            [](const QString &name) { return QStandardPaths::findExecutable(name); })
{
}

std::optional<DesktopSettingsOpener::Command> DesktopSettingsOpener::commandFor(Pane pane) const
{
    // For example, "ubuntu:GNOME" splits into "ubuntu" and "GNOME". The names are then matched
    // without regard to case.
    const QStringList desktops = m_currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const auto runs = [&](const char *name) { return desktops.contains(QLatin1String(name), Qt::CaseInsensitive); };
    const auto found = [&](const QString &name, const QString &argument) -> std::optional<Command> {
        // With no finder the program is empty, so no command is produced.
        const QString program = m_findExecutable ? m_findExecutable(name) : QString();
        if (program.isEmpty())
            return std::nullopt;
        return Command{program, {argument}};
    };

    // GNOME is checked first, so a value that names both GNOME and KDE uses gnome-control-center.
    if (runs("GNOME")) {
        switch (pane) {
        case Pane::Microphone:
            return found(QStringLiteral("gnome-control-center"), QStringLiteral("microphone"));
        case Pane::Camera:
            return found(QStringLiteral("gnome-control-center"), QStringLiteral("camera"));
        case Pane::Privacy:
            return found(QStringLiteral("gnome-control-center"), QStringLiteral("privacy"));
        }
    }
    // Under KDE only the microphone has a module; camera and privacy give no command.
    if (runs("KDE") && pane == Pane::Microphone)
        return found(QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio"));
    return std::nullopt;
}

bool DesktopSettingsOpener::open(Pane pane)
{
    const std::optional<Command> command = commandFor(pane);
    // With no command the call returns false without starting anything. Otherwise the result is
    // whether the process could be started.
    return command && QProcess::startDetached(command->program, command->arguments);
}

} // namespace orvanta
