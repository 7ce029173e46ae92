#include "audio/QtCameraFrame.h"

#include "OrvantaTest.h"
#include "TestFrames.h"

#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include <functional>

using namespace orvanta;
using orvanta::test::nearColour;
using orvanta::test::OrvantaTest;

namespace {

class QtCameraFrameTest : public OrvantaTest
{
protected:
    // A frame of `size` in `format`, each line written by `fill`.
    static QVideoFrame makeFrame(QSize size, QVideoFrameFormat::PixelFormat format,
                                 const std::function<void(uchar *line, int width)> &fill)
    {
        QVideoFrame frame(QVideoFrameFormat(size, format));
        if (!frame.map(QVideoFrame::WriteOnly))
            return {};
        for (int y = 0; y < size.height(); ++y)
            fill(frame.bits(0) + y * frame.bytesPerLine(0), size.width());
        frame.unmap();
        return frame;
    }
};

TEST_F(QtCameraFrameTest, CameraLayoutsBecomeTheWholePicture)
{
    struct Case
    {
        const char *name;
        QVideoFrameFormat::PixelFormat format;
        std::function<void(uchar *, int)> fill;
        QColor left;
        QColor right;
    };
    const Case cases[] = {
        // Packed BGRA, what the camera is asked for: copied straight from memory.
        {"BGRA", QVideoFrameFormat::Format_BGRA8888,
         [](uchar *line, int width) {
             for (int x = 0; x < width; ++x) {
                 const bool left = x < width / 2;
                 uchar *pixel = line + 4 * x;
                 pixel[0] = left ? 0 : 255;     // blue
                 pixel[1] = 0;                  // green
                 pixel[2] = left ? 255 : 0;     // red
                 pixel[3] = 255;
             }
         },
         Qt::red, Qt::blue},
        // YUYV, as many webcams deliver: one grey picture, through Qt's converter.
        {"YUYV", QVideoFrameFormat::Format_YUYV,
         [](uchar *line, int width) {
             for (int x = 0; x < width * 2; x += 2) {
                 line[x] = 128;       // luma
                 line[x + 1] = 128;   // neutral chroma
             }
         },
         QColor(128, 128, 128), QColor(128, 128, 128)},
    };
    for (const Case &c : cases) {
        const QtCameraFrame frame(makeFrame(QSize(16, 8), c.format, c.fill));
        ASSERT_TRUE(frame.isValid()) << c.name;
        const QImage image = frame.image();
        ASSERT_EQ(image.size(), QSize(16, 8)) << c.name;
        EXPECT_TRUE(nearColour(image.pixelColor(2, 4), c.left)) << c.name << " " << image.pixelColor(2, 4).name().toStdString();
        EXPECT_TRUE(nearColour(image.pixelColor(13, 4), c.right)) << c.name << " " << image.pixelColor(13, 4).name().toStdString();
    }
}

TEST_F(QtCameraFrameTest, AnEmptyDeliveryIsNoFrame)
{
    const QtCameraFrame frame{QVideoFrame()};
    EXPECT_FALSE(frame.isValid());
    EXPECT_TRUE(frame.image().isNull());
}

} // namespace
