/*
 * Drives the microphone and camera on the GUI thread and hands their results to the views as
 * properties. startMic asks for access, opens the stream, sizes and empties the shared recorder,
 * and starts recognition. It then installs an audio tap that feeds the recorder and the
 * recognition request and posts the level back with queued calls. stopMic and endRecognition undo
 * this. The camera's frame handler fills the shared FrameGrabber; captureJPEG reads it, retries
 * once after a delay, and then falls back to a still photo whose promise finishPhoto completes.
 * The run counters m_micRun and m_photoRequest let posted results from a stopped run or a finished
 * photo be ignored.
 */
#include "MediaController.h"

#include "log/OrvantaLog.h"

#include <QMetaObject>
#include <QPointer>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>

namespace orvanta {

// A member may stay null; every use below checks for it, and a missing device makes its start
// return at once.
MediaController::Devices MediaController::Devices::system()
{
    Devices devices;
    devices.microphone = AudioInput::system();
    devices.camera = CameraDevice::system();
    devices.recognizers = SpeechRecognizer::system();
    devices.settings = SystemSettingsOpener::system();
    return devices;
}

MediaController::MediaController(Devices devices, LanguageCode languageCode, QObject *parent,
                                 std::chrono::milliseconds frameRetryDelay)
    : QObject(parent),
      m_devices(std::move(devices)),
      m_languageCode(std::move(languageCode)),
      m_frameRetryDelay(frameRetryDelay)
{
}

MediaController::~MediaController()
{
    // Devices first: once they are down, no tap, recogniser or camera callback posts here.
    endRecognition();
    m_micStream.reset();
    if (m_devices.camera)
        m_devices.camera->stop();
    // Runs last, after the devices are stopped, so a still-pending photo is finished with nothing
    // rather than left unresolved.
    finishPhoto(std::nullopt);
}

QString MediaController::recognitionLocale(const QString &languageCode)
{
    // Case-sensitive prefix test: "es" and "es-MX" give "es-ES"; "en", "fr", "ES" and an empty
    // code give "en-US".
    return languageCode.startsWith(QLatin1String("es")) ? QStringLiteral("es-ES") : QStringLiteral("en-US");
}

namespace {

// Observers hear of a write only when it changes the value.
template<typename T>
bool changeTo(T &field, const T &value)
{
    // Uses ==, so writing the same float level or the same text twice emits nothing the second
    // time.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void MediaController::setMicOn(bool on)
{
    if (changeTo(m_micOn, on))
        Q_EMIT micOnChanged();
}

void MediaController::setCameraOn(bool on)
{
    if (changeTo(m_cameraOn, on))
        Q_EMIT cameraOnChanged();
}

void MediaController::setLevel(float level)
{
    if (changeTo(m_level, level))
        Q_EMIT levelChanged();
}

void MediaController::setLiveTranscription(const QString &text)
{
    if (changeTo(m_liveTranscription, text))
        Q_EMIT liveTranscriptionChanged();
}

void MediaController::setMicPermissionDenied(bool denied)
{
    if (changeTo(m_micPermissionDenied, denied))
        Q_EMIT micPermissionDeniedChanged();
}

QCoro::Task<> MediaController::startMic()
{
    // An earlier call is still awaiting access. Clearing the flag undoes a stopMic made during
    // that wait, so the earlier start goes on to open the microphone.
    if (m_micStarting) {
        // A stop came in while this start waited; the user wants the microphone again.
        m_micStartAbandoned = false;
        co_return;
    }
    if (m_micStream)
        co_return;
    if (!m_devices.microphone)
        co_return;

    // These are set before the await so that a stopMic during it can mark this start abandoned.
    m_micStarting = true;
    m_micStartAbandoned = false;
    m_micMissing = false;
    QPointer<MediaController> self(this);
    auto asking = m_devices.microphone->requestAccess();
    const bool granted = co_await asking;
    // The controller was destroyed while access was being asked; no member may be touched.
    if (!self)
        co_return;
    m_micStarting = false;
    // A stopMic came in while access was pending, so no stream is opened.
    if (m_micStartAbandoned)
        co_return;
    if (!granted) {
        setMicPermissionDenied(true);
        OrvantaLog::error(QStringLiteral("mic.denied"));
        co_return;
    }

    OrvantaLog::crumb(QStringLiteral("mic.start"));
    std::unique_ptr<AudioInput::Stream> stream = m_devices.microphone->open();
    const double reported = stream->sampleRate();
    // A stream that reports 0 or a negative rate falls back to the recorder's default; the
    // recorder and the recognition request get the same rate.
    const double rate = reported > 0 ? reported : PCMRecorder::defaultSampleRate;
    m_recorder->setSampleRate(rate);
    m_recorder->setPaused(false);
    // Reset after the rate is set, so nothing from a previous run is kept.
    m_recorder->reset();
    setLiveTranscription(QString());

    // The language is read at each start, so a language switch applies from the next start on.
    const QString locale = recognitionLocale(m_languageCode ? m_languageCode() : QString());
    m_recognizer = m_devices.recognizers ? m_devices.recognizers(locale) : nullptr;
    m_recognitionRequest = std::make_shared<SpeechRecognitionRequest>(rate);
    if (m_recognizer) {
        if (m_recognizer->supportsOnDeviceRecognition())
            m_recognitionRequest->setRequiresOnDeviceRecognition(true);
        // The recogniser's thread; the task is cancelled before this object goes.
        m_recognitionTask = m_recognizer->recognize(m_recognitionRequest, [this](const QString &text) {
            // The text arrives on the recogniser's thread; the queued call applies it on this
            // object's thread.
            QMetaObject::invokeMethod(this, [this, text] { setLiveTranscription(text); }, Qt::QueuedConnection);
        });
    }

    // Each start gets a new run number. Levels still queued from an earlier run's tap carry an
    // older number and are dropped.
    const quint64 run = ++m_micRun;
    // The audio thread. The stream is destroyed before this object, and no tap runs after it.
    AudioInput::Stream::Tap tap = [this, run, recorder = m_recorder,
                                   request = m_recognitionRequest](std::span<const float> samples) {
        request->append(samples);
        const float rms = recorder->append(samples);
        QMetaObject::invokeMethod(
            this,
            [this, run, rms] {
                // A level from a stopped run would show a voice on a silent microphone.
                if (run == m_micRun && m_micOn)
                    setLevel(std::min(rms * 8.0f, 1.0f));
            },
            Qt::QueuedConnection);
    };

    const AudioInput::Stream::StartResult result = stream->start(std::move(tap));
    switch (result) {
    case AudioInput::Stream::StartResult::Started:
        setMicPermissionDenied(false);
        // Only a started stream is kept. That is what makes later startMic calls return early
        // until stopMic.
        m_micStream = std::move(stream);
        setMicOn(true);
        OrvantaLog::crumb(QStringLiteral("mic.on"), {{QStringLiteral("rate"), QString::number(qint64(rate))}});
        break;
    case AudioInput::Stream::StartResult::Refused:
        // The system would not open the microphone: that is this desktop's "denied".
        stream.reset();
        endRecognition();
        setMicPermissionDenied(true);
        setMicOn(false);
        OrvantaLog::error(QStringLiteral("mic.denied"));
        break;
    case AudioInput::Stream::StartResult::NoDevice:
    case AudioInput::Stream::StartResult::Failed: {
        setMicPermissionDenied(false);
        // Only NoDevice sets micMissing; a failure of another kind leaves it false.
        m_micMissing = result == AudioInput::Stream::StartResult::NoDevice;
        // Read before the reset below destroys the stream.
        const QString reason = stream->errorString();
        stream.reset();
        setMicOn(false);
        OrvantaLog::error(QStringLiteral("mic.start.fail ") + reason);
        break;
    }
    }
}

void MediaController::endRecognition()
{
    // The request is told its audio has ended before the task is cancelled. The task is then
    // released before the request and recogniser it uses.
    if (m_recognitionRequest)
        m_recognitionRequest->endAudio();
    if (m_recognitionTask)
        m_recognitionTask->cancel();
    m_recognitionTask.reset();
    m_recognitionRequest.reset();
    m_recognizer.reset();
}

void MediaController::stopMic()
{
    // A start still awaiting access has nothing open yet; the flag keeps it from opening later.
    if (m_micStarting)
        m_micStartAbandoned = true;
    endRecognition();
    m_micStream.reset();
    setMicOn(false);
    setLevel(0);
    m_recorder->reset();
    m_recorder->setPaused(false);
}

QCoro::Task<> MediaController::startCamera()
{
    if (!m_devices.camera)
        co_return;
    // Cleared at every start, so cameraMissing reflects only the latest attempt.
    m_cameraMissing = false;
    QPointer<MediaController> self(this);
    auto asking = m_devices.camera->requestAccess();
    const bool granted = co_await asking;
    if (!self)
        co_return;
    if (!granted) {
        OrvantaLog::error(QStringLiteral("cam.denied"));
        co_return;
    }

    OrvantaLog::crumb(QStringLiteral("cam.start"));
    // The camera's thread; the grabber only swaps a reference under its lock.
    const auto result = m_devices.camera->start([frames = m_frames](const CameraFramePtr &frame) {
        frames->setFrame(frame);
    });
    switch (result) {
    case CameraDevice::StartResult::Started:
        setCameraOn(true);
        OrvantaLog::crumb(QStringLiteral("cam.on"));
        break;
    case CameraDevice::StartResult::NoCamera:
        m_cameraMissing = true;
        setCameraOn(false);
        break;
    case CameraDevice::StartResult::Refused:
        // The system would not open the camera: that is this desktop's "denied".
        setCameraOn(false);
        OrvantaLog::error(QStringLiteral("cam.denied"));
        break;
    }
}

void MediaController::stopCamera()
{
    if (m_devices.camera)
        m_devices.camera->stop();
    setCameraOn(false);
    // Cleared so captureJPEG cannot return a frame from before the stop.
    m_frames->clear();
    finishPhoto(std::nullopt);
}

QCoro::Task<std::optional<QByteArray>> MediaController::captureJPEG()
{
    // A camera that is off returns nothing at once, without the retry wait.
    if (!m_cameraOn)
        co_return std::nullopt;
    const auto logFrame = [](const QByteArray &jpeg) {
        OrvantaLog::crumb(QStringLiteral("cam.jpeg.frame"), {{QStringLiteral("bytes"), QString::number(jpeg.size())}});
    };
    if (std::optional<QByteArray> jpeg = m_frames->jpeg()) {
        logFrame(*jpeg);
        co_return jpeg;
    }

    // A camera just started may not have sent its first frame yet.
    QPointer<MediaController> self(this);
    // A whole wait: a coarse timer may fire up to 5 % early.
    QTimer pause;
    pause.setSingleShot(true);
    pause.setTimerType(Qt::PreciseTimer);
    // The timer lives in the coroutine frame; with the default it waits 280 ms.
    pause.start(m_frameRetryDelay);
    co_await pause;
    if (!self)
        co_return std::nullopt;
    if (std::optional<QByteArray> jpeg = m_frames->jpeg()) {
        logFrame(*jpeg);
        co_return jpeg;
    }

    OrvantaLog::warn(QStringLiteral("cam.jpeg.no_frame"));
    auto photo = stillPhoto();
    co_return co_await photo;
}

QCoro::Task<std::optional<QByteArray>> MediaController::stillPhoto()
{
    // Only a request made while no photo is pending starts a capture; later ones await the same
    // future.
    if (!m_photo) {
        if (!m_devices.camera || !m_devices.camera->canCapturePhoto())
            co_return std::nullopt;
        m_photo = std::make_unique<QPromise<std::optional<QByteArray>>>();
        m_photo->start();
        m_photoFuture = m_photo->future();
        // Example: capture 3 is pending and stopCamera finishes it, raising the counter to 4, so
        // the camera's later answer for 3 is ignored.
        const quint64 request = ++m_photoRequest;
        // Any thread; the answer is handed over here, and only the photo still awaited counts.
        m_devices.camera->capturePhoto([this, request](std::optional<QByteArray> jpeg) {
            QMetaObject::invokeMethod(
                this,
                [this, request, jpeg = std::move(jpeg)] {
                    if (request == m_photoRequest)
                        finishPhoto(jpeg);
                },
                Qt::QueuedConnection);
        });
    }
    // Every request made while this photo is pending gets it; none waits for another.
    QFuture<std::optional<QByteArray>> photo = m_photoFuture;
    co_return co_await photo;
}

void MediaController::finishPhoto(std::optional<QByteArray> jpeg)
{
    if (!m_photo)
        return;
    // Raised first, so an answer already queued for this photo no longer matches and is dropped.
    ++m_photoRequest;
    m_photo->addResult(std::move(jpeg));
    m_photo->finish();
    // With the promise gone, the next stillPhoto starts a new capture.
    m_photo.reset();
    m_photoFuture = {};
}

bool MediaController::cameraConnected() const
{
    return m_devices.camera && m_devices.camera->isConnected();
}

void MediaController::openSystemSettings(MediaType type)
{
    // Without a settings opener the request does nothing.
    if (!m_devices.settings)
        return;
    switch (type) {
    case MediaType::Audio:
        m_devices.settings->open(SystemSettingsOpener::Pane::Microphone);
        break;
    case MediaType::Video:
        m_devices.settings->open(SystemSettingsOpener::Pane::Camera);
        break;
    case MediaType::Other:
        m_devices.settings->open(SystemSettingsOpener::Pane::Privacy);
        break;
    }
}

} // namespace orvanta
