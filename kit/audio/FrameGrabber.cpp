#include "audio/FrameGrabber.h"

#include "audio/JpegEncoder.h"

#include <QMutexLocker>

namespace orvanta {

void FrameGrabber::setFrame(const CameraFramePtr &frame)
{
    if (!frame || !frame->isValid())
        return;
    CameraFramePtr replaced = frame;
    {
        QMutexLocker locker(&m_lock);
        m_last.swap(replaced);
    }
    // `replaced` lets the previous frame's buffer go outside the lock.
}

void FrameGrabber::clear()
{
    CameraFramePtr dropped;
    {
        QMutexLocker locker(&m_lock);
        dropped.swap(m_last);
    }
    // `dropped` lets the camera's buffer go outside the lock.
}

bool FrameGrabber::hasFrame() const
{
    QMutexLocker locker(&m_lock);
    return m_last != nullptr;
}

std::optional<QByteArray> FrameGrabber::jpeg() const
{
    CameraFramePtr frame;
    {
        QMutexLocker locker(&m_lock);
        frame = m_last;
    }
    if (!frame)
        return std::nullopt;
    const QImage image = frame->image();
    if (image.isNull())
        return std::nullopt;
    return JpegEncoder::encode(image);
}

} // namespace orvanta
