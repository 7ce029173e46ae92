#include "audio/MeteredPcmSource.h"

#include "audio/AudioSamples.h"

#include <cstring>

namespace orvanta {

MeteredPcmSource::MeteredPcmSource(QByteArray pcm, PcmFormat format, Meter meter, QObject *parent)
    : QIODevice(parent), m_pcm(std::move(pcm)), m_format(format), m_meter(std::move(meter))
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 MeteredPcmSource::bytesAvailable() const
{
    return m_pcm.size() - m_offset + QIODevice::bytesAvailable();
}

qint64 MeteredPcmSource::readData(char *data, qint64 maxSize)
{
    const qint64 count = qBound<qint64>(0, m_pcm.size() - m_offset, maxSize);
    if (count == 0)
        return 0;
    std::memcpy(data, m_pcm.constData() + m_offset, size_t(count));
    m_offset += count;
    if (m_meter)
        m_meter(AudioSamples::rms(AudioSamples::firstChannel(QByteArrayView(data, count), m_format)));
    return count;
}

qint64 MeteredPcmSource::writeData(const char *, qint64)
{
    return -1;
}

} // namespace orvanta
