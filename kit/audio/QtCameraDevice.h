#pragma once

#include "audio/CameraDevice.h"

#include <QHash>
#include <QMetaObject>

#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoSink;

namespace orvanta {

// The default camera through Qt Multimedia: one capture session with a still-photo output
// and a video sink feeding the frame handler. There is no permission prompt on a Linux
// desktop: access is granted, and a camera the system refuses to open reports Refused.
// GUI thread only.
class QtCameraDevice final : public CameraDevice
{
public:
    QtCameraDevice();
    ~QtCameraDevice() override;

    QCoro::Task<bool> requestAccess() override;
    StartResult start(FrameHandler onFrame) override;
    void stop() override;
    bool canCapturePhoto() const override;
    bool isConnected() const override;
    void capturePhoto(PhotoHandler done) override;

private:
    void ensureSession();
    void removeCamera();
    void answerPhoto(int id, std::optional<QByteArray> jpeg);

    // Built on first use: loading the multimedia backend is not free.
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QImageCapture> m_photo;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QCamera> m_camera;
    QMetaObject::Connection m_frameConnection;
    QHash<int, PhotoHandler> m_pendingPhotos;
};

} // namespace orvanta
