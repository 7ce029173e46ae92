// Pictures painted on a worker thread: what the frame shows is always the item's latest size
// and look, painted away from the window's thread when the change comes before the frame.
#include "StatusViewTesting.h"
#include "ViewHarness.h"

#include "PrepaintedItem.h"
#include "RunTask.h"

#include <QPainter>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace orvanta;
using orvanta::test::ViewHarness;
using namespace std::chrono_literals;

namespace {

class PrepaintedItemTest : public test::StatusViewTest
{
};

// Fills itself with one colour and counts where it was painted.
class Swatch : public PrepaintedItem
{
public:
    struct Log
    {
        std::atomic<int> paintings = 0;
        std::atomic<QThread *> lastThread = nullptr;
    };

    explicit Swatch(QColor color)
        : m_color(color)
    {
    }

    const std::shared_ptr<Log> log = std::make_shared<Log>();

protected:
    Painting painting() const override
    {
        return [color = m_color, log = log](QPainter &painter, QSizeF size) {
            painter.fillRect(QRectF(QPointF(0, 0), size), color);
            log->lastThread = QThread::currentThread();
            ++log->paintings;
        };
    }

private:
    QColor m_color;
};

TEST_F(PrepaintedItemTest, APictureSizedBeforeTheFrameIsPaintedAwayFromTheWindowsThread)
{
    ViewHarness view({300, 200});
    ASSERT_TRUE(view.loadSource("import QtQuick\nItem {}\n"));
    auto *swatch = new Swatch(Qt::red);
    swatch->setSize({200, 120});
    ASSERT_TRUE(test::waitUntil([&] { return swatch->log->paintings == 1; }));
    EXPECT_NE(swatch->log->lastThread.load(), QThread::currentThread());

    swatch->setParentItem(view.rootItem());
    const QImage shot = view.grab();
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(0, 0, 200, 120), Qt::red, 0), 200 * 120);
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(200, 0, 100, 200), Qt::black, 0), 100 * 200);
    // The frame used the worker's picture: nothing was painted again.
    EXPECT_EQ(swatch->log->paintings, 1);
    delete swatch;
}

// An item sized while it (or an ancestor) is hidden is painted once it is shown, not before.
TEST_F(PrepaintedItemTest, AHiddenItemIsPaintedOnceShown)
{
    ViewHarness view({300, 200});
    ASSERT_TRUE(view.loadSource("import QtQuick\nItem {}\n"));
    auto *holder = new QQuickItem(view.rootItem());
    holder->setVisible(false);
    auto *hidden = new Swatch(Qt::red);
    hidden->setParentItem(holder);
    hidden->setSize({200, 120});
    // A picture started at that size would be on the threads before this one.
    auto *shown = new Swatch(Qt::green);
    shown->setParentItem(view.rootItem());
    shown->setPosition({200, 0});
    shown->setSize({100, 120});
    ASSERT_TRUE(test::waitUntil([&] { return shown->log->paintings == 1; }));
    view.grab();
    EXPECT_EQ(hidden->log->paintings, 0);

    holder->setVisible(true);
    ASSERT_TRUE(test::waitUntil([&] { return hidden->log->paintings == 1; }));
    EXPECT_EQ(ViewHarness::countPixels(view.grab(), QRectF(0, 0, 200, 120), Qt::red, 0), 200 * 120);
    EXPECT_EQ(hidden->log->paintings, 1);
    delete hidden;
    delete shown;
    delete holder;
}

// Painting only its left half: the right half shows what lies under the item.
class HalfSwatch : public Swatch
{
public:
    using Swatch::Swatch;

protected:
    Painting painting() const override
    {
        const Painting whole = Swatch::painting();
        return [whole](QPainter &painter, QSizeF size) { whole(painter, QSizeF(size.width() / 2, size.height())); };
    }
};

// Small pictures and large ones (a window's background) alike start transparent and show what
// was painted, once, on the worker.
TEST_F(PrepaintedItemTest, PicturesSmallAndLargeStartTransparent)
{
    for (const QSize size : {QSize(200, 120), QSize(1000, 600)}) {
        SCOPED_TRACE(size.width());
        ViewHarness view(size);
        ASSERT_TRUE(view.loadSource("import QtQuick\nItem {}\n"));
        auto *swatch = new HalfSwatch(Qt::red);
        swatch->setSize(size);
        ASSERT_TRUE(test::waitUntil([&] { return swatch->log->paintings == 1; }));
        swatch->setParentItem(view.rootItem());
        const QImage shot = view.grab();
        const int half = size.width() / 2;
        EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(0, 0, half, size.height()), Qt::red, 0), half * size.height());
        EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(half, 0, half, size.height()), Qt::black, 0), half * size.height());
        EXPECT_EQ(swatch->log->paintings, 1);
        delete swatch;
    }
}

