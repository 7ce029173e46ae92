/*
 * Keeps one table of the sidebar tabs, each with its raw value, Spanish and English titles and
 * symbol name; every lookup scans the table for the tab's entry, and allCases follows the table's
 * order.
 */
#include "NavTab.h"

namespace orvanta {

namespace {

struct TabInfo
{
    NavTab::Tab tab;
    const char *raw;
    const char *spanish;
    const char *english;
    const char *symbol;
};

constexpr TabInfo tabs[] = {
    {NavTab::Chat, "chat", "Chat", "Chat", "bubble.left.and.bubble.right"},
    {NavTab::Vault, "vault", "Bóveda", "Vault", "folder"},
    {NavTab::Memories, "memories", "Memorias", "Memories", "point.3.connected.trianglepath.dotted"},
    {NavTab::Tools, "tools", "Capacidades", "Capabilities", "sparkles"},
    {NavTab::Settings, "settings", "Ajustes", "Settings", "gearshape"},
};

const TabInfo &info(NavTab::Tab tab)
{
    for (const TabInfo &entry : tabs) {
        if (entry.tab == tab)
            return entry;
    }
    // A value matching no entry falls back to the first, Chat.
    return tabs[0];
}

} // namespace

NavTab::NavTab(QObject *parent)
    : QObject(parent)
{
}

QList<NavTab::Tab> NavTab::allCases()
{
    QList<Tab> all;
    for (const TabInfo &entry : tabs)
        all.append(entry.tab);
    return all;
}

QString NavTab::rawValue(Tab tab)
{
    return QString::fromLatin1(info(tab).raw);
}

QString NavTab::title(Tab tab, const QString &languageCode)
{
    // Any code starting "es", such as "es-MX", picks Spanish; an empty code picks English.
    const bool spanish = languageCode.startsWith(QLatin1String("es"));
    // Decoded as UTF-8 because titles such as "Bóveda" hold non-ASCII characters.
    return QString::fromUtf8(spanish ? info(tab).spanish : info(tab).english);
}

QString NavTab::symbol(Tab tab)
{
    return QString::fromLatin1(info(tab).symbol);
}

QVariantList NavTab::allCasesForQml()
{
    QVariantList all;
    for (const Tab tab : allCases())
        all.append(QVariant::fromValue(int(tab)));
    return all;
}

} // namespace orvanta
