#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace orvanta {

// The window background's node graph: 27 fixed nodes placed by fractions of the canvas, faint
// curved edges between the close ones, each node a halo with a core. The picture depends on
// the canvas size alone, so the same size always gives the same drawing.
class NeuralBackgroundLayout
{
public:
    struct NodeSpec
    {
        double x = 0;   // fractions of the canvas width and height
        double y = 0;
        double radius = 0;
        bool warm = false;   // amber rather than blue
    };

    struct Node
    {
        QPointF centre;
        double radius = 0;
        bool warm = false;
    };

    struct Edge
    {
        int from = 0;   // rows of the table, from < to
        int to = 0;
        QPointF start;
        QPointF control;   // of the quadratic curve from start to end
        QPointF end;
        double distance = 0;
        double alpha = 0;
        QColor color;   // alpha included
    };

    static constexpr int nodeCount = 27;
    static constexpr double edgeWidth = 0.85;

    // The table, in drawing order.
    static const QList<NodeSpec> &table();

    // Nothing is drawn on a canvas of 20 points or less either way.
    static bool draws(QSizeF canvas);
    static QList<Node> nodes(QSizeF canvas);
    // Nodes closer than this (and further than 15 points) are joined.
    static double linkLength(QSizeF canvas);
    // Every joined pair, in drawing order (i outer, j inner).
    static QList<Edge> edges(QSizeF canvas);
    static double edgeAlpha(double distance, double linkLength);

    static QRectF haloRect(const Node &node);
    static QRectF coreRect(const Node &node);
    static QColor haloColor(bool warm);
    static QColor coreColor(bool warm);
};

} // namespace orvanta
