#pragma once

#include "TabTable.h"

namespace orvanta {

// The chat screen's five tabs, in the order of its sidebar (QML singleton `NavTab`):
// `NavTab.Chat` … `NavTab.Settings`, each with its raw value, its title in either language and
// its symbol.
class NavTab : public TabTable
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Tab { Chat, Vault, Memories, Tools, Settings };
    Q_ENUM(Tab)

    explicit NavTab(QObject *parent = nullptr);

    // Chat, Vault, Memories, Tools, Settings.
    QList<Tab> allCases() const { return casesAs<Tab>(); }
    // The Spanish title when `languageCode` begins with "es", the English one otherwise. A QML
    // binding passes L10n.code, so it follows a change of language.
    Q_INVOKABLE QString title(int tab, const QString &languageCode) const;
};

} // namespace orvanta
