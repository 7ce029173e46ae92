#pragma once

#include "QmlValues.h"

#include "engine/MCPPluginDTO.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// One of the engine's tool servers as the capabilities pane reads it: `name`, `type`, and
// `url`, `cmd`, `args`, `requiredVaultKeys` undefined when absent.
struct MCPPluginValue : MCPPluginDTO
{
    Q_GADGET
    QML_VALUE_TYPE(mcpPlugin)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QVariant url READ urlValue)
    Q_PROPERTY(QVariant cmd READ cmdValue)
    Q_PROPERTY(QVariant args READ argsValue)
    Q_PROPERTY(QVariant requiredVaultKeys READ requiredVaultKeysValue)

public:
    MCPPluginValue() = default;
    MCPPluginValue(const MCPPluginDTO &record)
        : MCPPluginDTO(record)
    {
    }

    QVariant urlValue() const { return qmlvalues::optional(url); }
    QVariant cmdValue() const { return qmlvalues::optional(cmd); }
    QVariant argsValue() const { return qmlvalues::optional(args); }
    QVariant requiredVaultKeysValue() const { return qmlvalues::optional(requiredVaultKeys); }
};

} // namespace orvanta
