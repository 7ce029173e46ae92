// The background's node graph: placement, which pairs are joined, their curves and colours.
#include "NeuralBackgroundLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvanta;

namespace {

using Layout = NeuralBackgroundLayout;

// Slack for derived lengths such as the link length L.
constexpr double tolerance = 1e-9;

// Matches only this exact from→to direction; the ordering check below shows edges are stored with
// the earlier table row first, so callers pass the smaller index as from.
bool joined(const QList<Layout::Edge> &edges, int from, int to)
{
    return std::any_of(edges.begin(), edges.end(), [&](const Layout::Edge &e) { return e.from == from && e.to == to; });
}

// On a missing edge this records a failure without aborting and returns a default Edge, so the
// caller's checks fail rather than crash.
Layout::Edge edgeOf(const QList<Layout::Edge> &edges, int from, int to)
{
    for (const Layout::Edge &e : edges) {
        if (e.from == from && e.to == to)
            return e;
    }
    ADD_FAILURE() << "no edge " << from << "-" << to;
    return {};
}

// Channels are compared as floats with 2e-5 slack, which covers QColor's rounding to 16-bit
// channels (one step is about 1.5e-5).
void expectColor(const QColor &actual, double red, double green, double blue, double alpha)
{
    EXPECT_NEAR(actual.redF(), red, 2e-5);
    EXPECT_NEAR(actual.greenF(), green, 2e-5);
    EXPECT_NEAR(actual.blueF(), blue, 2e-5);
    EXPECT_NEAR(actual.alphaF(), alpha, 2e-5);
}

void expectPoint(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

TEST(NeuralBackgroundLayoutTest, TheTableHoldsTwentySevenNodes)
{
    const QList<Layout::NodeSpec> &table = Layout::table();
    ASSERT_EQ(table.size(), 27);
    // 13 of the 27 nodes are warm and the other 14 are blue.
    EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const Layout::NodeSpec &n) { return n.warm; }), 13);
    struct Row
    {
        int row;
        double x, y, radius;
        bool warm;
    };
    // Spot-checks the first row, the last row and three in between against their fractions, radius
    // and warmth.
    for (const Row &r : {Row{0, 0.08, 0.12, 3.5, true}, Row{1, 0.22, 0.08, 2.5, false}, Row{7, 0.30, 0.28, 4.5, true},
                         Row{16, 0.93, 0.48, 2.5, false}, Row{26, 0.82, 0.92, 3.5, true}}) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(table[r.row].x, r.x);
        EXPECT_EQ(table[r.row].y, r.y);
        EXPECT_EQ(table[r.row].radius, r.radius);
        EXPECT_EQ(table[r.row].warm, r.warm);
    }
}

TEST(NeuralBackgroundLayoutTest, DrawsOnlyOnCanvasesWiderAndTallerThanTwentyPoints)
{
    struct Case
    {
        QSizeF canvas;
        bool draws;
        int edges;
    };
    // Drawing needs both sides strictly greater than 20 points: 20×500 and 500×20 do not draw,
    // while 21×21 does.
    const Case cases[] = {
        {{20, 500}, false, 0},
        {{500, 20}, false, 0},
        {{0, 0}, false, 0},
        {{21, 500}, true, 0},   // L = 6.72: nothing is close enough and further than 15
        {{21, 21}, true, 0},
        {{1100, 720}, true, 59},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.canvas.width() << "x" << c.canvas.height());
        EXPECT_EQ(Layout::draws(c.canvas), c.draws);
        EXPECT_EQ(Layout::nodes(c.canvas).size(), c.draws ? 27 : 0);
        EXPECT_EQ(Layout::edges(c.canvas).size(), c.edges);
    }
    // L is 0.32 of the smaller side: 0.32 × 21 = 6.72 and 0.32 × 720 = 230.4.
    EXPECT_NEAR(Layout::linkLength({21, 500}), 6.72, tolerance);
    EXPECT_NEAR(Layout::linkLength({1100, 720}), 230.4, tolerance);
}

TEST(NeuralBackgroundLayoutTest, NodesSitAtTheirFractionsOfTheCanvas)
{
    const QList<Layout::Node> nodes = Layout::nodes({1100, 720});
    ASSERT_EQ(nodes.size(), 27);
    // A centre is its table fraction times the canvas: row 0 at (0.08, 0.12) gives (88, 86.4), and
    // row 26 at (0.82, 0.92) gives (902, 662.4).
    expectPoint(nodes[0].centre, {88, 86.4});
    expectPoint(nodes[13].centre, {462, 417.6});
    expectPoint(nodes[26].centre, {902, 662.4});
    EXPECT_EQ(nodes[13].radius, 4.5);
    EXPECT_TRUE(nodes[13].warm);
    // Halo 4.4 r across, core 1.4 r, both centred on the node.
    EXPECT_EQ(Layout::haloRect(nodes[0]), QRectF(88 - 7.7, 86.4 - 7.7, 15.4, 15.4));
    // For radius 3.5 the halo is 4.4 × 3.5 = 15.4 across and the core 1.4 × 3.5 = 4.9, each offset
    // by half its size.
    EXPECT_EQ(Layout::coreRect(nodes[0]), QRectF(88 - 2.45, 86.4 - 2.45, 4.9, 4.9));
    // Halo and core colours depend only on warmth; the core is lighter and nearly twice as opaque
    // (0.085 against 0.045).
    expectColor(Layout::haloColor(true), 0.92, 0.52, 0.28, 0.045);
    expectColor(Layout::haloColor(false), 0.42, 0.68, 1.0, 0.045);
    expectColor(Layout::coreColor(true), 0.95, 0.60, 0.32, 0.085);
    expectColor(Layout::coreColor(false), 0.55, 0.78, 1.0, 0.085);
}

