#include "ToolsPaneStart.h"

#include "async/Spawn.h"

#include <exception>

namespace orvanta {

namespace {

// Parameters by value: the pane may be gone by the time a step ends.
QCoro::Task<> runStart(QPointer<AppModel> model, std::shared_ptr<bool> dropped)
{
    if (*dropped || !model || !model->kavrinOnline())
        co_return;
    try {
        auto cleanup = model->cleanupLegacyPluginsTask();
        co_await cleanup;
        if (*dropped || !model)
            co_return;
        auto refresh = model->refreshMCPServersTask();
        co_await refresh;
    } catch (const std::exception &) {
        // The steps report their own failures; what ends here is the state object's own end.
        if (model)
            throw;
    }
}

} // namespace

ToolsPaneStart::ToolsPaneStart(QObject *parent)
    : QObject(parent)
{
}

ToolsPaneStart::~ToolsPaneStart()
{
    drop();
}

void ToolsPaneStart::setModel(AppModel *model)
{
    if (m_model == model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
    restart();
}

void ToolsPaneStart::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    restart();
}

void ToolsPaneStart::componentComplete()
{
    m_complete = true;
    restart();
}

void ToolsPaneStart::drop()
{
    if (m_dropped) {
        *m_dropped = true;
        m_dropped.reset();
    }
}

void ToolsPaneStart::restart()
{
    drop();
    if (!m_complete || !m_active || !m_model)
        return;
    const auto dropped = std::make_shared<bool>(false);
    m_dropped = dropped;
    const QPointer<AppModel> model = m_model;
    // Like the pane's own task, it begins once the pane is up, not while it is being built.
    spawnLater(this, [model, dropped] { return runStart(model, dropped); });
}

} // namespace orvanta
