#pragma once

#include <QMutex>

#include <functional>
#include <span>

namespace orvanta {

// The microphone audio handed to a live recogniser. The audio thread appends; a recogniser,
// if one runs, receives the samples through its receiver; without one they are dropped.
class SpeechRecognitionRequest
{
public:
    using Receiver = std::function<void(std::span<const float> samples)>;

    explicit SpeechRecognitionRequest(double sampleRate) : m_sampleRate(sampleRate) {}

    double sampleRate() const { return m_sampleRate; }
    // Partial results are always wanted: the voice view shows the words as they come.
    bool shouldReportPartialResults() const { return true; }
    bool requiresOnDeviceRecognition() const;
    void setRequiresOnDeviceRecognition(bool required);

    // Any thread. Ignored once the audio has ended.
    void append(std::span<const float> samples);
    void endAudio();
    bool audioEnded() const;

    // Set by the recogniser that reads this request; an empty one detaches it.
    void setReceiver(Receiver receiver);

private:
    const double m_sampleRate;
    mutable QMutex m_lock;
    Receiver m_receiver;
    bool m_ended = false;
    bool m_onDevice = false;
};

} // namespace orvanta