TEST(NeuralBackgroundLayoutTest, CloseNodesAreJoinedByBentCurves)
{
    const QList<Layout::Edge> edges = Layout::edges({1100, 720});
    struct Case
    {
        int from, to;
        double distance;
        QPointF control;
        bool amber;
    };
    const Case cases[] = {
        // Warm to blue: bent 12 right, 8 down.
        {0, 1, 156.66984393941294, {177, 80}, false},
        // Warm to warm: 12 right, 8 up; amber at 0.9 of the alpha.
        {2, 7, 113.70136322842, {386, 157.6}, true},
        // Blue to warm: 12 left, 8 up.
        {1, 2, 190.1578291840754, {318, 85.6}, false},
        // Blue to blue: 12 left, 8 down.
        {10, 16, 122.41323457861895, {961.5, 317.6}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << "-" << c.to);
        // The control point is the segment's midpoint shifted by the two ends' warmth: for 0-1 the
        // ends (88, 86.4) and (242, 57.6) have midpoint (165, 72), which moves to (177, 80).
        const Layout::Edge edge = edgeOf(edges, c.from, c.to);
        EXPECT_NEAR(edge.distance, c.distance, 1e-6);
        expectPoint(edge.control, c.control);
        // The alpha is 0.055 − 0.04·d/L with L = 230.4, floored at 0.015; for 0-1, d ≈ 156.67
        // gives about 0.0278.
        const double alpha = std::max(0.055 - 0.04 * c.distance / 230.4, 0.015);
        EXPECT_NEAR(edge.alpha, alpha, 1e-9);
        if (c.amber)
            expectColor(edge.color, 0.88, 0.48, 0.24, 0.9 * alpha);
        else
            expectColor(edge.color, 0.37, 0.62, 1.0, alpha);
    }
    // Blue to blue at 363 points is beyond L, warm to warm at 332.8 too.
    EXPECT_FALSE(joined(edges, 1, 3));
    EXPECT_FALSE(joined(edges, 0, 2));
    // In table order, i outer and j inner; every pair at most once.
    for (qsizetype k = 1; k < edges.size(); ++k)
        EXPECT_LT(std::pair(edges[k - 1].from, edges[k - 1].to), std::pair(edges[k].from, edges[k].to));
    // Both bounds are strict: no edge is 15 or shorter, or L or longer.
    for (const Layout::Edge &e : edges) {
        EXPECT_GT(e.distance, 15);
        EXPECT_LT(e.distance, 230.4);
    }
}

TEST(NeuralBackgroundLayoutTest, EdgeAlphaFadesWithDistanceToAFloor)
{
    // At d = L the fade reaches exactly the floor; beyond it the value is clamped rather than
    // going lower.
    EXPECT_NEAR(Layout::edgeAlpha(0, 100), 0.055, tolerance);
    EXPECT_NEAR(Layout::edgeAlpha(50, 100), 0.035, tolerance);
    EXPECT_NEAR(Layout::edgeAlpha(100, 100), 0.015, tolerance);
    EXPECT_NEAR(Layout::edgeAlpha(300, 100), 0.015, tolerance);
}

TEST(NeuralBackgroundLayoutTest, BothDistanceBoundsAreStrict)
{
    // On a square canvas rows 2 and 7 are the closest pair, 0.12806 of the side apart: 15 points
    // at a side of 117.13.
    EXPECT_FALSE(joined(Layout::edges({117.0, 117.0}), 2, 7));
    // At side 117.0 the pair is 0.12806 × 117.0 ≈ 14.98 apart, which is not joined; at 117.3 it is
    // ≈ 15.02, which is joined.
    EXPECT_TRUE(joined(Layout::edges({117.3, 117.3}), 2, 7));
    // 1000 wide, L = 320: rows 5 and 9 are 320 apart at a height of 1007.9, rows 16 and 20 at 1011.3.
    EXPECT_TRUE(joined(Layout::edges({1000, 1007}), 5, 9));
    EXPECT_FALSE(joined(Layout::edges({1000, 1008}), 5, 9));
    EXPECT_TRUE(joined(Layout::edges({1000, 1011}), 16, 20));
    EXPECT_FALSE(joined(Layout::edges({1000, 1012}), 16, 20));
}

TEST(NeuralBackgroundLayoutTest, TheSameSizeGivesTheSameDrawing)
{
    // Two calls for the same size must give identical control points and colours, so nothing in
    // the curves varies from one call to the next.
    const QList<Layout::Edge> first = Layout::edges({1100, 720});
    const QList<Layout::Edge> second = Layout::edges({1100, 720});
    ASSERT_EQ(first.size(), second.size());
    for (qsizetype k = 0; k < first.size(); ++k) {
        EXPECT_EQ(first[k].control, second[k].control);
        EXPECT_EQ(first[k].color, second[k].color);
    }
}

} // namespace
