#pragma once

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QVideoFrame>

#include <optional>

namespace orvanta {

// Keeps the camera's newest frame and nothing else. Frames arrive on the camera's own thread
// and only replace a reference under the lock; the conversion to JPEG happens when a turn asks
// for a picture, on the caller's thread and outside the lock.
class FrameGrabber
{
public:
    // Any thread. An invalid frame is ignored.
    void setFrame(const QVideoFrame &frame);
    void clear();
    bool hasFrame() const;

    // The newest frame as JPEG; nothing without a frame or when it cannot be converted.
    std::optional<QByteArray> jpeg() const;

    // The whole frame as an image, unscaled and unrotated; a null image when it cannot be read.
    static QImage image(const QVideoFrame &frame);

private:
    mutable QMutex m_lock;
    QVideoFrame m_last;
};

} // namespace orvanta
