// The engine pill: its dot, words and model name, in both languages.
#include "StatusViewTesting.h"
#include "ViewHarness.h"

#include "OrvantaTheme.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::ViewHarness;

namespace {

// No members of its own; setLanguage and the language state come from the base fixture.
class StatusPillTest : public test::StatusViewTest
{
};

TEST_F(StatusPillTest, SaysWhetherTheEngineRunsAndNamesTheModel)
{
    struct Case
    {
        bool online;
        const char *language;
        const char *status;
    };
    // Covers both engine states in both languages. The status text is also the trace label for
    // each case.
    const Case cases[] = {
        {true, "en", "Engine active"},
        {false, "en", "Engine idle"},
        {true, "es", "Motor activo"},
        {false, "es", "Motor en reposo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // The language is set before the harness is created, so the pill loads already in that
        // language.
        setLanguage(c.language);
        ViewHarness view({320, 60}, ViewHarness::Placement::Centered);
        ASSERT_TRUE(view.loadType(QStringLiteral("StatusPill"), {{QStringLiteral("online"), c.online},
                                                                 {QStringLiteral("modelName"), QStringLiteral("Qwen3 8B")}}));
        EXPECT_EQ(view.read(QStringLiteral("pillStatus"), "text").toString(), QString::fromUtf8(c.status));
        EXPECT_EQ(view.read(QStringLiteral("pillSeparator"), "text").toString(), QStringLiteral("·"));
        EXPECT_EQ(view.read(QStringLiteral("pillModelName"), "text").toString(), QStringLiteral("Qwen3 8B"));
        // Moss when the engine runs, danger when it does not. The colour is compared exactly as a
        // property, and within 3 in the screenshot.
        const QColor dot = c.online ? OrvantaTheme::moss() : OrvantaTheme::danger();
        EXPECT_EQ(view.read(QStringLiteral("pillDot"), "color").value<QColor>(), dot);

        // Dot, status, "·", name, left to right on one line, 6 points apart, padded 10 and 5.
        const QRectF pill = view.sceneRect(QStringLiteral("pillCapsule"));
        const QRectF dotRect = view.sceneRect(QStringLiteral("pillDot"));
        const QRectF status = view.sceneRect(QStringLiteral("pillStatus"));
        const QRectF separator = view.sceneRect(QStringLiteral("pillSeparator"));
        const QRectF name = view.sceneRect(QStringLiteral("pillModelName"));
        EXPECT_EQ(dotRect.size(), QSizeF(7, 7));
        EXPECT_DOUBLE_EQ(dotRect.left(), pill.left() + 10);
        // Each gap is measured from the right edge of the previous item, so a 6-point spacing
        // between all four parts holds whatever the text widths are.
        EXPECT_DOUBLE_EQ(status.left(), dotRect.right() + 6);
        EXPECT_DOUBLE_EQ(separator.left(), status.right() + 6);
        EXPECT_DOUBLE_EQ(name.left(), separator.right() + 6);
        // Near to half a point, because text widths are fractional while the capsule's right edge
        // may be rounded.
        EXPECT_NEAR(pill.right(), name.right() + 10, 0.5);
        EXPECT_NEAR(dotRect.center().y(), pill.center().y(), 0.5);
        // The height is the tallest of the three texts plus 5 above and 5 below. For example,
        // 16-point text gives a 26-point capsule.
        EXPECT_DOUBLE_EQ(pill.height(), std::max({status.height(), separator.height(), name.height()}) + 10);

        // The bool goes in as 1 or 0, giving names such as status-pill-1-en.png.
        const QImage shot = view.saveScreenshot(QStringLiteral("status-pill-%1-%2.png").arg(c.online).arg(QLatin1String(c.language)));
        EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, dotRect.center()), dot, 3));
        // The capsule's surface, between the dot and the rounded end.
        EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {pill.left() + pill.height() / 2, pill.top() + 2}),
                                           OrvantaTheme::surface2(), 3));
        // Outside the capsule the window shows.
        EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {pill.left() + 1, pill.top() + 1}), Qt::black, 24));
        EXPECT_GT(ViewHarness::countPixels(shot, status, OrvantaTheme::text(), 40), 5);
    }
}

TEST_F(StatusPillTest, ALongModelNameIsCutToOneLine)
{
    setLanguage("es");
    ViewHarness view({320, 60}, ViewHarness::Placement::Centered);
    const QString longName = QStringLiteral("Mistral Small 3.1 24B Instruct 2503 Q4_K_M con contexto largo");
    ASSERT_TRUE(view.loadType(QStringLiteral("StatusPill"), {{QStringLiteral("online"), false},
                                                             {QStringLiteral("modelName"), longName}}));
    // Height at full width, recorded before narrowing, so the check after narrowing can show the
    // pill did not wrap onto a second line.
    const qreal oneLine = view.rootItem()->height();
    // 220 points is less than the long name needs, so something must give.
    view.rootItem()->setWidth(220);
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(view.read(QStringLiteral("pillStatus"), "text").toString(), QStringLiteral("Motor en reposo"));
    // Only the model name is cut. The status words stay whole, and the name keeps its 10-point
    // right padding inside the capsule.
    EXPECT_FALSE(view.read(QStringLiteral("pillStatus"), "truncated").toBool());
    EXPECT_TRUE(view.read(QStringLiteral("pillModelName"), "truncated").toBool());
    EXPECT_EQ(view.read(QStringLiteral("pillModelName"), "lineCount").toInt(), 1);
    EXPECT_EQ(view.rootItem()->height(), oneLine);
    EXPECT_LE(view.sceneRect(QStringLiteral("pillModelName")).right(), view.sceneRect(QStringLiteral("pillCapsule")).right() - 10);
    view.saveScreenshot(QStringLiteral("status-pill-long-name.png"));
}

} // namespace
