/*
 * Lays out its children in wrapped rows by the FlowLayout rule. Any change that can move a child
 * calls polish(): a child's implicit size or visibility, a child added or removed, a new width or
 * spacing, or completion. updatePolish() then measures the visible, non-Repeater children, sets
 * the implicit height that the rows need at the current width, and places each child at its corner
 * at its implicit size.
 */
#include "FlowLayoutItem.h"

#include "memories/FlowLayout.h"

namespace orvanta {

FlowLayoutItem::FlowLayoutItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setImplicitWidth(FlowLayout::unspecifiedWidth);
}

void FlowLayoutItem::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(m_spacing, spacing))
        return;
    m_spacing = spacing;
    polish();
    Q_EMIT spacingChanged();
}

QList<QQuickItem *> FlowLayoutItem::laidOutChildren() const
{
    QList<QQuickItem *> children;
    for (QQuickItem *child : childItems()) {
        // Hidden children take no room in the rows.
        if (child->isVisible() && !child->inherits("QQuickRepeater"))
            children.append(child);
    }
    return children;
}

void FlowLayoutItem::updatePolish()
{
    const QList<QQuickItem *> children = laidOutChildren();
    QList<QSizeF> sizes;
    sizes.reserve(children.size());
    for (const QQuickItem *child : children)
        sizes.append({child->implicitWidth(), child->implicitHeight()});

    const FlowLayout flow(m_spacing);
    // The implicit height is set before placing, so when the height follows it, the rect given to
    // placeSubviews is already that tall.
    setImplicitHeight(flow.sizeThatFits(width(), sizes).height());
    const QList<QPointF> corners = flow.placeSubviews(QRectF(0, 0, width(), height()), sizes);
    // corners[i], sizes[i] and children[i] all refer to the same child, in childItems() order.
    for (qsizetype i = 0; i < children.size(); ++i) {
        children[i]->setPosition(corners[i]);
        children[i]->setSize(sizes[i]);
    }
}

void FlowLayoutItem::watch(QQuickItem *child)
{
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
}

void FlowLayoutItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemChildAddedChange) {
        watch(value.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // Stops watching the removed child, so its later size or visibility changes no longer
        // re-lay this item.
        disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void FlowLayoutItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    // Only the width changes where rows wrap. A height change, including one caused by
    // setImplicitHeight, needs no new layout.
    if (newGeometry.width() != oldGeometry.width())
        polish();
    QQuickItem::geometryChange(newGeometry, oldGeometry);
}

void FlowLayoutItem::componentComplete()
{
    QQuickItem::componentComplete();
    polish();
}

} // namespace orvanta
