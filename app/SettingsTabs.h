#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The settings screen's tabs, in the order of its tab row (QML singleton `SettingsTabs`):
// `SettingsTabs.General` … `SettingsTabs.Models`, each with its raw value, its title in either
// language and its symbol.
class SettingsTabs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList allCases READ allCasesForQml CONSTANT)

public:
    enum Tab { General, Assistant, Vault, Models };
    Q_ENUM(Tab)

    explicit SettingsTabs(QObject *parent = nullptr);

    // General, Assistant, Vault, Models.
    static QList<Tab> allCases();
    // "general", "assistant", "vault", "models".
    Q_INVOKABLE static QString rawValue(orvanta::SettingsTabs::Tab tab);
    // "General", "Asistente"/"Assistant", "Bóveda"/"Vault", "Modelos"/"Models".
    Q_INVOKABLE static QString title(orvanta::SettingsTabs::Tab tab, bool spanish);
    // The symbol its button shows.
    Q_INVOKABLE static QString symbol(orvanta::SettingsTabs::Tab tab);

private:
    static QVariantList allCasesForQml();
};

} // namespace orvanta
