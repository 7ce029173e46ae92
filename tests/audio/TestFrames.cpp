#include "TestFrames.h"

#include <QVideoFrameFormat>

namespace orvanta::test {

QVideoFrame makeBgraFrame(QSize size, QColor left, QColor right)
{
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < size.height(); ++y) {
        uchar *line = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < size.width(); ++x) {
            const QColor c = x < size.width() / 2 ? left : right;
            uchar *pixel = line + 4 * x;
            pixel[0] = uchar(c.blue());
            pixel[1] = uchar(c.green());
            pixel[2] = uchar(c.red());
            pixel[3] = 255;
        }
    }
    frame.unmap();
    return frame;
}

} // namespace orvanta::test
