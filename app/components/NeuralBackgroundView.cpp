/*
 * Paints NeuralBackgroundLayout's graph through PrepaintedItem. The closure captures nothing and
 * recomputes edges and nodes for whatever canvas it is given. It strokes every edge as a quadratic
 * curve, then fills each node's halo and core.
 */
#include "NeuralBackgroundView.h"

#include "NeuralBackgroundLayout.h"

#include <QPainter>
#include <QPainterPath>

namespace orvanta {

NeuralBackgroundView::NeuralBackgroundView(QQuickItem *parent)
    : PrepaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

PrepaintedItem::Painting NeuralBackgroundView::painting() const
{
    // The picture depends on the canvas alone.
    return [](QPainter &painter, QSizeF canvas) {
        if (!NeuralBackgroundLayout::draws(canvas))
            return;
        painter.setRenderHint(QPainter::Antialiasing);

        painter.setBrush(Qt::NoBrush);
        // Edges come first, so the node circles are drawn over their ends.
        for (const NeuralBackgroundLayout::Edge &edge : NeuralBackgroundLayout::edges(canvas)) {
            QPainterPath curve(edge.start);
            curve.quadTo(edge.control, edge.end);
            painter.setPen(QPen(edge.color, NeuralBackgroundLayout::edgeWidth));
            painter.drawPath(curve);
        }

        painter.setPen(Qt::NoPen);
        for (const NeuralBackgroundLayout::Node &node : NeuralBackgroundLayout::nodes(canvas)) {
            // The halo is drawn before the core, so the smaller, more opaque core sits on top.
            painter.setBrush(NeuralBackgroundLayout::haloColor(node.warm));
            painter.drawEllipse(NeuralBackgroundLayout::haloRect(node));
            painter.setBrush(NeuralBackgroundLayout::coreColor(node.warm));
            painter.drawEllipse(NeuralBackgroundLayout::coreRect(node));
        }
    };
}

} // namespace orvanta
