#include "TestFrames.h"

namespace orvanta::test {

CameraFramePtr makeBgraFrame(QSize size, QColor left, QColor right)
{
    // ARGB32 is B, G, R, A in memory on this little-endian machine: a BGRA camera buffer.
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, x < size.width() / 2 ? left : right);
    }
    return std::make_shared<const ImageFrame>(std::move(image));
}

} // namespace orvanta::test
