/*
 * Gives TabTable the sidebar's fixed table. Each row holds the tab, its raw value, its Spanish
 * title, its English title and its symbol, in the enum's order.
 */
#include "NavTab.h"

namespace orvanta {

namespace {

constexpr TabTable::Row tabs[] = {
    {NavTab::Chat, "chat", "Chat", "Chat", "bubble.left.and.bubble.right"},
    {NavTab::Vault, "vault", "Bóveda", "Vault", "folder"},
    {NavTab::Memories, "memories", "Memorias", "Memories", "point.3.connected.trianglepath.dotted"},
    {NavTab::Tools, "tools", "Capacidades", "Capabilities", "sparkles"},
    {NavTab::Settings, "settings", "Ajustes", "Settings", "gearshape"},
};

} // namespace

NavTab::NavTab(QObject *parent)
    : TabTable(tabs, parent)
{
}

QString NavTab::title(int tab, const QString &languageCode) const
{
    return titleIn(tab, languageCode.startsWith(QLatin1String("es")));
}

} // namespace orvanta
