// The QML flow layout: where it puts its children and how tall it says it is.
#include "OrvantaTest.h"
#include "ViewHarness.h"

#include "memories/FlowLayout.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::ViewHarness;

namespace {

// Checks the FlowLayout QML item against the FlowLayout class, which works out the same layout in
// C++. loadFlow writes a QML source whose Repeater makes one red rectangle per requested size,
// with the sizes passed in as the root's required property. Once the view settles, corners reads
// each child's position in the flow's coordinates. The table test runs every case through both the
// item and the class and expects the same positions and height. The other tests follow the item as
// its width, its children's sizes and their visibility change.
class FlowLayoutItemTest : public test::OrvantaTest
{
protected:
    // A FlowLayout (`width` < 0: none set) holding one rectangle of each size, named "child<i>".
    QObject *loadFlow(ViewHarness &view, qreal width, qreal spacing, const QList<QSizeF> &sizes)
    {
        QVariantList list;
        // Each size goes in as a map with "w" and "h", the keys the delegate reads as modelData.w
        // and modelData.h.
        for (const QSizeF &size : sizes)
            list.append(QVariantMap{{QStringLiteral("w"), size.width()}, {QStringLiteral("h"), size.height()}});
        // A negative width leaves this line empty, so the QML sets no width and the item's own
        // default applies.
        const QByteArray widthLine = width < 0 ? QByteArray() : "width: " + QByteArray::number(width);
        return view.loadSource("import QtQuick\nimport Orvanta\nItem {\n"
                               "    required property var sizes\n"
                               "    FlowLayout {\n"
                               "        objectName: \"flow\"\n        spacing: "
                                   + QByteArray::number(spacing) + "\n        " + widthLine
                                   + "\n"
                                     "        Repeater {\n"
                                     "            model: sizes\n"
                                     "            Rectangle { objectName: \"child\" + index; color: \"red\"; "
                                     "implicitWidth: modelData.w; implicitHeight: modelData.h }\n"
                                     "        }\n"
                                     "    }\n"
                                     "}\n",
                               {{QStringLiteral("sizes"), list}});
    }

