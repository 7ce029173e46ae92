#include "audio/FrameGrabber.h"

#include "OrvantaTest.h"
#include "TestFrames.h"

#include <QImage>

#include <gtest/gtest.h>

#include <thread>

using namespace orvanta;
using orvanta::test::ImageFrame;
using orvanta::test::makeBgraFrame;
using orvanta::test::nearColour;
using orvanta::test::OrvantaTest;

namespace {

class FrameGrabberTest : public OrvantaTest
{
};

TEST_F(FrameGrabberTest, TheNewestFrameComesOutAsAJpegOfTheWholePicture)
{
    FrameGrabber grabber;
    grabber.setFrame(makeBgraFrame(QSize(64, 48), Qt::red, Qt::blue));

    const std::optional<QByteArray> jpeg = grabber.jpeg();

    ASSERT_TRUE(jpeg.has_value());
    EXPECT_TRUE(jpeg->startsWith("\xFF\xD8\xFF"));
    const QImage decoded = QImage::fromData(*jpeg, "JPEG");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(64, 48));
    EXPECT_TRUE(nearColour(decoded.pixelColor(8, 24), Qt::red));
    EXPECT_TRUE(nearColour(decoded.pixelColor(56, 24), Qt::blue));
}

TEST_F(FrameGrabberTest, OnlyTheNewestFrameIsKept)
{
    FrameGrabber grabber;
    // Frames arrive on the camera's thread.
    std::thread camera([&grabber] {
        grabber.setFrame(makeBgraFrame(QSize(32, 32), Qt::red, Qt::red));
        grabber.setFrame(makeBgraFrame(QSize(32, 32), Qt::green, Qt::green));
    });
    camera.join();

    const QImage decoded = QImage::fromData(grabber.jpeg().value_or(QByteArray()), "JPEG");

    EXPECT_TRUE(nearColour(decoded.pixelColor(16, 16), Qt::green));
}

TEST_F(FrameGrabberTest, NoFrameGivesNothing)
{
    FrameGrabber grabber;
    EXPECT_FALSE(grabber.jpeg().has_value());

    grabber.setFrame(makeBgraFrame(QSize(16, 16), Qt::red, Qt::red));
    // An empty delivery keeps the frame there is.
    grabber.setFrame(nullptr);
    grabber.setFrame(std::make_shared<const ImageFrame>(QImage()));
    EXPECT_TRUE(grabber.hasFrame());

    grabber.clear();
    EXPECT_FALSE(grabber.hasFrame());
    EXPECT_FALSE(grabber.jpeg().has_value());
}

} // namespace
