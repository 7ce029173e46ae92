#include "FakeSpeaker.h"

namespace orvanta::test {

namespace {

class FakePlayback : public AudioOutput::Playback
{
public:
    explicit FakePlayback(std::shared_ptr<FakeSpeaker::State> state) : m_state(std::move(state)) {}
    ~FakePlayback() override
    {
        m_state->source = nullptr;
        m_state->events.append(QStringLiteral("playback stopped"));
    }

private:
    std::shared_ptr<FakeSpeaker::State> m_state;
};

} // namespace

std::unique_ptr<AudioOutput::Playback> FakeSpeaker::play(const PcmFormat &format, QIODevice *source, QString *error)
{
    if (!m_state->refusal.isEmpty()) {
        *error = m_state->refusal;
        return nullptr;
    }
    m_state->format = format;
    m_state->source = source;
    ++m_state->plays;
    m_state->events.append(QStringLiteral("playback started"));
    return std::make_unique<FakePlayback>(m_state);
}

QByteArray FakeSpeaker::pull(State &state, qint64 bytes)
{
    return state.source ? state.source->read(bytes) : QByteArray();
}

FakeVoice::FakeVoice(std::shared_ptr<State> state, std::shared_ptr<FakeSpeaker::State> shared)
    : m_state(std::move(state)), m_shared(std::move(shared))
{
    ++m_state->created;
}

void FakeVoice::say(const QString &text)
{
    m_state->spoken.append(text);
    m_state->speaking = true;
    m_shared->events.append(QStringLiteral("say ") + text);
}

void FakeVoice::stop()
{
    m_state->speaking = false;
    m_shared->events.append(QStringLiteral("speech stopped"));
}

SpeechSynthesizer::Factory FakeVoice::factory(std::shared_ptr<State> state, std::shared_ptr<FakeSpeaker::State> shared)
{
    return [state, shared] { return std::make_unique<FakeVoice>(state, shared); };
}

} // namespace orvanta::test
