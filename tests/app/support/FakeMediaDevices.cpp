/*
 * Fakes for the microphone, camera and speech recognition. Their behaviour comes from shared State
 * objects that a test holds and sets, and they count calls and keep callbacks in that state. Tests
 * drive them through static helpers: release answers a held access request, while play, deliver
 * and say call the stored tap, frame handler or result handler. Each of those three runs on a new
 * thread joined before returning, so the callback runs off the test's thread yet has finished when
 * the helper returns.
 */
#include "FakeMediaDevices.h"

#include <QCoro/QCoroFuture>

#include <thread>

namespace orvanta::test {

namespace {

// A stream counts in `running` only from a successful start until it is destroyed, when it also
// drops the tap so play reaches nothing.
class FakeStream : public AudioInput::Stream
{
public:
    explicit FakeStream(std::shared_ptr<FakeMicrophone::State> state) : m_state(std::move(state)) {}
    ~FakeStream() override
    {
        if (m_running) {
            --m_state->running;
            m_state->tap = nullptr;
        }
    }

    double sampleRate() const override { return m_state->sampleRate; }
    // The tap is stored only when the state's outcome is Started; any other outcome is returned
    // without keeping it.
    StartResult start(Tap tap) override
    {
        if (m_state->outcome == StartResult::Started) {
            m_running = true;
            ++m_state->running;
            m_state->tap = std::move(tap);
        }
        return m_state->outcome;
    }
    QString errorString() const override { return m_state->error; }

private:
    std::shared_ptr<FakeMicrophone::State> m_state;
    bool m_running = false;
};

// `live` counts tasks in existence. cancel drops the result handler, so say after a cancel reaches
// nothing.
class FakeTask : public SpeechRecognizer::Task
{
public:
    explicit FakeTask(std::shared_ptr<FakeRecognizers::State> state) : m_state(std::move(state)) { ++m_state->live; }
    ~FakeTask() override { --m_state->live; }
    void cancel() override
    {
        ++m_state->cancelled;
        m_state->onResult = nullptr;
    }

private:
    std::shared_ptr<FakeRecognizers::State> m_state;
};

class FakeRecognizer : public SpeechRecognizer
{
public:
    explicit FakeRecognizer(std::shared_ptr<FakeRecognizers::State> state) : m_state(std::move(state)) {}

    bool supportsOnDeviceRecognition() const override { return m_state->onDevice; }
    // The receiver holds only a weak_ptr to the state, so it counts samples only while the state
    // still exists.
    std::unique_ptr<Task> recognize(std::shared_ptr<SpeechRecognitionRequest> request, ResultHandler onResult) override
    {
        m_state->request = request;
        m_state->onResult = std::move(onResult);
        std::weak_ptr<FakeRecognizers::State> weak = m_state;
        request->setReceiver([weak](std::span<const float> samples) {
            if (auto state = weak.lock())
                state->samplesHeard += qsizetype(samples.size());
        });
        return std::make_unique<FakeTask>(m_state);
    }

private:
    std::shared_ptr<FakeRecognizers::State> m_state;
};

} // namespace

// When a gate is set, the answer waits on the promise's future until release; otherwise
// grantAccess is returned at once.
QCoro::Task<bool> FakeMicrophone::requestAccess()
{
    ++m_state->accessRequests;
    if (m_state->accessGate) {
        QFuture<bool> answer = m_state->accessGate->future();
        const bool granted = co_await answer;
        co_return granted;
    }
    co_return m_state->grantAccess;
}

std::unique_ptr<AudioInput::Stream> FakeMicrophone::open()
{
    ++m_state->opened;
    return std::make_unique<FakeStream>(m_state);
}

void FakeMicrophone::holdAccess(State &state)
{
    state.accessGate = std::make_shared<QPromise<bool>>();
    // Started so its future stays running until release finishes it.
    state.accessGate->start();
}

void FakeMicrophone::release(State &state, bool granted)
{
    // Called after holdAccess, since the gate is used without a check. Moving it out means later
    // requests answer from grantAccess instead of waiting.
    const std::shared_ptr<QPromise<bool>> gate = std::move(state.accessGate);
    gate->addResult(granted);
    gate->finish();
}

void FakeMicrophone::play(State &state, const std::vector<float> &samples)
{
    // The captured references stay valid because the thread is joined before play returns.
    std::thread audio([&state, &samples] {
        if (state.tap)
            state.tap(samples);
    });
    audio.join();
}

QCoro::Task<bool> FakeCamera::requestAccess()
{
    co_return m_state->grantAccess;
}

CameraDevice::StartResult FakeCamera::start(FrameHandler onFrame)
{
    ++m_state->starts;
    if (m_state->outcome == StartResult::Started)
        m_state->onFrame = std::move(onFrame);
    return m_state->outcome;
}

void FakeCamera::stop()
{
    ++m_state->stops;
    m_state->onFrame = nullptr;
    // Photos asked for are answered, as the camera interface promises.
    const std::vector<PhotoHandler> pending = std::exchange(m_state->photoRequests, {});
    for (const PhotoHandler &done : pending)
        done(std::nullopt);
}

void FakeCamera::deliver(State &state, const CameraFramePtr &frame)
{
    std::thread camera([&state, &frame] {
        if (state.onFrame)
            state.onFrame(frame);
    });
    camera.join();
}

SpeechRecognizer::Factory FakeRecognizers::factory(std::shared_ptr<State> state)
{
    // Every locale asked for is recorded, and one not in `installed` gives no recognizer.
    return [state](const QString &locale) -> std::unique_ptr<SpeechRecognizer> {
        state->asked.append(locale);
        if (!state->installed.contains(locale))
            return nullptr;
        return std::make_unique<FakeRecognizer>(state);
    };
}

void FakeRecognizers::say(State &state, const QString &text)
{
    // Runs the result handler on another thread and joins it; a cancelled task leaves no handler
    // to call.
    std::thread recogniser([&state, &text] {
        if (state.onResult)
            state.onResult(text);
    });
    recogniser.join();
}

} // namespace orvanta::test
