/*
 * Supplies the tray's texts and actions. Static functions turn the engine state, the active model
 * and the language flag into lines, and instance getters feed them the live model state. The
 * constructor turns language and model signals into change notifications. Each action first
 * notifies the popover, then hands off to the shared commands.
 */
#include "MenuBarExtra.h"

#include "AppCommands.h"
#include "AppModel.h"
#include "OrvantaL10n.h"

namespace orvanta {

namespace {

bool spanish()
{
    return OrvantaL10n::shared().isSpanish();
}

} // namespace

MenuBarExtra::MenuBarExtra(AppModel &model, AppCommands &commands, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_commands(commands)
{
    OrvantaL10n *l10n = &OrvantaL10n::shared();
    // A language change touches every text, so all three notifications fire.
    connect(l10n, &OrvantaL10n::codeChanged, this, &MenuBarExtra::titlesChanged);
    connect(l10n, &OrvantaL10n::codeChanged, this, &MenuBarExtra::statusLineChanged);
    connect(l10n, &OrvantaL10n::codeChanged, this, &MenuBarExtra::modelLineChanged);
    // Each input of the status line has its own signal; leaving one out would keep the line stale
    // until another of them fires.
    connect(&model, &AppModel::kavrinOnlineChanged, this, &MenuBarExtra::statusLineChanged);
    connect(&model, &AppModel::engineProblemChanged, this, &MenuBarExtra::statusLineChanged);
    connect(&model, &AppModel::answersUnreadableChanged, this, &MenuBarExtra::statusLineChanged);
    connect(&model, &AppModel::recommendedModelsChanged, this, &MenuBarExtra::modelLineChanged);
    connect(&model, &AppModel::selectedModelIdChanged, this, &MenuBarExtra::modelLineChanged);
}

QString MenuBarExtra::statusLine(bool online, bool spanish)
{
    // Without a problem flag the line can only read online or starting, never unavailable.
    return statusLine(online, false, spanish);
}

QString MenuBarExtra::statusLine(bool online, bool engineProblem, bool spanish)
{
    // Online wins over a problem. (false, true) gives unavailable, (true, true) still gives
    // online, and (false, false) gives starting.
    if (!online && engineProblem)
        return spanish ? QStringLiteral("Motor Local: No disponible") : QStringLiteral("Local Engine: Unavailable");
    if (online)
        return spanish ? QStringLiteral("Motor Local: Activo") : QStringLiteral("Local Engine: Online");
    return spanish ? QStringLiteral("Iniciando motor...") : QStringLiteral("Starting engine...");
}

QString MenuBarExtra::modelLine(const std::optional<ModelCatalog::CatalogModel> &active, bool spanish)
{
    // The fallback name is the same in both languages and is shown while no model is active.
    return active ? active->displayName(spanish) : QStringLiteral("Qwen2.5 7B");
}

QString MenuBarExtra::openTitle(bool spanish)
{
    return spanish ? QStringLiteral("Abrir Orvanta") : QStringLiteral("Open Orvanta");
}

QString MenuBarExtra::settingsTitle(bool spanish)
{
    return spanish ? QStringLiteral("Ajustes...") : QStringLiteral("Settings...");
}

QString MenuBarExtra::guideTitle(bool spanish)
{
    return spanish ? QStringLiteral("Guía y Soporte") : QStringLiteral("Guide & Support");
}

QString MenuBarExtra::quitTitle(bool spanish)
{
    return spanish ? QStringLiteral("Salir de Orvanta") : QStringLiteral("Quit Orvanta");
}

QString MenuBarExtra::statusLine() const
{
    // An engine whose answers cannot be read is not starting either.
    return statusLine(m_model.kavrinOnline(), !m_model.engineProblem().isEmpty() || m_model.answersUnreadable(), spanish());
}
QString MenuBarExtra::modelLine() const { return modelLine(m_model.activeChatModel(), spanish()); }
QString MenuBarExtra::openTitle() const { return openTitle(spanish()); }
QString MenuBarExtra::settingsTitle() const { return settingsTitle(spanish()); }
QString MenuBarExtra::guideTitle() const { return guideTitle(spanish()); }
QString MenuBarExtra::quitTitle() const { return quitTitle(spanish()); }

void MenuBarExtra::open()
{
    Q_EMIT actionTriggered();
    m_commands.openMainWindow();
}

void MenuBarExtra::openSettings()
{
    Q_EMIT actionTriggered();
    // The window is asked forward before the settings flag is set, so the settings open in a
    // window that is showing.
    m_commands.openMainWindow();
    m_commands.openSettings();
}

void MenuBarExtra::openGuide()
{
    Q_EMIT actionTriggered();
    m_commands.openGuide();
}

void MenuBarExtra::quit()
{
    // The popover hears first, because the quit request may end the process before this call
    // returns.
    Q_EMIT actionTriggered();
    m_commands.quit();
}

} // namespace orvanta
