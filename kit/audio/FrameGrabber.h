#pragma once

#include "audio/CameraFrame.h"

#include <QByteArray>
#include <QMutex>

#include <optional>

namespace orvanta {

// Keeps the camera's newest frame and nothing else. Frames arrive on the camera's own thread
// and only replace a reference under the lock; the conversion to JPEG happens when a turn asks
// for a picture, on the caller's thread and outside the lock.
class FrameGrabber
{
public:
    // Any thread. No frame, or an invalid one, is ignored.
    void setFrame(const CameraFramePtr &frame);
    void clear();
    bool hasFrame() const;
    // The newest frame as JPEG; nothing without a frame or when it cannot be converted.
    std::optional<QByteArray> jpeg() const;

private:
    mutable QMutex m_lock;
    CameraFramePtr m_last;
};

} // namespace orvanta
