// The thinking bubble: its caption, its turning and pulsing spinner, and the pictures it paints.
#include "StatusViewTesting.h"
#include "ViewHarness.h"

#include "AngularGlow.h"
#include "ImageBlur.h"
#include "OrvantaTheme.h"

#include <QPainter>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvanta;
using orvanta::test::over;
using orvanta::test::ViewHarness;

namespace {

class ThinkingBubbleTest : public test::StatusViewTest
{
protected:
    QObject *load(const QVariantMap &properties = {}) { return view.loadType(QStringLiteral("ThinkingBubbleView"), properties); }
    double phase() const { return view.root()->property("phase").toDouble(); }
    double pulse() const { return view.root()->property("pulse").toDouble(); }
    QQuickItem *ring() const { return view.item(QStringLiteral("spinnerRing")); }
    QQuickItem *core() const { return view.item(QStringLiteral("spinnerCore")); }

    ViewHarness view{{420, 80}};
};

TEST_F(ThinkingBubbleTest, ShowsItsCaptionOrSaysItIsThinking)
{
    struct Case
    {
        const char *language;
        std::optional<QString> text;
        QString shown;
    };
    const QString english = QStringLiteral("Thinking on this computer…");
    const QString spanish = QStringLiteral("Pensando en este equipo…");
    const Case cases[] = {
        {"en", std::nullopt, english},
        {"es", std::nullopt, spanish},
        {"en", QString(), english},
        {"es", QString(), spanish},
        {"es", QStringLiteral("   "), QStringLiteral("   ")},
        {"en", QStringLiteral("Pensando…"), QStringLiteral("Pensando…")},
        {"es", QStringLiteral("Thinking…"), QStringLiteral("Thinking…")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.language << " \"" << c.text.value_or(QStringLiteral("<absent>")).toStdString() << "\"");
        setLanguage(c.language);
        ViewHarness bubble({420, 80});
        QVariantMap properties;
        if (c.text)
            properties.insert(QStringLiteral("text"), *c.text);
        ASSERT_TRUE(bubble.loadType(QStringLiteral("ThinkingBubbleView"), properties));
        EXPECT_EQ(bubble.read(QStringLiteral("bubbleCaption"), "text").toString(), c.shown);
        EXPECT_EQ(bubble.root()->property("displayText").toString(), c.shown);
    }
    // The default follows the language while shown.
    setLanguage("en");
    ASSERT_TRUE(load());
    setLanguage("es");
    EXPECT_EQ(view.read(QStringLiteral("bubbleCaption"), "text").toString(), spanish);
}

TEST_F(ThinkingBubbleTest, SpinnerAndCaptionSitAtTheLeadingEdge)
{
    view.setBackground(OrvantaTheme::bg());
    ASSERT_TRUE(load());
    const QRectF spinner = view.sceneRect(QStringLiteral("spinner"));
    const QRectF caption = view.sceneRect(QStringLiteral("bubbleCaption"));
    EXPECT_EQ(spinner.size(), QSizeF(26, 26));
    EXPECT_DOUBLE_EQ(spinner.left(), 14);
    EXPECT_DOUBLE_EQ(caption.left(), 14 + 26 + 12);
    EXPECT_NEAR(spinner.center().y(), 40, 0.5);
    EXPECT_NEAR(caption.center().y(), 40, 0.5);
    const QFont font = view.read(QStringLiteral("bubbleCaption"), "font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_EQ(view.read(QStringLiteral("bubbleCaption"), "color").value<QColor>().rgba(), OrvantaTheme::text().rgba());
    // As tall as its content and padding; as wide as it is given.
    EXPECT_DOUBLE_EQ(view.rootItem()->implicitHeight(), std::max(26.0, caption.height()) + 20);
    EXPECT_EQ(view.sceneRect(QStringLiteral("bubbleFrame")), QRectF(0, 0, 420, 80));

    const QImage shot = view.saveScreenshot(QStringLiteral("thinking-bubble.png"));
    // The frame's fill: the surface at 0.75 over the window.
    const QColor fill = over(OrvantaTheme::surface(), OrvantaTheme::bg(), 0.75);
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {300, 40}), fill, 2));
    // Its outline runs from ice at the top left to nothing at the bottom right.
    const QColor topLeft = ViewHarness::pixel(shot, {30, 0});
    const QColor bottomRight = ViewHarness::pixel(shot, {390, 79});
    EXPECT_GT(topLeft.blue(), fill.blue() + 20);
    EXPECT_TRUE(ViewHarness::sameColor(bottomRight, fill, 4)) << bottomRight.name().toStdString();
    // The three white dots in the middle of the spinner, the glow spreading past the ring's edge.
    EXPECT_GT(ViewHarness::countPixels(shot, QRectF(spinner.center().x() - 5, spinner.center().y() - 2, 10, 4), Qt::white, 60), 3);
    const QColor glow = ViewHarness::pixel(shot, {spinner.center().x(), spinner.top() - 4});
    EXPECT_GT(glow.blue(), fill.blue() + 10) << glow.name().toStdString();
}

TEST_F(ThinkingBubbleTest, RingTurnsAndCorePulses)
{
    ASSERT_TRUE(load());
    EXPECT_TRUE(view.read(QStringLiteral("spinnerTurn"), "running").toBool());
    EXPECT_TRUE(view.read(QStringLiteral("spinnerPulse"), "running").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return phase() > 10; }));
    EXPECT_TRUE(test::waitUntil([&] { return pulse() > 1.05; }));
    EXPECT_LE(pulse(), 1.15 + 1e-9);
    EXPECT_LT(phase(), 360);
    // The ring turns with the phase and stays 8 % larger than the core.
    EXPECT_DOUBLE_EQ(ring()->rotation(), phase());
    EXPECT_DOUBLE_EQ(ring()->scale(), pulse() * 1.08);
    EXPECT_DOUBLE_EQ(core()->scale(), pulse());
}

