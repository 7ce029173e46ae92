/*
 * Exercises ViewHarness itself. It loads QML from source, by module type name or by URL with
 * initial properties, drives the loaded view with clicks, typed text, keys and shortcuts, and
 * reads items by objectName. It also turns QML errors, warnings and missing or hidden items into
 * nonfatal gtest failures. Most cases use a shared form whose root counts button clicks, Return
 * presses and shortcut activations, so each input is checked by reading those counters back. Each
 * harness lives in its own scope, so it is destroyed before the next one is made.
 */
#include "OrvantaTest.h"
#include "ViewHarness.h"

#include <QQuickWindow>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using orvanta::test::ViewHarness;

// No members of its own; setup comes from OrvantaTest.
class ViewHarnessTest : public orvanta::test::OrvantaTest
{
};

// A small form: a button that counts clicks, a field that counts Return presses, a
// shortcut, a row of repeated swatches and one hidden button.
constexpr char form[] = R"(
import QtQuick
import QtQuick.Controls
Rectangle {
    id: form
    required property string title
    property int clicks: 0
    property int accepted: 0
    property int shortcuts: 0
    color: "#202020"
    Text { objectName: "title"; text: form.title; color: "white"; x: 10; y: 4 }
    Button { objectName: "button"; text: "Press"; x: 10; y: 30; width: 100; height: 30; onClicked: form.clicks++ }
    TextField { objectName: "field"; x: 120; y: 30; width: 150; height: 30; onAccepted: form.accepted++ }
    Button { objectName: "hidden"; visible: false; x: 10; y: 70; width: 50; height: 20 }
    Row {
        x: 10; y: 100; spacing: 10
        Repeater {
            model: ["#ff0000", "#00ff00", "#0000ff"]
            Rectangle { objectName: "swatch" + index; width: 20; height: 20; color: modelData }
        }
    }
    Shortcut { sequence: "Ctrl+N"; onActivated: form.shortcuts++ }
}
)";

TEST_F(ViewHarnessTest, LoadsAViewWithRequiredPropertiesAndDrivesIt)
{
    ViewHarness view({300, 140});
    // The required title is given through the property map. Without it, creation fails, as a later
    // test shows.
    QObject *root = view.loadSource(form, {{QStringLiteral("title"), QStringLiteral("Título")}});
    ASSERT_TRUE(root);
    ASSERT_TRUE(view.window()->isExposed());
    // With no placement given, the root item is stretched to the whole 300 × 140 window.
    EXPECT_EQ(view.rootItem()->size(), QSizeF(300, 140));
    EXPECT_EQ(view.read(QStringLiteral("title"), "text").toString(), QStringLiteral("Título"));

    EXPECT_TRUE(view.click(QStringLiteral("button")));
    EXPECT_TRUE(view.click(QStringLiteral("button")));
    EXPECT_EQ(root->property("clicks").toInt(), 2);

    // Includes accented letters and an emoji, which takes two UTF-16 units in a QString, so typing
    // is checked beyond ASCII.
    const QString text = QStringLiteral("Hola, ñandú 👋");
    EXPECT_TRUE(view.typeText(QStringLiteral("field"), text));
    EXPECT_EQ(view.read(QStringLiteral("field"), "text").toString(), text);
    // Return reaches the field, which typeText left with focus, and onAccepted counts it once.
    view.keyClick(Qt::Key_Return);
    EXPECT_EQ(root->property("accepted").toInt(), 1);
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(root->property("shortcuts").toInt(), 1);

    EXPECT_TRUE(view.exists(QStringLiteral("swatch2")));
    const QImage shot = view.saveScreenshot(QStringLiteral("harness-form.png"));
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        const QRectF swatch = view.sceneRect(QStringLiteral("swatch%1").arg(i));
        // The swatches are 20 wide with spacing 10, so they start at x = 10, 40 and 70.
        EXPECT_EQ(swatch, QRectF(10 + 30 * i, 100, 20, 20));
        // All 20 × 20 = 400 pixels are the exact colour at tolerance 0, so the capture is not
        // scaled or blended.
        EXPECT_EQ(ViewHarness::countPixels(shot, swatch, colours[i], 0), 400);
        EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, swatch.center()), colours[i], 0));
    }
    // The bottom-right corner shows the form's own #202020, which confirms the root fills the
    // window.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {295, 135}), QColor(0x20, 0x20, 0x20), 0));
}

