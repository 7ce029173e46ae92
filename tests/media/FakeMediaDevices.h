#pragma once

#include "MediaController.h"
#include "SystemSettingsOpener.h"
#include "audio/AudioInput.h"
#include "audio/CameraDevice.h"
#include "audio/SpeechRecognizer.h"

#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <memory>
#include <vector>

namespace orvanta::test {

// An in-memory microphone. The test decides the access answer (or holds it back), the rate
// and how a start ends, and plays buffers into the tap from a thread of its own.
class FakeMicrophone : public AudioInput
{
public:
    struct State
    {
        bool grantAccess = true;
        // While set, requestAccess() waits for it.
        std::shared_ptr<QPromise<bool>> accessGate;
        double sampleRate = 48000;
        Stream::StartResult outcome = Stream::StartResult::Started;
        QString error = QStringLiteral("No microphone is connected");
        int accessRequests = 0;
        int opened = 0;
        int running = 0;
        Stream::Tap tap;
    };

    explicit FakeMicrophone(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    QCoro::Task<bool> requestAccess() override;
    std::unique_ptr<Stream> open() override;

    // Holds requestAccess() until release().
    static void holdAccess(State &state);
    static void release(State &state, bool granted);
    // Plays `samples` into the running tap on another thread and waits for it.
    static void play(State &state, const std::vector<float> &samples);

private:
    std::shared_ptr<State> m_state;
};

// An in-memory camera: frames are delivered by the test, photos answered by the test.
class FakeCamera : public CameraDevice
{
public:
    struct State
    {
        bool connected = true;
        bool grantAccess = true;
        StartResult outcome = StartResult::Started;
        bool canPhoto = true;
        int starts = 0;
        int stops = 0;
        FrameHandler onFrame;
        std::vector<PhotoHandler> photoRequests;
    };

    explicit FakeCamera(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    bool isConnected() const override { return m_state->connected; }
    QCoro::Task<bool> requestAccess() override;
    StartResult start(FrameHandler onFrame) override;
    void stop() override;
    bool canCapturePhoto() const override { return m_state->canPhoto; }
    void capturePhoto(PhotoHandler done) override { m_state->photoRequests.push_back(std::move(done)); }

    // Hands `frame` to the frame handler from the camera's own thread.
    static void deliver(State &state, const CameraFramePtr &frame);

private:
    std::shared_ptr<State> m_state;
};

// Recognisers for the locales the test installs; results are sent from another thread.
class FakeRecognizers
{
public:
    struct State
    {
        QStringList installed;
        bool onDevice = true;
        QStringList asked;
        std::shared_ptr<SpeechRecognitionRequest> request;
        SpeechRecognizer::ResultHandler onResult;
        qsizetype samplesHeard = 0;
        int cancelled = 0;
        int live = 0;
    };

    static SpeechRecognizer::Factory factory(std::shared_ptr<State> state);
    static void say(State &state, const QString &text);
};

class RecordingSettingsOpener : public SystemSettingsOpener
{
public:
    explicit RecordingSettingsOpener(std::shared_ptr<QList<Pane>> opened) : m_opened(std::move(opened)) {}
    bool open(Pane pane) override
    {
        m_opened->append(pane);
        return true;
    }

private:
    std::shared_ptr<QList<Pane>> m_opened;
};

} // namespace orvanta::test