    static QList<QPointF> corners(ViewHarness &view, qsizetype count)
    {
        QList<QPointF> result;
        for (qsizetype i = 0; i < count; ++i)
            result.append(view.item(QStringLiteral("child%1").arg(i))->position());
        return result;
    }
};

TEST_F(FlowLayoutItemTest, PlacesChildrenAsTheKitsFlowLayoutDoes)
{
    struct Case
    {
        const char *name;
        qreal width;
        qreal spacing;
        QList<QSizeF> sizes;
        QList<QPointF> expected;
        qreal height;
    };
    // Worked cases with spacing 6. In "one row" x runs 0, 0+50+6 = 56 and 56+60+6 = 122, and the
    // height is the tallest child, 24. At width 120 the third child would end at 162, so it wraps
    // to y = 24+6 = 30 and the height becomes 50. "exactly fits" ends at 116, equal to the width,
    // so nothing wraps. With a 150-wide first child the empty first row is 0 high, which puts that
    // child at y = 6 and the next one at 6+20+6 = 32, for a height of 42.
    const QList<Case> cases = {
        {"one row", 200, 6, {{50, 20}, {60, 24}, {40, 20}}, {{0, 0}, {56, 0}, {122, 0}}, 24},
        {"wraps at the edge", 120, 6, {{50, 20}, {60, 24}, {40, 20}}, {{0, 0}, {56, 0}, {0, 30}}, 50},
        {"exactly fits", 116, 6, {{50, 20}, {60, 20}}, {{0, 0}, {56, 0}}, 20},
        // Too wide for any row: a new row even as the first child, leaving an empty row.
        {"oversized first child", 100, 6, {{150, 20}, {30, 10}}, {{0, 6}, {0, 32}}, 42},
        {"oversized later child", 100, 6, {{30, 10}, {150, 20}, {30, 10}}, {{0, 0}, {0, 16}, {0, 42}}, 52},
        {"no children", 100, 6, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewHarness view({400, 200});
        ASSERT_TRUE(loadFlow(view, c.width, c.spacing, c.sizes));
        ASSERT_TRUE(view.settle());
        EXPECT_EQ(corners(view, c.sizes.size()), c.expected);
        QQuickItem *flow = view.item(QStringLiteral("flow"));
        // The test sets no height on the flow, so both its implicit height and its height must
        // carry the computed value.
        EXPECT_EQ(flow->implicitHeight(), c.height);
        EXPECT_EQ(flow->height(), c.height);
        // The same answers as the kit's layout.
        const FlowLayout kit(c.spacing);
        // The class gets only the spacing. The width goes in with each call: to sizeThatFits for
        // the height, and to placeSubviews as the rectangle's width.
        EXPECT_EQ(kit.sizeThatFits(c.width, c.sizes).height(), c.height);
        EXPECT_EQ(kit.placeSubviews(QRectF(0, 0, c.width, c.height), c.sizes), c.expected);
        for (qsizetype i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(view.item(QStringLiteral("child%1").arg(i))->size(), c.sizes[i]);
    }
}

TEST_F(FlowLayoutItemTest, WithoutAWidthItTakesFourHundred)
{
    ViewHarness view({600, 200});
    // With no width set the flow is 400 wide. The first two children end at 260+140 = 400 and
    // share a row, while the 10-wide third would end at 420, so it wraps to y = 20+10 = 30 and the
    // height is 50.
    ASSERT_TRUE(loadFlow(view, -1, 10, {{250, 20}, {140, 20}, {10, 20}}));
    ASSERT_TRUE(view.settle());
    QQuickItem *flow = view.item(QStringLiteral("flow"));
    EXPECT_EQ(flow->width(), 400);
    EXPECT_EQ(corners(view, 3), QList<QPointF>({{0, 0}, {260, 0}, {0, 30}}));
    EXPECT_EQ(flow->height(), 50);
}

TEST_F(FlowLayoutItemTest, FollowsItsWidthAndItsChildren)
{
    ViewHarness view({400, 200});
    // Three 90-wide children in 200: the second ends at 96+90 = 186, the third would end at 282,
    // so it wraps to y = 26 and the height is 46.
    ASSERT_TRUE(loadFlow(view, 200, 6, {{90, 20}, {90, 20}, {90, 20}}));
    ASSERT_TRUE(view.settle());
    QQuickItem *flow = view.item(QStringLiteral("flow"));
    EXPECT_EQ(flow->height(), 46);

    // At width 300 the third child ends at 282, so all three fit on one row of height 20.
    flow->setWidth(300);
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(corners(view, 3), QList<QPointF>({{0, 0}, {96, 0}, {192, 0}}));
    EXPECT_EQ(flow->height(), 20);

    // A child that grows, and one that hides, move the others.
    view.item(QStringLiteral("child0"))->setImplicitWidth(250);
    // At 250 wide, child0 leaves no room beside it (256+90 > 300), so the others move to the row
    // at y = 26.
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(corners(view, 3), QList<QPointF>({{0, 0}, {0, 26}, {96, 26}}));
    view.item(QStringLiteral("child1"))->setVisible(false);
    // A hidden child takes no place: child2 moves to the start of the second row, and the height
    // stays 26+20 = 46.
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(view.item(QStringLiteral("child2"))->position(), QPointF(0, 26));
    EXPECT_EQ(flow->height(), 46);

    // Drawn where it was placed.
    const QImage shot = view.grab();
    // (45, 36) lies inside child2's new rectangle, 0–90 by 26–46. (140, 36) lay inside child2
    // before it moved, so it must no longer be red.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {45, 36}), Qt::red));
    EXPECT_FALSE(ViewHarness::sameColor(ViewHarness::pixel(shot, {140, 36}), Qt::red));
}

} // namespace
