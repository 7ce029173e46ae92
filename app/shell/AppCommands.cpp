/*
 * App-wide commands. Each title comes from a static function keyed on the language flag, wrapped
 * by a getter that reads the current language. The actions either act on the model directly or
 * emit a request that the application object answers.
 */
#include "AppCommands.h"

#include "AppModel.h"
#include "DesktopOpener.h"
#include "MenuBarExtra.h"
#include "OrvantaL10n.h"

namespace orvanta {

AppCommands::AppCommands(AppModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    // One language change marks all six titles stale, so every bound menu text is read again.
    connect(&OrvantaL10n::shared(), &OrvantaL10n::codeChanged, this, &AppCommands::titlesChanged);
}

QString AppCommands::newChatTitle(bool spanish)
{
    return spanish ? QStringLiteral("Nueva Conversación") : QStringLiteral("New Chat");
}

QString AppCommands::settingsTitle(bool spanish)
{
    return spanish ? QStringLiteral("Ajustes de Orvanta...") : QStringLiteral("Orvanta Settings...");
}

QString AppCommands::guideTitle(bool spanish)
{
    return spanish ? QStringLiteral("Guía de Orvanta") : QStringLiteral("Orvanta Guide");
}

QString AppCommands::quitTitle(bool spanish)
{
    // Taken from the tray so that the menu and the tray word quitting the same way.
    return MenuBarExtra::quitTitle(spanish);
}

QString AppCommands::fileMenuTitle(bool spanish)
{
    return spanish ? QStringLiteral("Archivo") : QStringLiteral("File");
}

QString AppCommands::helpMenuTitle(bool spanish)
{
    return spanish ? QStringLiteral("Ayuda") : QStringLiteral("Help");
}

QString AppCommands::newChatTitle() const { return newChatTitle(OrvantaL10n::shared().isSpanish()); }
QString AppCommands::settingsTitle() const { return settingsTitle(OrvantaL10n::shared().isSpanish()); }
QString AppCommands::guideTitle() const { return guideTitle(OrvantaL10n::shared().isSpanish()); }
QString AppCommands::quitTitle() const { return quitTitle(OrvantaL10n::shared().isSpanish()); }
QString AppCommands::fileMenuTitle() const { return fileMenuTitle(OrvantaL10n::shared().isSpanish()); }
QString AppCommands::helpMenuTitle() const { return helpMenuTitle(OrvantaL10n::shared().isSpanish()); }

void AppCommands::newChat()
{
    m_model.clearChat();
}

void AppCommands::openSettings()
{
    // Only sets the flag and does not bring the window forward; the tray calls openMainWindow()
    // first.
    m_model.setIsSettingsOpen(true);
}

void AppCommands::openGuide()
{
    // Strict parsing rejects a malformed address instead of repairing it, and an invalid address
    // opens nothing.
    const QUrl url(QString::fromLatin1(guideAddress), QUrl::StrictMode);
    if (url.isValid())
        DesktopOpener::shared().openUrl(url);
}

void AppCommands::openMainWindow()
{
    Q_EMIT mainWindowRequested();
}

void AppCommands::quit()
{
    Q_EMIT quitRequested();
}

} // namespace orvanta
