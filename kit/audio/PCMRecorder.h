#pragma once

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <optional>
#include <span>
#include <vector>

namespace orvanta {

// The microphone's sample buffer: mono float samples as the input delivers them, the newest
// 576,000 at most (12 s at 48 kHz), turned into a 16-bit mono WAV on demand.
//
// `append` runs on the audio thread; everything else on the GUI thread. The lock guards only
// the samples and is held for a copy, never for encoding. `paused` and `sampleRate` are
// atomics: the audio thread reads the pause flag while the GUI thread flips it, and a buffer
// already in flight at that moment may still be kept or dropped.
class PCMRecorder
{
public:
    static constexpr qsizetype maxSamples = 576000;
    // Fewer samples than this (50 ms at 48 kHz, plus one) make no WAV.
    static constexpr qsizetype minimumWavSamples = 2401;
    static constexpr double defaultSampleRate = 48000;

    // Keeps a copy of `samples` unless paused, dropping the oldest beyond `maxSamples`, and
    // returns their root-mean-square value either way, so the level follows the voice while
    // the recorder is paused.
    float append(std::span<const float> samples);

    // Takes every sample out. The WAV of them when there were at least `minimumWavSamples`,
    // otherwise nothing; the samples are gone in both cases.
    std::optional<QByteArray> consumeWav();

    // Drops every sample; the storage stays allocated for the next recording.
    void reset();

    qsizetype count() const;

    bool paused() const { return m_paused.load(std::memory_order_acquire); }
    void setPaused(bool paused) { m_paused.store(paused, std::memory_order_release); }

    double sampleRate() const { return m_sampleRate.load(std::memory_order_acquire); }
    void setSampleRate(double rate) { m_sampleRate.store(rate, std::memory_order_release); }

    // 16-bit mono little-endian PCM in a 44-byte RIFF header. A sample of 1 or more (or NaN)
    // becomes 32767; anything else max(x, -1) × 32767 truncated toward zero, so the most
    // negative value written is -32767.
    static QByteArray wav(std::span<const float> samples, double sampleRate);

private:
    std::vector<float> takeAll();

    mutable QMutex m_lock;
    // A ring of up to maxSamples: m_count samples starting at m_start, oldest first. Trimming
    // the oldest is then an index move, not a 2 MB shift under the lock.
    std::vector<float> m_ring;
    qsizetype m_start = 0;
    qsizetype m_count = 0;

    std::atomic<bool> m_paused{false};
    std::atomic<double> m_sampleRate{defaultSampleRate};
};

} // namespace orvanta
