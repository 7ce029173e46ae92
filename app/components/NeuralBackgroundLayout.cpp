/*
 * Turns the fixed node table into positions, edges and colours for a given canvas size, keeping no
 * state between calls. nodes() scales each row's fractions by the canvas. edges() rebuilds those
 * nodes and joins each pair whose distance falls strictly between shortestEdge and linkLength. The
 * rect and colour helpers give each node's two circles. Every colour carries its own alpha, so a
 * painter only sets pens and brushes.
 */
#include "NeuralBackgroundLayout.h"

#include <QLineF>

#include <algorithm>

namespace orvanta {

namespace {

constexpr double minimumSide = 20;
constexpr double shortestEdge = 15;
constexpr double haloOpacity = 0.045;
constexpr double coreOpacity = 0.085;

// Narrows each channel to float, as QColor::fromRgbF takes floats.
QColor srgb(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

} // namespace

const QList<NeuralBackgroundLayout::NodeSpec> &NeuralBackgroundLayout::table()
{
    // A function-local static built on the first call. Its 27 rows match nodeCount, and their
    // order is the order in which nodes and edges are returned and drawn.
    static const QList<NodeSpec> rows = {
        {0.08, 0.12, 3.5, true},  {0.22, 0.08, 2.5, false}, {0.38, 0.18, 4.0, true},  {0.55, 0.10, 3.0, false},
        {0.72, 0.15, 3.5, true},  {0.90, 0.09, 2.5, false}, {0.14, 0.32, 3.0, false}, {0.30, 0.28, 4.5, true},
        {0.48, 0.35, 3.0, false}, {0.66, 0.30, 4.0, true},  {0.84, 0.38, 3.0, false}, {0.06, 0.52, 4.0, true},
        {0.25, 0.48, 3.0, false}, {0.42, 0.58, 4.5, true},  {0.60, 0.50, 3.5, false}, {0.78, 0.55, 4.0, true},
        {0.93, 0.48, 2.5, false}, {0.12, 0.72, 3.0, false}, {0.32, 0.68, 4.0, true},  {0.52, 0.75, 3.5, false},
        {0.70, 0.70, 4.5, true},  {0.88, 0.78, 3.0, false}, {0.08, 0.90, 3.5, true},  {0.28, 0.88, 2.5, false},
        {0.46, 0.94, 4.0, true},  {0.64, 0.88, 3.0, false}, {0.82, 0.92, 3.5, true},
    };
    return rows;
}

bool NeuralBackgroundLayout::draws(QSizeF canvas)
{
    return canvas.width() > minimumSide && canvas.height() > minimumSide;
}

QList<NeuralBackgroundLayout::Node> NeuralBackgroundLayout::nodes(QSizeF canvas)
{
    QList<Node> placed;
    if (!draws(canvas))
        return placed;
    placed.reserve(nodeCount);
    for (const NodeSpec &row : table())
        placed.append({QPointF(row.x * canvas.width(), row.y * canvas.height()), row.radius, row.warm});
    return placed;
}

double NeuralBackgroundLayout::linkLength(QSizeF canvas)
{
    // For example, a 1000×600 canvas links nodes closer than 192 points.
    return std::min(canvas.width(), canvas.height()) * 0.32;
}

double NeuralBackgroundLayout::edgeAlpha(double distance, double linkLength)
{
    // Falls linearly from 0.055 at distance 0 to 0.015 at the full link length, with 0.015 as a
    // floor; halfway gives 0.035.
    return std::max(0.055 - 0.04 * distance / linkLength, 0.015);
}

QList<NeuralBackgroundLayout::Edge> NeuralBackgroundLayout::edges(QSizeF canvas)
{
    QList<Edge> joined;
    const QList<Node> points = nodes(canvas);
    const double limit = linkLength(canvas);
    for (int i = 0; i < points.size(); ++i) {
        for (int j = i + 1; j < points.size(); ++j) {
            const Node &a = points[i];
            const Node &b = points[j];
            const double d = QLineF(a.centre, b.centre).length();
            // Written as a negation, so pairs at exactly the limit or exactly shortestEdge are
            // skipped.
            if (!(d < limit && d > shortestEdge))
                continue;
            Edge edge;
            edge.from = i;
            edge.to = j;
            edge.start = a.centre;
            edge.end = b.centre;
            // The control point is the midpoint pushed 12 right or left by the first node's warmth
            // and 8 up or down by the second's, so the same pair of kinds always bends the same
            // way.
            edge.control = (a.centre + b.centre) / 2 + QPointF(a.warm ? 12 : -12, b.warm ? -8 : 8);
            edge.distance = d;
            edge.alpha = edgeAlpha(d, limit);
            // An edge is amber only when both ends are warm, at 90% of the edge alpha; any blue
            // end makes it blue.
            edge.color = a.warm && b.warm ? srgb(0.88, 0.48, 0.24, 0.9 * edge.alpha) : srgb(0.37, 0.62, 1.0, edge.alpha);
            joined.append(edge);
        }
    }
    return joined;
}

QRectF NeuralBackgroundLayout::haloRect(const Node &node)
{
    // The halo square is 4.4 radii across, centred on the node; for example, radius 4 gives 17.6
    // points, against a 5.6-point core.
    const double half = 2.2 * node.radius;
    return {node.centre - QPointF(half, half), QSizeF(2 * half, 2 * half)};
}

QRectF NeuralBackgroundLayout::coreRect(const Node &node)
{
    const double half = 0.7 * node.radius;
    return {node.centre - QPointF(half, half), QSizeF(2 * half, 2 * half)};
}

QColor NeuralBackgroundLayout::haloColor(bool warm)
{
    return warm ? srgb(0.92, 0.52, 0.28, haloOpacity) : srgb(0.42, 0.68, 1.0, haloOpacity);
}

QColor NeuralBackgroundLayout::coreColor(bool warm)
{
    return warm ? srgb(0.95, 0.60, 0.32, coreOpacity) : srgb(0.55, 0.78, 1.0, coreOpacity);
}

} // namespace orvanta