TEST_F(ViewHarnessTest, FailsTheTestOnMissingOrHiddenItems)
{
    ViewHarness view({300, 140});
    // An empty title still satisfies the required string property.
    ASSERT_TRUE(view.loadSource(form, {{QStringLiteral("title"), QString()}}));
    EXPECT_FALSE(view.isShown(QStringLiteral("hidden")));
    // EXPECT_NONFATAL_FAILURE passes only if the call reports exactly one nonfatal failure
    // containing the given text.
    EXPECT_NONFATAL_FAILURE(view.click(QStringLiteral("hidden")), "is not on screen");
    EXPECT_NONFATAL_FAILURE(view.find(QStringLiteral("nobody")), "no object named \"nobody\"");
    EXPECT_NONFATAL_FAILURE(view.read(QStringLiteral("title"), "noSuchProperty"), "has no property noSuchProperty");
    EXPECT_FALSE(view.exists(QStringLiteral("nobody")));
}

TEST_F(ViewHarnessTest, QmlErrorsAndWarningsFailTheTest)
{
    {
        ViewHarness view;
        // A required property left out.
        EXPECT_NONFATAL_FAILURE(EXPECT_EQ(view.loadSource(form), nullptr), "Required property title was not initialized");
    }
    {
        ViewHarness view;
        // A reference to an undefined name raises a QML warning, and the harness fails the test on
        // it.
        EXPECT_NONFATAL_FAILURE(view.loadSource("import QtQuick\nItem { width: nowhere.width }"), "QML warning");
    }
    {
        ViewHarness view;
        // Text from console.warn appears in the failure message.
        EXPECT_NONFATAL_FAILURE(view.loadSource("import QtQuick\nItem { Component.onCompleted: console.warn(\"odd\") }"),
                                "odd");
    }
    {
        ViewHarness view;
        // An unknown type name returns null and names the type in the failure.
        EXPECT_NONFATAL_FAILURE(EXPECT_EQ(view.loadType(QStringLiteral("NoSuchView")), nullptr), "NoSuchView");
    }
}

TEST_F(ViewHarnessTest, LoadsModuleTypesByNameOrUrlAndWindowsAsTheyAre)
{
    {
        ViewHarness view({64, 64}, ViewHarness::Placement::Centered);
        ASSERT_TRUE(view.load(QUrl(QStringLiteral("qrc:/Orvanta/qml/Components/SymbolIcon.qml")),
                              {{QStringLiteral("symbol"), QStringLiteral("hexagon")}}));
        // The icon's own default size is 16, since centring it in 64 puts it at (64 − 16) / 2 =
        // 24.
        EXPECT_EQ(view.rootItem()->position(), QPointF(24, 24));
        EXPECT_EQ(view.root()->property("symbol").toString(), QStringLiteral("hexagon"));
    }
    {
        ViewHarness view({64, 64});
        ASSERT_TRUE(view.loadType(QStringLiteral("SymbolIcon"), {{QStringLiteral("symbol"), QStringLiteral("tray")}}));
        // Without centring, the same type is stretched to the 64 × 64 window.
        EXPECT_EQ(view.rootItem()->size(), QSizeF(64, 64));
    }
    {
        ViewHarness view;
        // When the root is itself a Window, the harness uses it as the window instead of its own.
        // The grab is then the Window's 120 × 80, not a default size.
        QObject *root = view.loadSource("import QtQuick\nWindow { width: 120; height: 80; color: \"#0000ff\" }");
        ASSERT_TRUE(root);
        EXPECT_EQ(view.window(), root);
        EXPECT_TRUE(view.window()->isExposed());
        EXPECT_EQ(view.grab().size(), QSize(120, 80));
        EXPECT_TRUE(ViewHarness::sameColor(view.pixel({60, 40}), Qt::blue, 0));
    }
}

} // namespace
