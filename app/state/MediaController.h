#pragma once

#include "SystemSettingsOpener.h"
#include "audio/AudioInput.h"
#include "audio/CameraDevice.h"
#include "audio/FrameGrabber.h"
#include "audio/PCMRecorder.h"
#include "audio/SpeechRecognizer.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvanta {

// How the assistant hears and sees the user: the microphone recorded into a bounded buffer
// (turned into a WAV for a spoken turn), its level, the live transcription, the camera's
// newest frame as JPEG with a still photo as fallback, and the privacy settings of a refused
// device. GUI thread; the audio tap, the recogniser and the camera hand what they produce
// over with queued calls. Nothing here talks to the engine.
class MediaController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application state owns the media controller.")
    Q_PROPERTY(bool micOn READ micOn NOTIFY micOnChanged)
    Q_PROPERTY(bool cameraOn READ cameraOn NOTIFY cameraOnChanged)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(QString liveTranscription READ liveTranscription WRITE setLiveTranscription
                   NOTIFY liveTranscriptionChanged)
    Q_PROPERTY(bool micPermissionDenied READ micPermissionDenied NOTIFY micPermissionDeniedChanged)

public:
    enum class MediaType { Audio, Video, Other };
    Q_ENUM(MediaType)

    struct Devices
    {
        std::unique_ptr<AudioInput> microphone;
        std::unique_ptr<CameraDevice> camera;
        SpeechRecognizer::Factory recognizers;
        std::unique_ptr<SystemSettingsOpener> settings;

        // This machine's microphone, camera, recognisers and settings programs.
        static Devices system();
    };

    // The interface language code ("es", "en"), read at every microphone start.
    using LanguageCode = std::function<QString()>;

    static constexpr std::chrono::milliseconds defaultFrameRetryDelay{280};

    MediaController(Devices devices, LanguageCode languageCode, QObject *parent = nullptr,
                    std::chrono::milliseconds frameRetryDelay = defaultFrameRetryDelay);
    ~MediaController() override;

    bool micOn() const { return m_micOn; }
    bool cameraOn() const { return m_cameraOn; }
    // min(rms × 8, 1) of the newest microphone buffer.
    float level() const { return m_level; }
    QString liveTranscription() const { return m_liveTranscription; }
    // The voice turn empties it after taking it.
    void setLiveTranscription(const QString &text);
    bool micPermissionDenied() const { return m_micPermissionDenied; }
    // The last start found no such device connected (a refusal or another failure is not this).
    bool micMissing() const { return m_micMissing; }
    bool cameraMissing() const { return m_cameraMissing; }

    // Starts recording and live transcription: micOn on success, micPermissionDenied when the
    // microphone is refused. A start while one is starting or running returns at once.
    QCoro::Task<> startMic();
    // Tears the microphone down (a start still waiting for access is abandoned): micOn false,
    // level 0, an empty unpaused recorder. The transcription is left as it is.
    void stopMic();

    // cameraOn on success; a refusal only logs.
    QCoro::Task<> startCamera();
    // cameraOn false and no newest frame; a still photo still pending gets nothing.
    void stopCamera();

    // The newest camera frame as JPEG; without one, a second try after the retry delay, then
    // a still photo; nothing when the camera is off or no picture can be had. Requests made
    // while a still photo is pending share it.
    QCoro::Task<std::optional<QByteArray>> captureJPEG();

    // Whether a camera is connected, asked anew at each call (nothing is opened).
    Q_INVOKABLE bool cameraConnected() const;

    // Opens the desktop's settings for the microphone, the camera or privacy in general.
    Q_INVOKABLE void openSystemSettings(orvanta::MediaController::MediaType type);

    PCMRecorder &recorder() { return *m_recorder; }
    FrameGrabber &frames() { return *m_frames; }

    // "es-ES" for a language code beginning with "es", otherwise "en-US".
    static QString recognitionLocale(const QString &languageCode);

Q_SIGNALS:
    void micOnChanged();
    void cameraOnChanged();
    void levelChanged();
    void liveTranscriptionChanged();
    void micPermissionDeniedChanged();

private:
    void setMicOn(bool on);
    void setCameraOn(bool on);
    void setLevel(float level);
    void setMicPermissionDenied(bool denied);
    void endRecognition();
    QCoro::Task<std::optional<QByteArray>> stillPhoto();
    void finishPhoto(std::optional<QByteArray> jpeg);

    Devices m_devices;
    LanguageCode m_languageCode;
    const std::chrono::milliseconds m_frameRetryDelay;

    // Shared with the audio tap and the camera's frame handler, which hold them strongly.
    std::shared_ptr<PCMRecorder> m_recorder = std::make_shared<PCMRecorder>();
    std::shared_ptr<FrameGrabber> m_frames = std::make_shared<FrameGrabber>();

    // The running microphone, and the recognition of the current run.
    std::unique_ptr<SpeechRecognizer> m_recognizer;
    std::shared_ptr<SpeechRecognitionRequest> m_recognitionRequest;
    std::unique_ptr<SpeechRecognizer::Task> m_recognitionTask;
    std::unique_ptr<AudioInput::Stream> m_micStream;
    bool m_micStarting = false;
    bool m_micStartAbandoned = false;
    // Which microphone run a posted level belongs to.
    quint64 m_micRun = 0;

    // The still photo being taken, shared by every request made meanwhile.
    std::unique_ptr<QPromise<std::optional<QByteArray>>> m_photo;
    QFuture<std::optional<QByteArray>> m_photoFuture;
    quint64 m_photoRequest = 0;

    bool m_micOn = false;
    bool m_cameraOn = false;
    float m_level = 0;
    QString m_liveTranscription;
    bool m_micPermissionDenied = false;
    bool m_micMissing = false;
    bool m_cameraMissing = false;
};

} // namespace orvanta
