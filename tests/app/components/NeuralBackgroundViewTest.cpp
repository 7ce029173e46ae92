// The window background as painted: halos and cores where the layout puts the nodes.
#include "StatusViewTesting.h"
#include "ViewHarness.h"

#include "NeuralBackgroundLayout.h"
#include "OrvantaTheme.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace orvanta;
using orvanta::test::over;
using orvanta::test::ViewHarness;
using Layout = orvanta::NeuralBackgroundLayout;

namespace {

class NeuralBackgroundViewTest : public test::StatusViewTest
{
};

// Reads the picture of a canvas pixel by pixel, passing over pixels an edge touches (edges
// leave every node, and they are checked on their own).
class Picture
{
public:
    Picture(const QImage &shot, QSizeF canvas)
        : m_shot(shot)
    {
        for (const Layout::Edge &edge : Layout::edges(canvas)) {
            QPainterPath curve(edge.start);
            curve.quadTo(edge.control, edge.end);
            m_edges.append(curve.toFillPolygon());
        }
    }

    // The colour of the pixel holding `point`, or nothing when an edge passes within reach of
    // it (half the line's width and half the pixel's diagonal).
    std::optional<QColor> plain(QPointF point) const
    {
        const QPoint pixel(int(std::floor(point.x())), int(std::floor(point.y())));
        const QPointF middle = QPointF(pixel) + QPointF(0.5, 0.5);
        for (const QPolygonF &edge : m_edges) {
            for (qsizetype k = 1; k < edge.size(); ++k) {
                if (distanceToSegment(middle, edge[k - 1], edge[k]) < 1.2)
                    return std::nullopt;
            }
        }
        return m_shot.pixelColor(pixel);
    }

    struct Tally
    {
        int checked = 0;
        int matching = 0;
    };
    // Sixteen points `distance` from the node's centre, all round.
    Tally around(const Layout::Node &node, double distance, const QColor &color, int tolerance) const
    {
        Tally tally;
        for (int k = 0; k < 16; ++k) {
            const double angle = (k + 0.5) * M_PI / 8;
            if (const auto seen = plain(node.centre + distance * QPointF(std::cos(angle), std::sin(angle)))) {
                ++tally.checked;
                tally.matching += ViewHarness::sameColor(*seen, color, tolerance);
            }
        }
        return tally;
    }

private:
    static double distanceToSegment(QPointF p, QPointF a, QPointF b)
    {
        const QPointF ab = b - a;
        const double length = QPointF::dotProduct(ab, ab);
        const double t = length > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length, 0.0, 1.0) : 0.0;
        return QLineF(p, a + t * ab).length();
    }

    QImage m_shot;
    QList<QPolygonF> m_edges;
};

void expectNodesWhereTheLayoutPutsThem(const QImage &shot, QSizeF canvas, const QColor &window)
{
    const Picture picture(shot, canvas);
    const QList<Layout::Node> nodes = Layout::nodes(canvas);
    ASSERT_EQ(nodes.size(), 27);
    int coresSeen = 0;
    for (int k = 0; k < nodes.size(); ++k) {
        SCOPED_TRACE(::testing::Message() << "node " << k);
        const Layout::Node &node = nodes[k];
        const QColor halo = over(Layout::haloColor(node.warm), window);
        const QColor core = over(Layout::coreColor(node.warm), halo);
        // The halo reaches 2.2 r from the centre; the window shows beyond.
        const Picture::Tally inside = picture.around(node, 1.6 * node.radius, halo, 2);
        EXPECT_GE(inside.checked, 3);
        EXPECT_EQ(inside.matching, inside.checked);
        const Picture::Tally outside = picture.around(node, 2.2 * node.radius + 2, window, 1);
        EXPECT_GE(outside.checked, 3);
        EXPECT_EQ(outside.matching, outside.checked);
        // The core: 0.7 r round the centre, the pixels it covers whole.
        const QRect pixels = Layout::coreRect(node).toAlignedRect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QPointF middle(x + 0.5, y + 0.5);
                if (QLineF(middle, node.centre).length() > 0.7 * node.radius - M_SQRT1_2)
                    continue;
                if (const auto seen = picture.plain(middle)) {
                    ++coresSeen;
                    EXPECT_TRUE(ViewHarness::sameColor(*seen, core, 3)) << x << "," << y << " " << seen->name().toStdString();
                }
            }
        }
        // The pixel at the very centre has the core at least, and the edges meeting there.
        const QColor centre = shot.pixelColor(node.centre.toPoint());
        EXPECT_GE(centre.red(), core.red() - 3);
        EXPECT_GE(centre.green(), core.green() - 3);
        EXPECT_GE(centre.blue(), core.blue() - 3);
    }
    EXPECT_GE(coresSeen, 10);
}

