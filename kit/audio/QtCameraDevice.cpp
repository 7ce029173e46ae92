/*
 * Drives the default camera through one capture session that is built on first use. start attaches
 * a new camera and video sink whose frames go straight to the handler, and removeCamera detaches
 * them again. Still photos are matched to their handlers by capture id. Each handler is answered
 * at most once: with a JPEG, with nothing on an error, or with nothing when the camera stops.
 */
#include "audio/QtCameraDevice.h"

#include "audio/JpegEncoder.h"
#include "audio/QtCameraFrame.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>

#include <cstdlib>

namespace orvanta {

namespace {

// A medium picture, as the engine expects: the camera's format closest to 640 × 480.
std::optional<QCameraFormat> mediumFormat(const QCameraDevice &device)
{
    std::optional<QCameraFormat> best;
    qint64 bestDistance = 0;
    for (const QCameraFormat &format : device.videoFormats()) {
        const QSize size = format.resolution();
        // Closeness is measured by pixel count, not shape. For example, 800 × 600 is 172800 away
        // from 307200, while 320 × 240 is 230400 away, so 800 × 600 wins.
        const qint64 distance = std::llabs(qint64(size.width()) * size.height() - 640 * 480);
        // The first format always seeds the choice; a later one replaces it only when strictly
        // closer, so a tie keeps the earlier format.
        if (!best || distance < bestDistance) {
            best = format;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

QtCameraDevice::QtCameraDevice() = default;

QtCameraDevice::~QtCameraDevice()
{
    stop();
}

QCoro::Task<bool> QtCameraDevice::requestAccess()
{
    co_return true;
}

void QtCameraDevice::ensureSession()
{
    // The session and photo output are built once and reused across starts, and both connections
    // live as long as m_photo.
    if (m_session)
        return;
    m_session = std::make_unique<QMediaCaptureSession>();
    m_photo = std::make_unique<QImageCapture>();
    m_session->setImageCapture(m_photo.get());
    QObject::connect(m_photo.get(), &QImageCapture::imageCaptured, m_photo.get(),
                     [this](int id, const QImage &image) { answerPhoto(id, JpegEncoder::encode(image)); });
    QObject::connect(m_photo.get(), &QImageCapture::errorOccurred, m_photo.get(),
                     [this](int id, QImageCapture::Error, const QString &) { answerPhoto(id, std::nullopt); });
}

CameraDevice::StartResult QtCameraDevice::start(FrameHandler onFrame)
{
    ensureSession();
    // Any camera from an earlier start is detached first, so a second start replaces the camera
    // rather than adding one.
    removeCamera();

    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return StartResult::NoCamera;
    m_camera = std::make_unique<QCamera>(device);
    if (const auto format = mediumFormat(device))
        m_camera->setCameraFormat(*format);
    m_session->setCamera(m_camera.get());

    m_sink = std::make_unique<QVideoSink>();
    // Straight from the camera's thread into the grabber: it only swaps a reference.
    m_frameConnection = QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
                     [onFrame = std::move(onFrame)](const QVideoFrame &frame) {
                         onFrame(std::make_shared<const QtCameraFrame>(frame));
                     },
                     Qt::DirectConnection);
    m_session->setVideoSink(m_sink.get());

    m_camera->start();
    // This is checked right after start: a camera that raised an error or is not yet active is
    // torn down and reported as Refused.
    if (m_camera->error() != QCamera::NoError || !m_camera->isActive()) {
        removeCamera();
        return StartResult::Refused;
    }
    return StartResult::Started;
}

void QtCameraDevice::removeCamera()
{
    if (!m_session)
        return;
    // The camera is stopped before its sink and frame connection go, and it is taken off the
    // session before it is destroyed. The session and photo output stay in place for the next
    // start.
    if (m_camera)
        m_camera->stop();
    m_session->setVideoSink(nullptr);
    QObject::disconnect(m_frameConnection);
    m_sink.reset();
    m_session->setCamera(nullptr);
    m_camera.reset();
}

void QtCameraDevice::stop()
{
    removeCamera();
    // A photo asked for before the stop will not come any more.
    const QList<int> pending = m_pendingPhotos.keys();
    // The keys are copied first because each answer removes its own entry from the hash.
    for (const int id : pending)
        answerPhoto(id, std::nullopt);
}

bool QtCameraDevice::isConnected() const
{
    return !QMediaDevices::videoInputs().isEmpty();
}

bool QtCameraDevice::canCapturePhoto() const
{
    // Ready only while a camera is attached and the photo output says it can take a shot.
    return m_camera && m_photo && m_photo->isReadyForCapture();
}

void QtCameraDevice::capturePhoto(PhotoHandler done)
{
    if (!canCapturePhoto()) {
        done(std::nullopt);
        return;
    }
    const int id = m_photo->capture();
    // A negative id means the capture was refused at once, so the handler is answered here and
    // never stored.
    if (id < 0) {
        done(std::nullopt);
        return;
    }
    m_pendingPhotos.insert(id, std::move(done));
}

void QtCameraDevice::answerPhoto(int id, std::optional<QByteArray> jpeg)
{
    // take removes the handler. A second signal for the same id, or an id never asked for, then
    // finds an empty handler and does nothing.
    const PhotoHandler done = m_pendingPhotos.take(id);
    if (done)
        done(std::move(jpeg));
}

} // namespace orvanta
