#include "audio/FrameGrabber.h"

#include "audio/JpegEncoder.h"

#include <QMutexLocker>
#include <QVideoFrameFormat>

namespace orvanta {

void FrameGrabber::setFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    QMutexLocker locker(&m_lock);
    m_last = frame;
}

void FrameGrabber::clear()
{
    QVideoFrame dropped;
    {
        QMutexLocker locker(&m_lock);
        dropped.swap(m_last);
    }
    // `dropped` lets the camera's buffer go outside the lock.
}

bool FrameGrabber::hasFrame() const
{
    QMutexLocker locker(&m_lock);
    return m_last.isValid();
}

std::optional<QByteArray> FrameGrabber::jpeg() const
{
    QVideoFrame frame;
    {
        QMutexLocker locker(&m_lock);
        frame = m_last;
    }
    if (!frame.isValid())
        return std::nullopt;
    return JpegEncoder::encode(image(frame));
}

QImage FrameGrabber::image(const QVideoFrame &frame)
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
