// Whether an item can be seen, as the animations that move things on screen ask it: visibility
// and opacity along the whole chain, a list it is scrolled out of, the window's own state; and
// the spinners that follow it stop and start with it.
#include "OrvantaTest.h"
#include "OrvantaTheme.h"
#include "ViewHarness.h"

#include <QQuickItem>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using orvanta::OrvantaTheme;
using orvanta::test::ViewHarness;

// A watched dot inside a faded frame, a second dot in a short list that clips its content,
// and a thinking bubble and an activity spinner that follow their own visibility.
const QByteArray scaffold = R"(
import QtQuick
import Orvanta

Item {
    Item {
        id: frame
        objectName: "frame"
        width: 200
        height: 100

        Rectangle {
            objectName: "dot"
            width: 10
            height: 10
            OnScreen {
                objectName: "dotOnScreen"
            }
        }
    }

    Flickable {
        objectName: "list"
        y: 120
        width: 200
        height: 50
        clip: true
        contentHeight: 400

        Rectangle {
            objectName: "row"
            y: 20
            width: 200
            height: 20
            OnScreen {
                objectName: "rowOnScreen"
            }
        }
    }

    Item {
        objectName: "spinners"
        y: 200
        width: 300
        height: 100

        ThinkingBubbleView {
            objectName: "bubble"
            text: "Pensando…"
        }
        ActivitySpinner {
            objectName: "activitySpinner"
            x: 250
            size: 16
        }
    }
}
)";

class OnScreenTest : public orvanta::test::OrvantaTest
{
protected:
    void SetUp() override
    {
        OrvantaTheme::shared().setReduceMotion(false);
        ASSERT_TRUE(view.loadSource(scaffold));
    }
    void TearDown() override { OrvantaTheme::shared().setReduceMotion(false); }

    bool shown(const char *name) const { return view.read(QLatin1String(name), "shown").toBool(); }
    bool spinning() const
    {
        return view.read(QStringLiteral("spinnerTurn"), "running").toBool() && view.read(QStringLiteral("activitySpinner"), "turning").toBool();
    }
    void set(const char *name, const char *property, const QVariant &value) { view.find(QLatin1String(name))->setProperty(property, value); }

    ViewHarness view{{400, 320}};
};

TEST_F(OnScreenTest, FollowsVisibilityAndOpacityAlongTheWholeChain)
{
    EXPECT_TRUE(shown("dotOnScreen"));
    EXPECT_EQ(view.read(QStringLiteral("dotOnScreen"), "item").value<QQuickItem *>(), view.item(QStringLiteral("dot")))
        << "watches the item it is declared in";

    const struct
    {
        const char *name;
        const char *property;
        QVariant hidden;
        QVariant restored;
    } cases[] = {
        {"dot", "visible", false, true},
        {"frame", "visible", false, true},
        {"dot", "opacity", 0.0, 1.0},
        {"frame", "opacity", 0.0, 0.3},
        {"frame", "x", -500, 0},   // out of the window
    };
    for (const auto &c : cases) {
        set(c.name, c.property, c.hidden);
        EXPECT_FALSE(shown("dotOnScreen")) << c.name << "." << c.property;
        set(c.name, c.property, c.restored);
        EXPECT_TRUE(shown("dotOnScreen")) << c.name << "." << c.property;
    }
}

TEST_F(OnScreenTest, AnItemScrolledOutOfAClippingListIsNotShown)
{
    EXPECT_TRUE(shown("rowOnScreen"));
    set("list", "contentY", 30);   // the row's end is at 40: still partly in view
    EXPECT_TRUE(shown("rowOnScreen"));
    set("list", "contentY", 60);
    EXPECT_FALSE(shown("rowOnScreen"));
    set("list", "contentY", 0);
    EXPECT_TRUE(shown("rowOnScreen"));
    // Re-parented into the frame: the list no longer clips it.
    QQuickItem *row = view.item(QStringLiteral("row"));
    set("list", "contentY", 60);
    row->setParentItem(view.item(QStringLiteral("frame")));
    EXPECT_TRUE(shown("rowOnScreen"));
}

TEST_F(OnScreenTest, AMinimisedOrClosedWindowShowsNothing)
{
    QQuickWindow *window = view.window();
    window->showMinimized();
    EXPECT_FALSE(shown("dotOnScreen"));
    EXPECT_FALSE(spinning());
    window->showNormal();
    EXPECT_TRUE(shown("dotOnScreen"));
    EXPECT_TRUE(spinning());
    window->hide();
    EXPECT_FALSE(shown("dotOnScreen"));
    EXPECT_FALSE(spinning());
    window->show();
    EXPECT_TRUE(shown("dotOnScreen"));
}

TEST_F(OnScreenTest, SpinnersTurnOnlyWhileTheyCanBeSeen)
{
    EXPECT_TRUE(spinning());
    EXPECT_TRUE(view.read(QStringLiteral("spinnerPulse"), "running").toBool());
    set("spinners", "opacity", 0.0);
    EXPECT_FALSE(spinning());
    EXPECT_FALSE(view.read(QStringLiteral("spinnerPulse"), "running").toBool());
    EXPECT_EQ(view.read(QStringLiteral("bubble"), "phase").toDouble(), 0) << "at rest when stopped";
    set("spinners", "opacity", 1.0);
    EXPECT_TRUE(spinning());
    // Reduced motion stops them whatever they show.
    OrvantaTheme::shared().setReduceMotion(true);
    EXPECT_FALSE(spinning());
    EXPECT_FALSE(view.read(QStringLiteral("spinnerPulse"), "running").toBool());
}

} // namespace
