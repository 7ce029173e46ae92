#include "audio/KavrinAudioLevel.h"

#include "audio/AudioPlaybackError.h"
#include "audio/MeteredPcmSource.h"
#include "audio/WavAudio.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace orvanta {

KavrinAudioLevel::KavrinAudioLevel(QObject *parent)
    : KavrinAudioLevel(AudioOutput::system(), SpeechSynthesizer::system(), parent)
{
}

KavrinAudioLevel::KavrinAudioLevel(std::unique_ptr<AudioOutput> output, SpeechSynthesizer::Factory synthesizers,
                                   QObject *parent)
    : QObject(parent), m_output(std::move(output)), m_synthesizers(std::move(synthesizers))
{
    m_ttsTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early and cut the reply's last words.
    m_ttsTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_ttsTimer, &QTimer::timeout, this, &KavrinAudioLevel::stopTTS);
}

KavrinAudioLevel::~KavrinAudioLevel()
{
    m_ttsTimer.stop();
    if (m_localSynth)
        m_localSynth->stop();
    m_playback.reset();
}

std::chrono::milliseconds KavrinAudioLevel::endDelay(double seconds)
{
    return std::chrono::milliseconds(std::llround(std::max(seconds + 0.05, 0.2) * 1000.0));
}

float KavrinAudioLevel::replyLevel(float rms)
{
    return std::min(rms * 6.0f, 1.0f);
}

std::optional<QLocale> KavrinAudioLevel::preferredVoiceLocale(const QList<QLocale> &available)
{
    static const QList<QLocale> preferred = {
        QLocale(QLocale::Spanish, QLocale::Mexico),
        QLocale(QLocale::Spanish, QLocale::Spain),
        QLocale(QLocale::English, QLocale::UnitedStates),
    };
    for (const QLocale &wanted : preferred) {
        for (const QLocale &locale : available) {
            if (locale.language() == wanted.language() && locale.territory() == wanted.territory())
                return locale;
        }
    }
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> KavrinAudioLevel::pendingEnd() const
{
    if (!m_ttsTimer.isActive())
        return std::nullopt;
    return m_ttsTimer.intervalAsDuration();
}

void KavrinAudioLevel::playTTS(const QByteArray &data)
{
    stopTTS();

    QString reason;
    std::optional<WavAudio> audio = WavAudio::parse(data, &reason);
    if (!audio)
        throw AudioPlaybackError(QStringLiteral("Reply audio is not readable: ") + reason);
    start(std::move(*audio));
}

void KavrinAudioLevel::playTTS(WavAudio audio)
{
    stopTTS();
    start(std::move(audio));
}

void KavrinAudioLevel::start(WavAudio audio)
{
    const quint64 id = ++m_playbackId;
    const PcmFormat format = audio.format();
    const double duration = audio.duration();
    // The output may read on another thread; the level reaches onChange on this one.
    auto source = std::make_unique<MeteredPcmSource>(std::move(audio), [this, id](float rms) {
        QMetaObject::invokeMethod(this, [this, id, rms] { showLevel(id, rms); }, Qt::QueuedConnection);
    });
    QString error;
    std::unique_ptr<AudioOutput::Playback> playback = m_output->play(format, source.get(), &error);
    if (!playback)
        throw AudioPlaybackError(QStringLiteral("Reply audio could not be played: ") + error);

    m_source = std::move(source);
    m_playback = std::move(playback);
    m_ttsTimer.start(endDelay(duration));
}

void KavrinAudioLevel::showLevel(quint64 playback, float rms)
{
    if (playback != m_playbackId || !m_playback)
        return;
    m_ttsLevel = replyLevel(rms);
    if (m_onChange)
        m_onChange(0, m_ttsLevel);
}

void KavrinAudioLevel::stopTTS()
{
    m_ttsTimer.stop();
    if (m_localSynth) {
        m_localSynth->stop();
        m_localSynth.reset();
    }
    m_playback.reset();
    m_source.reset();
    m_ttsLevel = 0;
    if (m_onChange)
        m_onChange(0, 0);
}

void KavrinAudioLevel::speakLocal(const QString &text)
{
    stopTTS();
    std::unique_ptr<SpeechSynthesizer> synth = m_synthesizers ? m_synthesizers() : nullptr;
    if (!synth)
        return;
    if (const std::optional<QLocale> locale = preferredVoiceLocale(synth->availableLocales()))
        synth->setLocale(*locale);
    synth->say(text);
    m_localSynth = std::move(synth);
}

} // namespace orvanta
