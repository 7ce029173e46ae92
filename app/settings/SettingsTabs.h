#pragma once

#include "TabTable.h"

namespace orvanta {

// The settings screen's tabs, in the order of its tab row (QML singleton `SettingsTabs`):
// `SettingsTabs.General` … `SettingsTabs.Models`, each with its raw value, its title in either
// language and its symbol.
class SettingsTabs : public TabTable
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Tab { General, Assistant, Vault, Models };
    Q_ENUM(Tab)

    explicit SettingsTabs(QObject *parent = nullptr);

    // General, Assistant, Vault, Models.
    QList<Tab> allCases() const { return casesAs<Tab>(); }
    // "General", "Asistente"/"Assistant", "Bóveda"/"Vault", "Modelos"/"Models".
    Q_INVOKABLE QString title(int tab, bool spanish) const { return titleIn(tab, spanish); }
};

} // namespace orvanta
