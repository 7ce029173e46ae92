#pragma once

#include "AppModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvanta {

// The capabilities pane's start task: each time the pane comes on screen (`active` turns true,
// or is true when the pane is built) and the engine is online, it drops the obsolete tool
// server and then reloads the list of tool servers, one after the other. When the pane goes
// away (`active` false, or the pane destroyed) the task is dropped: a step already sent to the
// engine ends, nothing further is asked. It runs once per showing: an engine that comes online
// while the pane stays up starts nothing.
//
//     ToolsPaneStart { model: pane.model; active: pane.visible }
class ToolsPaneStart : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(orvanta::AppModel *model READ model WRITE setModel NOTIFY modelChanged REQUIRED)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit ToolsPaneStart(QObject *parent = nullptr);
    ~ToolsPaneStart() override;

    AppModel *model() const { return m_model; }
    void setModel(AppModel *model);
    bool active() const { return m_active; }
    void setActive(bool active);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void modelChanged();
    void activeChanged();

private:
    // Drops the running task, then starts a new one when the pane is shown.
    void restart();
    void drop();

    QPointer<AppModel> m_model;
    bool m_active = true;
    bool m_complete = false;
    // Set when the running task is dropped; the task reads it after every step.
    std::shared_ptr<bool> m_dropped;
};

} // namespace orvanta
