/*
 * Keeps one table of the settings tabs with raw value, both titles and symbol name; lookups scan
 * it by tab and allCases follows its order.
 */
#include "SettingsTabs.h"

namespace orvanta {

namespace {

struct TabInfo
{
    SettingsTabs::Tab tab;
    const char *raw;
    const char *spanish;
    const char *english;
    const char *symbol;
};

constexpr TabInfo tabs[] = {
    {SettingsTabs::General, "general", "General", "General", "gearshape"},
    {SettingsTabs::Assistant, "assistant", "Asistente", "Assistant", "person.crop.circle"},
    {SettingsTabs::Vault, "vault", "Bóveda", "Vault", "folder.badge.gearshape"},
    {SettingsTabs::Models, "models", "Modelos", "Models", "cpu"},
};

const TabInfo &info(SettingsTabs::Tab tab)
{
    for (const TabInfo &entry : tabs) {
        if (entry.tab == tab)
            return entry;
    }
    // An unmatched value falls back to General.
    return tabs[0];
}

} // namespace

SettingsTabs::SettingsTabs(QObject *parent)
    : QObject(parent)
{
}

QList<SettingsTabs::Tab> SettingsTabs::allCases()
{
    QList<Tab> all;
    for (const TabInfo &entry : tabs)
        all.append(entry.tab);
    return all;
}

QString SettingsTabs::rawValue(Tab tab)
{
    return QString::fromLatin1(info(tab).raw);
}

// The caller picks the language with a Boolean, not a language code.
QString SettingsTabs::title(Tab tab, bool spanish)
{
    // UTF-8 because "Bóveda" is not ASCII; raw values and symbols are read as Latin-1.
    return QString::fromUtf8(spanish ? info(tab).spanish : info(tab).english);
}

QString SettingsTabs::symbol(Tab tab)
{
    return QString::fromLatin1(info(tab).symbol);
}

QVariantList SettingsTabs::allCasesForQml()
{
    QVariantList all;
    // QML receives the tabs as ints equal to the enum's values.
    for (const Tab tab : allCases())
        all.append(QVariant::fromValue(int(tab)));
    return all;
}

} // namespace orvanta
