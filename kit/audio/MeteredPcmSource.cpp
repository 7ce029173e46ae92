/*
 * Serves the reply's PCM from memory to whatever output pulls it, moving a read offset forward and
 * passing the rms of each copied chunk's first channel to the meter right after the copy, so the
 * level follows what was handed out; writes are refused.
 */
#include "audio/MeteredPcmSource.h"

#include "audio/AudioSamples.h"

#include <cstring>

namespace orvanta {

MeteredPcmSource::MeteredPcmSource(WavAudio audio, Meter meter, QObject *parent)
    : QIODevice(parent), m_audio(std::move(audio)), m_meter(std::move(meter))
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 MeteredPcmSource::bytesAvailable() const
{
    return m_audio.pcm().size() - m_offset + QIODevice::bytesAvailable();
}

qint64 MeteredPcmSource::readData(char *data, qint64 maxSize)
{
    const QByteArrayView pcm = m_audio.pcm();
    // The count is clamped to the range 0 to maxSize, so at the end of the audio the read returns
    // 0 and the meter is not called.
    const qint64 count = qBound<qint64>(0, pcm.size() - m_offset, maxSize);
    if (count == 0)
        return 0;
    std::memcpy(data, pcm.data() + m_offset, size_t(count));
    m_offset += count;
    if (m_meter)
        m_meter(AudioSamples::rms(AudioSamples::firstChannel(QByteArrayView(data, count), m_audio.format())));
    return count;
}

qint64 MeteredPcmSource::writeData(const char *, qint64)
{
    return -1;
}

} // namespace orvanta
