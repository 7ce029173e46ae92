#pragma once

#include "audio/CameraFrame.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace orvanta {

// The camera with its live frames and its still photos, as the media controller sees it. The
// system's is QtCameraDevice; tests put an in-memory one in its place.
class CameraDevice
{
public:
    enum class StartResult {
        Started,
        NoCamera,   // none connected, or it could not be set up
        Refused,    // the system would not open it: counts as access denied
    };

    // Every new frame, on the camera's own thread.
    using FrameHandler = std::function<void(const CameraFramePtr &frame)>;
    // Called exactly once per photo request, on any thread: the photo as JPEG, or nothing.
    using PhotoHandler = std::function<void(std::optional<QByteArray> jpeg)>;

    virtual ~CameraDevice() = default;

    // Whether a camera is connected at all (asking changes nothing and opens nothing).
    virtual bool isConnected() const = 0;
    // Whether the user lets the app use the camera; yes where the system has no such question.
    virtual QCoro::Task<bool> requestAccess() = 0;
    // (Re)configures the capture with the default camera and runs it.
    virtual StartResult start(FrameHandler onFrame) = 0;
    // Once it returns, no frame handler runs again and every pending photo has been answered.
    virtual void stop() = 0;
    // Whether a still photo can be taken now.
    virtual bool canCapturePhoto() const = 0;
    virtual void capturePhoto(PhotoHandler done) = 0;

    static std::unique_ptr<CameraDevice> system();
};

} // namespace orvanta