TEST_F(ThinkingBubbleTest, ReducedMotionKeepsTheSpinnerStill)
{
    setReduceMotion(true);
    ASSERT_TRUE(load({{QStringLiteral("text"), QStringLiteral("Leyendo el documento…")}}));
    EXPECT_FALSE(view.read(QStringLiteral("spinnerTurn"), "running").toBool());
    EXPECT_FALSE(view.read(QStringLiteral("spinnerPulse"), "running").toBool());
    ASSERT_TRUE(view.settle());
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(ring()->rotation(), 0);
    EXPECT_DOUBLE_EQ(ring()->scale(), 1.08);
    EXPECT_EQ(core()->scale(), 1.0);
    EXPECT_EQ(view.read(QStringLiteral("bubbleCaption"), "text").toString(), QStringLiteral("Leyendo el documento…"));
}

TEST_F(ThinkingBubbleTest, TurningReducedMotionOnStopsAndSettlesTheSpinner)
{
    ASSERT_TRUE(load());
    EXPECT_TRUE(test::waitUntil([&] { return phase() > 10 && pulse() > 1.01; }));
    setReduceMotion(true);
    EXPECT_FALSE(view.read(QStringLiteral("spinnerTurn"), "running").toBool());
    EXPECT_FALSE(view.read(QStringLiteral("spinnerPulse"), "running").toBool());
    EXPECT_EQ(phase(), 0);
    EXPECT_EQ(pulse(), 1.0);
    EXPECT_DOUBLE_EQ(ring()->scale(), 1.08);
}

// The colour of `image` at `degrees` clockwise from the right of its centre, `distance` out.
QColor around(const QImage &image, double degrees, double distance)
{
    const double radians = degrees * M_PI / 180;
    const QPointF at = QPointF(image.width() / 2.0, image.height() / 2.0) + distance * QPointF(std::cos(radians), std::sin(radians));
    return image.pixelColor(at.toPoint());
}

TEST(AngularGlowTest, ColoursRunClockwiseFromTheRight)
{
    const QList<QColor> colors = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::red};
    const QImage disc = AngularGlow::render(colors, 40, 0, {60, 60}, 1);
    // A quarter of the way round, downwards, is the second colour; three quarters, upwards, the fourth.
    EXPECT_TRUE(ViewHarness::sameColor(around(disc, 90, 12), Qt::green, 12)) << around(disc, 90, 12).name().toStdString();
    EXPECT_TRUE(ViewHarness::sameColor(around(disc, 180, 12), Qt::blue, 12));
    EXPECT_TRUE(ViewHarness::sameColor(around(disc, 270, 12), Qt::yellow, 12));
    // The disc is 40 across: nothing beyond it without blur.
    EXPECT_EQ(around(disc, 45, 22).alpha(), 0);
    // Twice the pixels per point: the same picture, twice as large.
    const QImage sharp = AngularGlow::render(colors, 40, 0, {120, 120}, 2);
    EXPECT_TRUE(ViewHarness::sameColor(around(sharp, 90, 24), Qt::green, 12));
    EXPECT_EQ(around(sharp, 45, 44).alpha(), 0);
}

TEST(AngularGlowTest, TheBlurSpreadsTheDiscIntoTransparency)
{
    const QList<QColor> colors = {Qt::white, Qt::white};
    const QImage glow = AngularGlow::render(colors, 26, 4, {50, 50}, 1);
    // Past the edge (13) the glow fades out over about three standard deviations.
    EXPECT_GT(around(glow, 0, 15).alpha(), 40);
    EXPECT_LT(around(glow, 0, 15).alpha(), 200);
    EXPECT_GT(around(glow, 0, 15).alpha(), around(glow, 0, 19).alpha());
    EXPECT_LT(around(glow, 0, 24).alpha(), 8);
    EXPECT_GT(around(glow, 0, 0).alpha(), 245);
}

TEST(ImageBlurTest, SpreadsAlikeEveryWayAndKeepsTheInk)
{
    QImage dot(41, 41, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.fillRect(QRect(18, 18, 5, 5), Qt::white);
    }
    const auto ink = [](const QImage &image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y));
        }
        return sum;
    };
    const QImage blurred = ImageBlur::gaussian(dot, 3);
    EXPECT_EQ(blurred.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_NEAR(double(ink(blurred)), double(ink(dot)), 0.03 * double(ink(dot)));
    EXPECT_LT(qAlpha(blurred.pixel(20, 20)), 255);
    // The same at the same distance left, right, up and down.
    for (int d : {3, 6, 9})
        EXPECT_EQ(qAlpha(blurred.pixel(20 - d, 20)), qAlpha(blurred.pixel(20 + d, 20))) << d;
    for (int d : {3, 6, 9})
        EXPECT_EQ(qAlpha(blurred.pixel(20, 20 - d)), qAlpha(blurred.pixel(20 + d, 20))) << d;
    // Nothing much beyond three standard deviations from the square.
    EXPECT_LE(qAlpha(blurred.pixel(20 + 2 + 11, 20)), 1);
    // No blur, no change.
    EXPECT_EQ(ImageBlur::gaussian(dot, 0), dot);
}

} // namespace
