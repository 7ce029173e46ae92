// The engine's tool servers (MCP servers): the obsolete one removed, the list, a removal on
// request.
#include "AppModel.h"

#include "log/OrvantaLog.h"

#include <algorithm>

namespace orvanta {

namespace {

const QString legacyToolServer = QStringLiteral("system_auditor");

} // namespace

void AppModel::cleanupLegacyPlugins()
{
    // The handle startTask passes is ignored; the coroutine takes its own from m_alive.
    startTask([this](TaskHandle) { return cleanupLegacyPluginsTask(); });
}

QCoro::Task<> AppModel::cleanupLegacyPluginsTask()
{
    // Copied before the first co_await, so every ensureAlive after a resumption checks the handle
    // of the model that started this task.
    const TaskHandle alive = m_alive;
    // With the engine offline, nothing is listed or removed and the task ends at once.
    if (!m_kavrinOnline)
        co_return;
    QList<MCPPluginDTO> servers;
    try {
        auto listing = m_client.listMCPServers(alive);
        servers = co_await listing;
        ensureAlive(alive);
    } catch (...) {
        // Dropped without a record: the next boot or pane visit tries again.
        handledFailure(alive);
        co_return;
    }
    // A removal request goes out only when the listing names the server, so an engine without it
    // costs one request.
    if (std::none_of(servers.cbegin(), servers.cend(),
                     [](const MCPPluginDTO &server) { return server.name == legacyToolServer; }))
        co_return;
    try {
        auto removal = m_client.removeMCPServer(legacyToolServer, alive);
        co_await removal;
        ensureAlive(alive);
        OrvantaLog::info(QStringLiteral("mcp.cleanup → removed legacy system_auditor"));
    } catch (...) {
        handledFailure(alive);
    }
}

void AppModel::refreshMCPServers()
{
    startTask([this](TaskHandle) { return refreshMCPServersTask(); });
}

QCoro::Task<> AppModel::refreshMCPServersTask()
{
    const TaskHandle alive = m_alive;
    if (!m_kavrinOnline)
        co_return;
    // The loading flag goes up before the request and comes down at the end, after both a listing
    // and a caught failure.
    assign(m_loadingMCPServers, true, &AppModel::loadingMCPServersChanged);
    try {
        auto listing = m_client.listMCPServers(alive);
        QList<MCPPluginDTO> servers = co_await listing;
        ensureAlive(alive);
        const qsizetype count = servers.size();
        // The count is read first because the list is then moved into m_mcpServers.
        assign(m_mcpServers, std::move(servers), &AppModel::mcpServersChanged);
        OrvantaLog::crumb(QStringLiteral("mcp.list.ok"), {{QStringLiteral("count"), QString::number(count)}});
    } catch (...) {
        OrvantaLog::error(QStringLiteral("mcp.list.fail ") + handledFailure(alive));
    }
    assign(m_loadingMCPServers, false, &AppModel::loadingMCPServersChanged);
}

void AppModel::deleteMCPServer(const QString &name)
{
    startTask([this, name](TaskHandle) { return deleteMCPServerTask(name); });
}

// The name is taken by value: the coroutine keeps its own copy across its suspension, where the
// caller's reference could be gone.
QCoro::Task<> AppModel::deleteMCPServerTask(QString name)
{
    const TaskHandle alive = m_alive;
    try {
        auto removal = m_client.removeMCPServer(name, alive);
        co_await removal;
        ensureAlive(alive);
    } catch (...) {
        const QString description = handledFailure(alive);
        assign(m_mcpStatusMessage, std::optional<QString>(QStringLiteral("Error al eliminar '") + name + QStringLiteral("': ") + description),
               &AppModel::mcpStatusMessageChanged);
        OrvantaLog::error(QStringLiteral("mcp.remove.fail ") + description);
        co_return;
    }
    // The refresh runs before the success notice; when the engine is offline it lists nothing, yet
    // the notice is still set.
    auto listing = refreshMCPServersTask();
    co_await listing;
    assign(m_mcpStatusMessage, std::optional<QString>(QStringLiteral("Servidor '") + name + QStringLiteral("' eliminado del motor local.")),
           &AppModel::mcpStatusMessageChanged);
    OrvantaLog::crumb(QStringLiteral("mcp.remove.ok"), {{QStringLiteral("name"), name}});
}

} // namespace orvanta