TEST_F(PrepaintedItemTest, ALookChangedAfterTheFirstFrameShowsInTheNext)
{
    ViewHarness view({200, 120});
    ASSERT_TRUE(view.loadSource(R"(
        import QtQuick
        import Orvanta
        GradientFrame { color: "red"; borderWidth: 0 }
    )"));
    EXPECT_TRUE(ViewHarness::sameColor(view.pixel({100, 60}), Qt::red, 0));
    view.root()->setProperty("color", QColor(Qt::blue));
    view.root()->setProperty("borderWidth", 6);
    view.root()->setProperty("borderColors", QVariant::fromValue(QList<QColor>{Qt::white}));
    ASSERT_TRUE(view.settle());
    const QImage shot = view.grab();
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {100, 60}), Qt::blue, 0));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {100, 2.5}), Qt::white, 0));
}

TEST_F(PrepaintedItemTest, AFrameShowsThePictureOfTheLatestSizeOnly)
{
    ViewHarness view({300, 200}, ViewHarness::Placement::Centered);
    ASSERT_TRUE(view.loadSource(R"(
        import QtQuick
        import Orvanta
        GradientFrame { width: 60; height: 40; color: "lime"; borderWidth: 4; borderColors: ["white"] }
    )"));
    view.grab();
    // Sizes set one after another, with no frame between: only the last one is ever shown.
    for (const int width : {100, 180, 140, 220})
        view.rootItem()->setWidth(width);
    view.rootItem()->setHeight(100);
    ASSERT_TRUE(view.settle());
    const QImage shot = view.grab();
    const QRectF frame = view.rootItem()->mapRectToScene(QRectF(0, 0, 220, 100));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, frame.center()), QColor("lime"), 0));
    // Its border along the far right edge, then the window.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {frame.right() - 2, frame.center().y()}), Qt::white, 0));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {frame.right() + 2, frame.center().y()}), Qt::black, 0));
}

TEST_F(PrepaintedItemTest, ItemsGoneBeforeTheirPicturesAreDoneLeaveTheWindowWorking)
{
    ViewHarness view({300, 200});
    ASSERT_TRUE(view.loadSource("import QtQuick\nItem {}\n"));
    std::shared_ptr<Swatch::Log> last;
    for (int k = 0; k < 20; ++k) {
        auto *swatch = new Swatch(Qt::green);
        swatch->setParentItem(view.rootItem());
        swatch->setSize({3000, 3000});
        last = swatch->log;
        delete swatch;
    }
    auto *shown = new Swatch(Qt::yellow);
    shown->setParentItem(view.rootItem());
    shown->setSize({300, 200});
    EXPECT_EQ(ViewHarness::countPixels(view.grab(), QRectF(0, 0, 300, 200), Qt::yellow, 0), 300 * 200);
    // Whatever was still to be painted for the items gone ends on its own: the pictures not
    // begun are dropped, and a loaded machine may take long over the ones being painted.
    ASSERT_TRUE(test::waitUntil([&] { return last.use_count() == 1; }, 60s));
    delete shown;
}

TEST_F(PrepaintedItemTest, APictureTooLargeToBeHadShowsNothingAndTheWindowGoesOn)
{
    ViewHarness view({300, 200});
    ASSERT_TRUE(view.loadSource("import QtQuick\nItem {}\n"));
    // Wider than any image can be (its rows would pass 2 GB): no picture, and no texture of one.
    auto *huge = new Swatch(Qt::red);
    huge->setParentItem(view.rootItem());
    huge->setSize({600'000'000, 10});
    auto *shown = new Swatch(Qt::yellow);
    shown->setParentItem(view.rootItem());
    shown->setPosition({0, 100});
    shown->setSize({300, 100});
    const QImage shot = view.grab();
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(0, 100, 300, 100), Qt::yellow, 0), 300 * 100);
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(0, 0, 300, 10), Qt::black, 0), 300 * 10);
    // Smaller again, it shows.
    huge->setSize({300, 10});
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(ViewHarness::countPixels(view.grab(), QRectF(0, 0, 300, 10), Qt::red, 0), 300 * 10);
    delete huge;
    delete shown;
}

// A picture still being painted when the application object goes away is finished before what
// painting uses (Qt's own painting threads, the fonts) goes with it.
TEST_F(PrepaintedItemTest, APictureBeingPaintedWhenTheApplicationEndsIsFinishedFirst)
{
    QProcess probe;
    probe.start(QStringLiteral(ORVANTA_PAINT_AT_EXIT_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("finished"));
    EXPECT_EQ(probe.exitCode(), 0);
}

} // namespace
