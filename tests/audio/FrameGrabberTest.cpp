#include "audio/FrameGrabber.h"

#include "OrvantaTest.h"
#include "TestFrames.h"

#include <QImage>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include <thread>

using namespace orvanta;
using orvanta::test::makeBgraFrame;
using orvanta::test::OrvantaTest;

namespace {

class FrameGrabberTest : public OrvantaTest
{
protected:
    static bool near(QColor a, QColor b)
    {
        return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
               && std::abs(a.blue() - b.blue()) < 24;
    }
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
    EXPECT_TRUE(near(decoded.pixelColor(8, 24), Qt::red));
    EXPECT_TRUE(near(decoded.pixelColor(56, 24), Qt::blue));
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

    EXPECT_TRUE(near(decoded.pixelColor(16, 16), Qt::green));
}

TEST_F(FrameGrabberTest, NoFrameGivesNothing)
{
    FrameGrabber grabber;
    EXPECT_FALSE(grabber.jpeg().has_value());

    grabber.setFrame(makeBgraFrame(QSize(16, 16), Qt::red, Qt::red));
    grabber.setFrame(QVideoFrame());   // an empty delivery keeps the frame there is
    EXPECT_TRUE(grabber.hasFrame());

    grabber.clear();
    EXPECT_FALSE(grabber.hasFrame());
    EXPECT_FALSE(grabber.jpeg().has_value());
}

TEST_F(FrameGrabberTest, AFrameInACameraLayoutIsConvertedToo)
{
    // YUYV, as many webcams deliver: one grey picture.
    QVideoFrame frame(QVideoFrameFormat(QSize(16, 8), QVideoFrameFormat::Format_YUYV));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    for (int y = 0; y < 8; ++y) {
        uchar *line = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < 16 * 2; x += 2) {
            line[x] = 128;       // luma
            line[x + 1] = 128;   // neutral chroma
        }
    }
    frame.unmap();
    FrameGrabber grabber;
    grabber.setFrame(frame);

    const QImage decoded = QImage::fromData(grabber.jpeg().value_or(QByteArray()), "JPEG");

    ASSERT_EQ(decoded.size(), QSize(16, 8));
    EXPECT_TRUE(near(decoded.pixelColor(8, 4), QColor(128, 128, 128)))
        << decoded.pixelColor(8, 4).name().toStdString();
}

} // namespace
