#pragma once

#include "audio/AudioOutput.h"
#include "audio/SpeechSynthesizer.h"
#include "audio/WavAudio.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvanta {

class MeteredPcmSource;

// The assistant's voice: plays the engine's reply audio (the bytes of a WAV file) with a live
// level, ends the playback by itself shortly after the audio's end, and speaks a reply with
// the system voice when the engine sent no audio. One sound at a time: every start first
// stops whatever plays or speaks. GUI thread only.
//
// The audio is played from memory, never from a file: the reply is the user's conversation
// and has no business in a shared temporary folder.
class KavrinAudioLevel : public QObject
{
    Q_OBJECT

public:
    // (microphone level, reply level). This object measures no microphone: the first is 0.
    using LevelHandler = std::function<void(float microphone, float reply)>;

    // With the system's speaker and voice.
    explicit KavrinAudioLevel(QObject *parent = nullptr);
    KavrinAudioLevel(std::unique_ptr<AudioOutput> output, SpeechSynthesizer::Factory synthesizers,
                     QObject *parent = nullptr);
    ~KavrinAudioLevel() override;

    // Stops whatever sounds, then starts playing `data` and returns at once. Throws
    // AudioPlaybackError when the bytes are not a WAV it can read or the output will not
    // start; the object is then idle.
    void playTTS(const QByteArray &data);
    // The same with the audio already read (WavAudio::parse), which a caller can do on another
    // thread: throws AudioPlaybackError only when the output will not start.
    void playTTS(WavAudio audio);
    // Stops playback or local speech, whichever runs; the level goes to 0 and onChange hears
    // (0, 0). Harmless when nothing sounds.
    void stopTTS();
    // Stops whatever sounds, then speaks `text` with the first system voice of "es-MX",
    // "es-ES" and "en-US" (the default voice without any), whatever the interface language.
    void speakLocal(const QString &text);

    // min(rms × 6, 1) of the newest chunk played; 0 when nothing plays.
    float ttsLevel() const { return m_ttsLevel; }
    const LevelHandler &onChange() const { return m_onChange; }
    void setOnChange(LevelHandler handler) { m_onChange = std::move(handler); }

    bool isPlaying() const { return m_playback != nullptr; }
    bool isSpeaking() const { return m_localSynth != nullptr; }
    // The delay of the armed end-of-playback timer, if one is armed.
    std::optional<std::chrono::milliseconds> pendingEnd() const;

    // When a playback of `seconds` ends: 0.05 s after the audio, never before 0.2 s.
    static std::chrono::milliseconds endDelay(double seconds);
    // The voice language to use among `available`, by the order above.
    static std::optional<QLocale> preferredVoiceLocale(const QList<QLocale> &available);
    // The reply level of a chunk's rms.
    static float replyLevel(float rms);

private:
    // Plays `audio`, nothing sounding.
    void start(WavAudio audio);
    void showLevel(quint64 playback, float rms);

    std::unique_ptr<AudioOutput> m_output;
    SpeechSynthesizer::Factory m_synthesizers;

    // The source outlives the playback that reads it (members go in reverse order).
    std::unique_ptr<MeteredPcmSource> m_source;
    std::unique_ptr<AudioOutput::Playback> m_playback;
    // Which playback a posted level belongs to: a level of a stopped one is dropped.
    quint64 m_playbackId = 0;
    QTimer m_ttsTimer;
    std::unique_ptr<SpeechSynthesizer> m_localSynth;

    float m_ttsLevel = 0;
    LevelHandler m_onChange;
};

} // namespace orvanta