TEST_F(NeuralBackgroundViewTest, HalosSitWhereTheTablePutsTheNodes)
{
    ViewHarness view({1100, 720});
    ASSERT_TRUE(view.loadType(QStringLiteral("NeuralBackgroundView")));
    EXPECT_EQ(view.rootItem()->size(), QSizeF(1100, 720));
    const QImage shot = view.saveScreenshot(QStringLiteral("neural-background-on-black.png"));
    expectNodesWhereTheLayoutPutsThem(shot, {1100, 720}, Qt::black);

    // Node 0 at (88, 86.4), radius 3.5, warm: amber halo 7.7 out, amber core 2.45 out.
    const QColor amberHalo = over(QColor::fromRgbF(0.92f, 0.52f, 0.28f, 0.045f), Qt::black);
    EXPECT_TRUE(ViewHarness::sameColor(shot.pixelColor(88 - 5, 86 - 1), amberHalo, 2));
    EXPECT_TRUE(ViewHarness::sameColor(shot.pixelColor(88 - 9, 86), Qt::black, 0));
    EXPECT_GT(shot.pixelColor(88, 86).red(), shot.pixelColor(88, 86).blue());
    // The blue curve from node 0 to node 1 passes through (171, 76) at its middle.
    const QColor edge = shot.pixelColor(171, 75);
    const QColor below = shot.pixelColor(171, 76);
    const QColor brighter = edge.blue() > below.blue() ? edge : below;
    EXPECT_GT(brighter.blue(), 3);
    EXPECT_GT(brighter.blue(), brighter.red());
    // Far from every node and edge: the window.
    for (const QPoint corner : {QPoint(0, 0), QPoint(1099, 0), QPoint(0, 719), QPoint(1099, 719)})
        EXPECT_EQ(shot.pixelColor(corner), QColor(Qt::black)) << corner.x() << "," << corner.y();
}

TEST_F(NeuralBackgroundViewTest, PaintsAgainWhenResized)
{
    ViewHarness view({1100, 720});
    view.setBackground(OrvantaTheme::bg());
    ASSERT_TRUE(view.loadType(QStringLiteral("NeuralBackgroundView")));
    view.window()->resize(600, 400);
    ASSERT_TRUE(test::waitUntil([&] { return view.rootItem()->size() == QSizeF(600, 400); }));
    ASSERT_TRUE(view.settle());
    const QImage shot = view.saveScreenshot(QStringLiteral("neural-background.png"));
    expectNodesWhereTheLayoutPutsThem(shot, {600, 400}, OrvantaTheme::bg());
}

TEST_F(NeuralBackgroundViewTest, DrawsNothingOnANarrowCanvas)
{
    for (const QSize size : {QSize(20, 500), QSize(500, 20)}) {
        ViewHarness view(size);
        ASSERT_TRUE(view.loadType(QStringLiteral("NeuralBackgroundView")));
        const QImage shot = view.grab();
        EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(QPointF(0, 0), QSizeF(size)), Qt::black, 0), size.width() * size.height());
    }
    // One point more and the nodes appear.
    ViewHarness view({21, 500});
    ASSERT_TRUE(view.loadType(QStringLiteral("NeuralBackgroundView")));
    const QImage shot = view.grab();
    EXPECT_LT(ViewHarness::countPixels(shot, QRectF(0, 0, 21, 500), Qt::black, 0), 21 * 500);
}

TEST_F(NeuralBackgroundViewTest, ClicksReachTheViewsBeneath)
{
    ViewHarness view({400, 300});
    ASSERT_TRUE(view.loadSource(R"(
        import QtQuick
        import Orvanta
        Item {
            property int clicks: 0
            MouseArea { anchors.fill: parent; onClicked: parent.clicks += 1 }
            NeuralBackgroundView { objectName: "background"; anchors.fill: parent }
        }
    )"));
    ASSERT_TRUE(view.click(QStringLiteral("background")));
    EXPECT_EQ(view.root()->property("clicks").toInt(), 1);
}

} // namespace
