#pragma once

#include "audio/AudioOutput.h"
#include "audio/SpeechSynthesizer.h"

#include <QIODevice>
#include <QStringList>

#include <memory>

namespace orvanta::test {

// An in-memory speaker: records what it is asked to play and pulls the source only when the
// test says so, as a sink would. `events` is shared with FakeVoice, to see the order of
// stops and starts.
class FakeSpeaker : public AudioOutput
{
public:
    struct State
    {
        QString refusal;   // non-empty: play() fails with it
        PcmFormat format;
        QIODevice *source = nullptr;
        int plays = 0;
        QStringList events;
    };

    explicit FakeSpeaker(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    std::unique_ptr<Playback> play(const PcmFormat &format, QIODevice *source, QString *error) override;

    // What a sink would read next: up to `bytes` from the playing source.
    static QByteArray pull(State &state, qint64 bytes);

private:
    std::shared_ptr<State> m_state;
};

// An in-memory system voice with a chosen list of languages.
class FakeVoice : public SpeechSynthesizer
{
public:
    struct State
    {
        QList<QLocale> locales;
        int created = 0;
        std::optional<QLocale> chosen;
        QStringList spoken;
        bool speaking = false;
    };

    FakeVoice(std::shared_ptr<State> state, std::shared_ptr<FakeSpeaker::State> shared);

    QList<QLocale> availableLocales() const override { return m_state->locales; }
    void setLocale(const QLocale &locale) override { m_state->chosen = locale; }
    void say(const QString &text) override;
    void stop() override;

    static SpeechSynthesizer::Factory factory(std::shared_ptr<State> state, std::shared_ptr<FakeSpeaker::State> shared);

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<FakeSpeaker::State> m_shared;
};

} // namespace orvanta::test
