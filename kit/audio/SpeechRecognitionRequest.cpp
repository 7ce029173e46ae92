#include "audio/SpeechRecognitionRequest.h"

#include <QMutexLocker>

namespace orvanta {

bool SpeechRecognitionRequest::requiresOnDeviceRecognition() const
{
    QMutexLocker locker(&m_lock);
    return m_onDevice;
}

void SpeechRecognitionRequest::setRequiresOnDeviceRecognition(bool required)
{
    QMutexLocker locker(&m_lock);
    m_onDevice = required;
}

void SpeechRecognitionRequest::append(std::span<const float> samples)
{
    QMutexLocker locker(&m_lock);
    if (!m_ended && m_receiver)
        m_receiver(samples);
}

void SpeechRecognitionRequest::endAudio()
{
    QMutexLocker locker(&m_lock);
    m_ended = true;
}

bool SpeechRecognitionRequest::audioEnded() const
{
    QMutexLocker locker(&m_lock);
    return m_ended;
}

void SpeechRecognitionRequest::setReceiver(Receiver receiver)
{
    QMutexLocker locker(&m_lock);
    m_receiver = std::move(receiver);
}

} // namespace orvanta
