/*
 * Watches the window this item is shown in, with an event filter that is moved whenever the item
 * changes scene. On each ShortcutOverride, when the active focus is read-only QQuickTextEdit, the
 * filter hands the key to the window's shortcuts unless readOnlyTextKeeps() says the text uses it.
 */
#include "WindowCommandKeys.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QQuickWindow>

namespace orvanta {

WindowCommandKeys::WindowCommandKeys(QQuickItem *parent)
    : QQuickItem(parent)
{
}

WindowCommandKeys::~WindowCommandKeys()
{
    // This drops the filter from the watched window so that it no longer calls into this item once
    // it is destroyed.
    watch(nullptr);
}

void WindowCommandKeys::itemChange(ItemChange change, const ItemChangeData &value)
{
    // value.window is nullptr when the item leaves a scene, which removes the filter.
    if (change == ItemSceneChange)
        watch(value.window);
    QQuickItem::itemChange(change, value);
}

void WindowCommandKeys::watch(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool WindowCommandKeys::readOnlyTextKeeps(const QKeyEvent &key)
{
    // Copy and SelectAll are matched through the platform's key bindings, not fixed keys.
    if (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::SelectAll))
        return true;
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

bool WindowCommandKeys::eventFilter(QObject *watched, QEvent *event)
{
    // The window is asked first whether its focus claims the keys; a shortcut runs only when
    // nobody does.
    if (event->type() != QEvent::ShortcutOverride || watched != m_window)
        return false;
    QQuickItem *focus = m_window->activeFocusItem();
    // Editable text and all other items keep their usual handling.
    if (!focus || !focus->inherits("QQuickTextEdit") || !focus->property("readOnly").toBool())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (readOnlyTextKeeps(*key))
        return false;
    // The ignored override tells the window nobody claims the key, so it goes to the shortcuts;
    // returning true keeps the focused text from seeing the override and accepting it.
    key->ignore();
    return true;
}

} // namespace orvanta
