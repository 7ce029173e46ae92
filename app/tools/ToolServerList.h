#pragma once

#include "engine/MCPPluginDTO.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The engine's tool servers as the capabilities pane lists them (QML singleton
// `ToolServerList`): the built-in ones ("web_search", "system_auditor", matched exactly) are
// left out, the others keep the engine's order and are named for people.
class ToolServerList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ToolServerList(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    // Whether the app shows the server among its own capabilities rather than as an extension.
    static bool isBuiltIn(const QString &name);
    static QList<MCPPluginDTO> visible(const QList<MCPPluginDTO> &servers);
    // "web_search" → "Web Search", "MY_TOOL" → "My Tool": every "_" a blank, then each word
    // (a run between whitespace) with its first character upper case and the rest lower case.
    static QString displayName(const QString &name);

    // For the views: `servers` as AppModel.mcpServers gives them (mcpPlugin values).
    Q_INVOKABLE QVariantList visibleServers(const QVariantList &servers) const;
    Q_INVOKABLE QString displayNameOf(const QString &name) const { return displayName(name); }
};

} // namespace orvanta
