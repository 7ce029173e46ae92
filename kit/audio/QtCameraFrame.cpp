#include "audio/QtCameraFrame.h"

#include <QVideoFrameFormat>

namespace orvanta {

QImage QtCameraFrame::image(const QVideoFrame &frame)
{
    QVideoFrame mapped = frame;
    const QImage::Format format = QVideoFrameFormat::imageFormatFromPixelFormat(mapped.pixelFormat());
    // Packed RGB frames (what the camera is asked for) are copied straight from memory; other
    // layouts go through Qt's own converter.
    if (format != QImage::Format_Invalid && mapped.map(QVideoFrame::ReadOnly)) {
        const QImage view(mapped.bits(0), mapped.width(), mapped.height(), mapped.bytesPerLine(0), format);
        QImage copy = view.copy();
        mapped.unmap();
        return copy;
    }
    return mapped.toImage();
}

} // namespace orvanta
