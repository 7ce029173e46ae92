/*
 * Checks that SymbolIcon draws each symbol name the views use as the glyph SymbolTable gives for
 * it, in the icon's colour and size, and draws nothing for a name it does not know. Each test
 * loads either inline QML or the SymbolIcon type into a ViewHarness. It then compares the glyph
 * property with SymbolTable::codepoint and counts pixels of the ink colour in the captured image.
 * The window is black, so any pixel close to the ink colour belongs to an icon.
 */
#include "OrvantaTest.h"
#include "SymbolNames.h"
#include "ViewHarness.h"

#include "SymbolTable.h"

#include <gtest/gtest.h>

namespace {

using orvanta::SymbolTable;
using orvanta::test::ViewHarness;

// No members of its own; setup comes from OrvantaTest.
class SymbolIconTest : public orvanta::test::OrvantaTest
{
};

// Pure red as ink, far from the black window, so counting near-red pixels counts only icon ink.
const QColor red(255, 0, 0);

TEST_F(SymbolIconTest, DrawsEverySymbolTheViewsUse)
{
    const QStringList names = orvanta::test::symbolNamesUsedByViews();
    // Eight 56-point cells per row, and (n + 7) / 8 rows. For example, 17 names need 3 rows, a
    // window 448 × 168.
    ViewHarness view({8 * 56, (int(names.size()) + 7) / 8 * 56});
    // The names list is a required property of the Grid, and each icon's objectName is its symbol
    // name, so the loop below can find every icon by name.
    ASSERT_TRUE(view.loadSource(R"(
        import QtQuick
        import Orvanta
        Grid {
            id: grid
            required property var names
            columns: 8
            Repeater {
                model: grid.names
                Item {
                    width: 56; height: 56
                    SymbolIcon {
                        objectName: modelData
                        anchors.centerIn: parent
                        symbol: modelData
                        size: 40
                        color: "#ff0000"
                    }
                }
            }
        })",
                                {{QStringLiteral("names"), names}}));
    const QImage shot = view.saveScreenshot(QStringLiteral("symbol-icons.png"));

    for (const QString &name : names) {
        EXPECT_EQ(view.read(name, "symbol").toString(), name);
        // The glyph is the single character at the table's code point. The name is streamed on
        // failure because the assertion does not show it.
        EXPECT_EQ(view.read(name, "glyph").toString(), QString(SymbolTable::codepoint(name))) << name.toStdString();
        const QRectF square = view.sceneRect(name);
        EXPECT_EQ(square.size(), QSizeF(40, 40)) << name.toStdString();
        // Each shape leaves a fair amount of ink inside its own square, and none outside it.
        const int inside = ViewHarness::countPixels(shot, square, red, 60);
        EXPECT_GT(inside, 40) << name.toStdString();
        // Grown by 8 on each side, the square covers its whole 56-point cell. The same count means
        // no ink fell in the 8-point margin.
        EXPECT_EQ(ViewHarness::countPixels(shot, square.adjusted(-8, -8, 8, 8), red, 60), inside) << name.toStdString();
    }
}

TEST_F(SymbolIconTest, AnUnknownNameDrawsNothing)
{
    ViewHarness view({64, 64}, ViewHarness::Placement::Centered);
    // A name the table does not contain, in white on black.
    ASSERT_TRUE(view.loadType(QStringLiteral("SymbolIcon"),
                              {{QStringLiteral("symbol"), QStringLiteral("paperplane.fill")},
                               {QStringLiteral("size"), 48},
                               {QStringLiteral("color"), QColor(Qt::white)}}));
    EXPECT_EQ(view.root()->property("glyph").toString(), QString());
    const QImage shot = view.grab();
    // Every one of the 64 × 64 pixels must be exactly black at tolerance 0, so not even a faint
    // edge is drawn.
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(0, 0, 64, 64), Qt::black, 0), 64 * 64);
}

TEST_F(SymbolIconTest, FollowsItsSymbolColourAndSize)
{
    ViewHarness view({80, 80}, ViewHarness::Placement::Centered);
    QObject *icon = view.loadType(QStringLiteral("SymbolIcon"),
                                  {{QStringLiteral("symbol"), QStringLiteral("stop.fill")},
                                   {QStringLiteral("size"), 48},
                                   {QStringLiteral("color"), red}});
    ASSERT_TRUE(icon);
    // The stop square is 12/24 of the em, centred: 24 × 24 pixels around the middle.
    EXPECT_TRUE(ViewHarness::sameColor(view.pixel({40, 40}), red));
    EXPECT_TRUE(ViewHarness::sameColor(view.pixel({30, 30}), red));
    EXPECT_TRUE(ViewHarness::sameColor(view.pixel({22, 40}), Qt::black));

    icon->setProperty("symbol", QStringLiteral("xmark"));
    icon->setProperty("color", QColor(Qt::green));
    icon->setProperty("size", 64);
    // All three changes are applied before one settle, and the root's width follows the new size
    // of 64.
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(icon->property("glyph").toString(), QString(SymbolTable::codepoint(QStringLiteral("xmark"))));
    EXPECT_EQ(view.rootItem()->width(), 64);
    const QImage shot = view.saveScreenshot(QStringLiteral("symbol-icon-xmark.png"));
    // A cross: ink on the diagonals, none in the middle of each side.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {40, 40}), Qt::green, 60));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {40, 18}), Qt::black));
    // No red is left anywhere, so the colour change repainted the whole icon.
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(0, 0, 80, 80), red, 60), 0);
}

TEST_F(SymbolIconTest, FillScalesTheShapeToTheSquare)
{
    ViewHarness view({100, 100}, ViewHarness::Placement::Centered);
    ASSERT_TRUE(view.loadType(QStringLiteral("SymbolIcon"),
                              {{QStringLiteral("symbol"), QStringLiteral("stop.fill")},
                               {QStringLiteral("size"), 60},
                               {QStringLiteral("color"), QColor(Qt::white)},
                               {QStringLiteral("fill"), true}}));
    const QImage shot = view.grab();
    // The square glyph now covers the whole 60 × 60 square (20..80), give or take an edge pixel.
    EXPECT_GE(ViewHarness::countPixels(shot, QRectF(21, 21, 58, 58), Qt::white, 40), 58 * 58);
    // The strips above 18 and below 82 are two pixels clear of the 20..80 square and must hold no
    // white.
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(0, 0, 100, 18), Qt::white, 200), 0);
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(0, 82, 100, 18), Qt::white, 200), 0);
}

} // namespace
