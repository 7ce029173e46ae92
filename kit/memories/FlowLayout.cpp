#include "memories/FlowLayout.h"

#include <algorithm>

namespace orvanta {

namespace {

struct Flow
{
    QList<QPointF> corners;
    qreal bottom = 0;   // the last row's top plus its height
};

Flow flow(qreal left, qreal right, qreal top, const QList<QSizeF> &sizes, qreal spacing)
{
    Flow result;
    result.corners.reserve(sizes.size());
    qreal x = left;
    qreal y = top;
    qreal rowHeight = 0;
    for (const QSizeF &size : sizes) {
        // No test for an empty row: a child too wide for any row still starts a new one.
        if (x + size.width() > right) {
            x = left;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        result.corners.append({x, y});
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    result.bottom = y + rowHeight;
    return result;
}

} // namespace

QSizeF FlowLayout::sizeThatFits(std::optional<qreal> proposedWidth, const QList<QSizeF> &sizes) const
{
    const qreal width = proposedWidth.value_or(unspecifiedWidth);
    return {width, flow(0, width, 0, sizes, m_spacing).bottom};
}

QList<QPointF> FlowLayout::placeSubviews(const QRectF &bounds, const QList<QSizeF> &sizes) const
{
    return flow(bounds.left(), bounds.right(), bounds.top(), sizes, m_spacing).corners;
}

} // namespace orvanta
