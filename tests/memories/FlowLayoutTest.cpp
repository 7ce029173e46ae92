/*
 * Checks FlowLayout's two passes over a list of child sizes. sizeThatFits answers a size for a
 * proposed width, and placeSubviews returns each child's top-left corner inside given bounds.
 * Children run left to right with spacing between them. A child that would pass the width wraps to
 * a new row, which starts one spacing below the tallest child of the row above.
 */
#include "memories/FlowLayout.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace orvanta;

namespace {

TEST(FlowLayoutTest, SizingAndPlacement)
{
    const struct
    {
        const char *name;
        qreal spacing;
        std::optional<qreal> width;
        QList<QSizeF> sizes;
        QList<QPointF> corners;   // placed in bounds of the answered size at (0, 0)
        QSizeF size;
    } cases[] = {
        {"no children", 6, 200, {}, {}, {200, 0}},
        {"no children, no width", 6, std::nullopt, {}, {}, {400, 0}},
        {"one row", 6, 200, {{50, 20}, {60, 24}, {40, 20}}, {{0, 0}, {56, 0}, {122, 0}}, {200, 24}},
        {"exact fit stays on the row", 6, 100, {{47, 10}, {47, 10}}, {{0, 0}, {53, 0}}, {100, 10}},
        {"one point over wraps", 6, 100, {{47, 10}, {48, 10}}, {{0, 0}, {0, 16}}, {100, 26}},
        {"spacing counts toward the wrap", 6, 100, {{50, 10}, {45, 12}}, {{0, 0}, {0, 16}}, {100, 28}},
        {"rows as tall as their tallest child", 4, 100, {{60, 10}, {30, 30}, {80, 5}, {10, 8}},
         {{0, 0}, {64, 0}, {0, 34}, {84, 34}}, {100, 42}},
        // Too wide for any row: it wraps even as the first child, leaving an empty row of height 0.
        {"too wide first", 6, 100, {{150, 20}, {30, 10}}, {{0, 6}, {0, 32}}, {100, 42}},
        {"too wide later", 6, 100, {{30, 10}, {150, 20}, {30, 10}}, {{0, 0}, {0, 16}, {0, 42}}, {100, 52}},
        {"no width proposed", 10, std::nullopt, {{200, 10}, {190, 10}, {10, 10}}, {{0, 0}, {210, 0}, {0, 20}}, {400, 30}},
        {"no width proposed, wrapping", 10, std::nullopt, {{200, 10}, {195, 10}, {10, 10}}, {{0, 0}, {0, 20}, {205, 20}}, {400, 30}},
        {"no spacing", 0, 90, {{30, 10}, {30, 10}, {30, 10}, {30, 10}}, {{0, 0}, {30, 0}, {60, 0}, {0, 10}}, {90, 20}},
    };
    // Each case places children into bounds of exactly the answered size, so placement must wrap
    // where sizing did. In "one point over wraps", 47 + 6 + 48 = 101 > 100, so the second child
    // drops to y = 10 + 6 = 16 and the height is 26.
    for (const auto &c : cases) {
        const FlowLayout layout(c.spacing);
        EXPECT_EQ(layout.spacing(), c.spacing) << c.name;
        // The answered width is the proposed one even when the children use less (162 of 200 in
        // "one row"), or 400 when none is proposed. At 400, 200 + 10 + 190 = 400 fits and 200 + 10
        // + 195 = 405 wraps.
        const QSizeF size = layout.sizeThatFits(c.width, c.sizes);
        EXPECT_EQ(size, c.size) << c.name;
        EXPECT_EQ(layout.placeSubviews(QRectF(QPointF(0, 0), size), c.sizes), c.corners) << c.name;
    }
}

TEST(FlowLayoutTest, PlacementStartsAtTheBoundsCorner)
{
    const FlowLayout layout(6);
    const QList<QSizeF> sizes = {{50, 20}, {60, 24}};
    // Only the bounds width decides wrapping here. At width 100, 50 + 6 + 60 = 116 wraps to y = 30
    // + 20 + 6 = 56; at width 116 the second child fits at x = 20 + 56 = 76.
    EXPECT_EQ(layout.placeSubviews(QRectF(20, 30, 100, 50), sizes), (QList<QPointF>{{20, 30}, {20, 56}}));
    EXPECT_EQ(layout.placeSubviews(QRectF(20, 30, 116, 50), sizes), (QList<QPointF>{{20, 30}, {76, 30}}));
}

} // namespace
