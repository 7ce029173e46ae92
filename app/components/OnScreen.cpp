/*
 * Keeps an OnScreen's shown flag in step with isShown(). It connects update() to every signal that
 * can change the answer on the item, each ancestor and the window, and connects rewire() to every
 * signal that changes that chain. A per-window WindowExposure object turns expose events into a
 * changed signal. rewire() runs once the component is complete and drops all old connections
 * before making new ones, and shownChanged is emitted only when the result flips.
 */
#include "OnScreen.h"

#include <QEvent>
#include <QQuickWindow>

namespace orvanta {

namespace {

// One per window, shared by every OnScreen in it: QWindow tells of a change of exposure only
// through its expose events, which this watches and announces.
class WindowExposure : public QObject
{
    Q_OBJECT

public:
    static WindowExposure *of(QWindow *window)
    {
        // Looks only among the window's direct children, where the constructor parents it, so a
        // second OnScreen in the same window reuses the first one's filter.
        if (auto *existing = window->findChild<WindowExposure *>(QString(), Qt::FindDirectChildrenOnly))
            return existing;
        // Parented to the window, so it is deleted along with that window.
        return new WindowExposure(window);
    }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's exposure is updated before the event is sent to it.
        if (event->type() == QEvent::Expose)
            announce();
        // Passes every event on unchanged; the filter only watches.
        return QObject::eventFilter(watched, event);
    }

private:
    explicit WindowExposure(QWindow *window)
        : QObject(window)
        , m_window(window)
        , m_exposed(window->isExposed())
    {
        window->installEventFilter(this);
    }

    void announce()
    {
        // Repeated expose events that leave exposure as it was announce nothing.
        if (m_window->isExposed() == m_exposed)
            return;
        m_exposed = m_window->isExposed();
        Q_EMIT changed();
    }

    QWindow *m_window;
    bool m_exposed;
};

} // namespace

OnScreen::OnScreen(QObject *parent)
    : QObject(parent)
{
}

OnScreen::~OnScreen()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
}

void OnScreen::setItem(QQuickItem *item)
{
    // Records that an item was set explicitly, even to null, so componentComplete() does not then
    // fall back to the parent.
    m_itemGiven = true;
    if (item == m_item)
        return;
    m_item = item;
    // Before completion, the chain is wired by componentComplete() instead.
    if (m_complete)
        rewire();
    Q_EMIT itemChanged();
}

void OnScreen::componentComplete()
{
    m_complete = true;
    // With no item given, the watched item defaults to the QML parent if that is a QQuickItem;
    // otherwise m_item stays null and shown stays false.
    if (!m_itemGiven && !m_item) {
        m_item = qobject_cast<QQuickItem *>(parent());
        if (m_item)
            Q_EMIT itemChanged();
    }
    rewire();
}

namespace {

// Whether `rect` (in scene coordinates) has anything inside `area`. An item of no size still
// counts where its position lies.
bool reaches(const QRectF &rect, const QRectF &area)
{
    // An empty rect with zero width or height never intersects, so its top-left point is tested
    // instead, inclusive on every side.
    if (rect.isEmpty())
        return rect.left() >= area.left() && rect.left() <= area.right() && rect.top() >= area.top()
            && rect.top() <= area.bottom();
    return rect.intersects(area);
}

} // namespace

bool OnScreen::isShown(const QQuickItem *item)
{
    if (!item || !item->isVisible())
        return false;
    const QQuickWindow *window = item->window();
    if (!window || !window->isVisible())
        return false;
    const QWindow::Visibility state = window->visibility();
    if (state == QWindow::Hidden || state == QWindow::Minimized || !window->isExposed())
        return false;
    const QRectF rect = item->mapRectToScene(item->boundingRect());
    // The item is tested against the window's own area in scene coordinates. For example, an item
    // mapped to x −50 with width 40 lies wholly left of the window and is not shown.
    if (!reaches(rect, QRectF(0, 0, window->width(), window->height())))
        return false;
    for (const QQuickItem *link = item; link; link = link->parentItem()) {
        if (link->opacity() <= 0)
            return false;
        // The item's own clip does not hide the item itself, so only ancestors' clip rects are
        // tested, each mapped to scene coordinates.
        if (link != item && link->clip() && !reaches(rect, link->mapRectToScene(link->clipRect())))
            return false;
    }
    return true;
}

void OnScreen::rewire()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();

    if (m_item) {
        // Effective visibility reaches the item itself; opacity, position, size, clipping and
        // re-parenting are watched on every link of the chain (a scrolled list moves a link).
        m_connections.append(connect(m_item, &QQuickItem::visibleChanged, this, &OnScreen::update));
        // A new window changes which signals matter, so the whole chain is rebuilt rather than
        // just re-evaluated.
        m_connections.append(connect(m_item, &QQuickItem::windowChanged, this, &OnScreen::rewire));
        for (QQuickItem *link = m_item; link; link = link->parentItem()) {
            for (auto changed : {&QQuickItem::opacityChanged, &QQuickItem::xChanged, &QQuickItem::yChanged,
                                 &QQuickItem::widthChanged, &QQuickItem::heightChanged})
                m_connections.append(connect(link, changed, this, &OnScreen::update));
            m_connections.append(connect(link, &QQuickItem::clipChanged, this, &OnScreen::update));
            // Re-parenting any link changes the ancestor chain, so everything is wired again from
            // the item up.
            m_connections.append(connect(link, &QQuickItem::parentChanged, this, &OnScreen::rewire));
        }
        if (QQuickWindow *window = m_item->window()) {
            for (auto changed : {&QWindow::widthChanged, &QWindow::heightChanged})
                m_connections.append(connect(window, changed, this, &OnScreen::update));
            m_connections.append(connect(window, &QWindow::visibilityChanged, this, &OnScreen::update));
            m_connections.append(connect(window, &QWindow::visibleChanged, this, &OnScreen::update));
            m_connections.append(connect(WindowExposure::of(window), &WindowExposure::changed, this, &OnScreen::update));
        }
    }
    // Re-evaluates at once, so a new item or chain updates shown even if no signal follows; with
    // no item, isShown(nullptr) gives false.
    update();
}

void OnScreen::update()
{
    const bool shown = isShown(m_item);
    // Emits only on a flip, since many watched signals fire without changing the answer.
    if (shown == m_shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

} // namespace orvanta

#include "OnScreen.moc"
