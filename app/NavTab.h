#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The chat screen's five tabs, in the order of its sidebar (QML singleton `NavTab`):
// `NavTab.Chat` … `NavTab.Settings`, each with its raw value, its title in either language and
// its symbol.
class NavTab : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList allCases READ allCasesForQml CONSTANT)

public:
    enum Tab { Chat, Vault, Memories, Tools, Settings };
    Q_ENUM(Tab)

    explicit NavTab(QObject *parent = nullptr);

    // Chat, Vault, Memories, Tools, Settings.
    static QList<Tab> allCases();
    // "chat", "vault", "memories", "tools", "settings".
    Q_INVOKABLE static QString rawValue(orvanta::NavTab::Tab tab);
    // The Spanish title when `languageCode` begins with "es", the English one otherwise. A QML
    // binding passes L10n.code, so it follows a change of language.
    Q_INVOKABLE static QString title(orvanta::NavTab::Tab tab, const QString &languageCode);
    // The symbol its sidebar row shows.
    Q_INVOKABLE static QString symbol(orvanta::NavTab::Tab tab);

private:
    static QVariantList allCasesForQml();
};

} // namespace orvanta
