#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// Whether an item can be seen at all: it and every item above it are visible and not fully
// transparent, some part of it lies inside every clipping item above it (a list or a scroll
// view it has been scrolled out of) and inside the window, and that window is shown and not
// minimised. Every animation and timer that only moves something on screen runs while this
// holds, so a hidden bubble, a faded-out row, a header scrolled out of its list or a minimised
// window costs no frames:
//
//   OnScreen { id: onScreen }                      // watches the item it is declared in
//   NumberAnimation on phase { running: onScreen.shown && !Theme.reduceMotion; … }
//
// Follows every change of the chain (visibility, opacity, position and size, clipping,
// re-parenting, the window and its state) as it happens. GUI thread only.
class OnScreen : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The item watched; by default the item this object is declared in.
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit OnScreen(QObject *parent = nullptr);
    ~OnScreen() override;

    QQuickItem *item() const { return m_item; }
    void setItem(QQuickItem *item);
    bool shown() const { return m_shown; }

    // Whether `item` can be seen now, by the rule above.
    static bool isShown(const QQuickItem *item);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void itemChanged();
    void shownChanged();

private:
    // Connects to the item, its ancestors and its window anew.
    void rewire();
    void update();

    QPointer<QQuickItem> m_item;
    bool m_itemGiven = false;
    bool m_complete = false;
    bool m_shown = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace orvanta
