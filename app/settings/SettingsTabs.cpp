/*
 * Lists the four settings tabs as rows of raw value, Spanish title, English title and symbol name,
 * and hands that table to TabTable.
 */
#include "SettingsTabs.h"

namespace orvanta {

namespace {

// Rows follow the Tab enum's order, so each tab's value equals its row index.
constexpr TabTable::Row tabs[] = {
    {SettingsTabs::General, "general", "General", "General", "gearshape"},
    {SettingsTabs::Assistant, "assistant", "Asistente", "Assistant", "person.crop.circle"},
    {SettingsTabs::Vault, "vault", "Bóveda", "Vault", "folder.badge.gearshape"},
    {SettingsTabs::Models, "models", "Modelos", "Models", "cpu"},
};

} // namespace

SettingsTabs::SettingsTabs(QObject *parent)
    : TabTable(tabs, parent)
{
}

} // namespace orvanta
