#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;
class QQuickWindow;

namespace orvanta {

// Lets the window's commands (its shortcuts: New Chat, Settings, the guide, copying the
// conversation) answer wherever the focus is in the window. Read-only text that has taken the
// focus to keep its selection (a reply, a code block) would otherwise claim every key
// combination as its own before the shortcuts are looked at, and the commands would do nothing
// until the composer had the focus again. Such text keeps only what it uses: copying,
// selecting all and the keys that move or extend the selection.
//
// Placed once in a window (Main.qml); it watches the window it is shown in. GUI thread only.
class WindowCommandKeys : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit WindowCommandKeys(QQuickItem *parent = nullptr);
    ~WindowCommandKeys() override;

    // Whether focused read-only text keeps `key` (a key press) from the shortcuts.
    static bool readOnlyTextKeeps(const QKeyEvent &key);

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QQuickWindow *window);

    QPointer<QQuickWindow> m_window;
};

} // namespace orvanta
