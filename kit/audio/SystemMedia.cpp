// The system's devices. Each stands in for the media module's own until it is first used, so
// the module (and Qt Multimedia with it) is loaded then, not at start-up; when it cannot be
// loaded, each fails the way a missing device does, with the reason.
#include "audio/AudioInput.h"
#include "audio/AudioOutput.h"
#include "audio/CameraDevice.h"
#include "audio/CameraPresence.h"
#include "audio/MediaModule.h"
#include "audio/SpeechSynthesizer.h"

namespace orvanta {

namespace {

class UnloadedMicrophoneStream final : public AudioInput::Stream
{
public:
    explicit UnloadedMicrophoneStream(QString error) : m_error(std::move(error)) {}
    double sampleRate() const override { return 0; }
    StartResult start(Tap) override { return StartResult::Failed; }
    QString errorString() const override { return m_error; }

private:
    QString m_error;
};

class SystemMicrophone final : public AudioInput
{
public:
    QCoro::Task<bool> requestAccess() override
    {
        AudioInput *microphone = real(nullptr);
        // Without the module the refusal shows when the stream starts, as it does for
        // a system that asks nothing.
        if (!microphone)
            co_return true;
        auto asking = microphone->requestAccess();
        const bool granted = co_await asking;
        co_return granted;
    }

    std::unique_ptr<Stream> open() override
    {
        QString error;
        if (AudioInput *microphone = real(&error))
            return microphone->open();
        return std::make_unique<UnloadedMicrophoneStream>(error);
    }

private:
    AudioInput *real(QString *error)
    {
        if (!m_real) {
            if (const MediaModuleApi *api = MediaModule::api(error))
                m_real.reset(api->microphone());
        }
        return m_real.get();
    }

    std::unique_ptr<AudioInput> m_real;
};

class SystemSpeaker final : public AudioOutput
{
public:
    std::unique_ptr<Playback> play(const PcmFormat &format, QIODevice *source, QString *error) override
    {
        if (!m_real) {
            QString reason;
            const MediaModuleApi *api = MediaModule::api(&reason);
            if (!api) {
                if (error)
                    *error = reason;
                return nullptr;
            }
            m_real.reset(api->speaker());
        }
        return m_real->play(format, source, error);
    }

private:
    std::unique_ptr<AudioOutput> m_real;
};

class SystemCamera final : public CameraDevice
{
public:
    // Asked of the kernel: the pane that asks must not load the media module for it.
    bool isConnected() const override { return CameraPresence::anyCamera(); }

    QCoro::Task<bool> requestAccess() override
    {
        CameraDevice *camera = real();
        // Without the module there is no camera to ask about: start() says so.
        if (!camera)
            co_return true;
        auto asking = camera->requestAccess();
        const bool granted = co_await asking;
        co_return granted;
    }

    StartResult start(FrameHandler onFrame) override
    {
        CameraDevice *camera = real();
        return camera ? camera->start(std::move(onFrame)) : StartResult::NoCamera;
    }

    void stop() override
    {
        if (m_real)
            m_real->stop();
    }

    bool canCapturePhoto() const override { return m_real && m_real->canCapturePhoto(); }

    void capturePhoto(PhotoHandler done) override
    {
        if (!m_real) {
            done(std::nullopt);
            return;
        }
        m_real->capturePhoto(std::move(done));
    }

private:
    CameraDevice *real()
    {
        if (!m_real) {
            if (const MediaModuleApi *api = MediaModule::api())
                m_real.reset(api->camera());
        }
        return m_real.get();
    }

    std::unique_ptr<CameraDevice> m_real;
};

} // namespace

std::unique_ptr<AudioInput> AudioInput::system()
{
    return std::make_unique<SystemMicrophone>();
}

std::unique_ptr<AudioOutput> AudioOutput::system()
{
    return std::make_unique<SystemSpeaker>();
}

std::unique_ptr<CameraDevice> CameraDevice::system()
{
    return std::make_unique<SystemCamera>();
}

SpeechSynthesizer::Factory SpeechSynthesizer::system()
{
    // No voice without the module: the reply then stays silent, as with no speech engine.
    return []() -> std::unique_ptr<SpeechSynthesizer> {
        const MediaModuleApi *api = MediaModule::api();
        return api ? std::unique_ptr<SpeechSynthesizer>(api->voice()) : nullptr;
    };
}

} // namespace orvanta
