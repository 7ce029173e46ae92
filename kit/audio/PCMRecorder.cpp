/*
 * Keeps the newest microphone samples in a fixed ring under a lock and turns them into a 16-bit
 * WAV. append writes from the audio thread, overwriting the oldest sample once the ring is full.
 * takeAll copies the ring out oldest first and empties it. wav builds the RIFF header and converts
 * each float.
 */
#include "audio/PCMRecorder.h"

#include "audio/AudioSamples.h"

#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace orvanta {

float PCMRecorder::append(std::span<const float> samples)
{
    const qsizetype n = qsizetype(samples.size());
    const float rms = AudioSamples::rms(samples);

    // The rms is taken before the pause check, so a paused or empty append still reports the level
    // without ever touching the lock.
    if (paused() || n == 0)
        return rms;

    // Only the newest maxSamples of this buffer can survive anyway.
    std::span<const float> kept = samples;
    if (n > maxSamples)
        kept = samples.last(maxSamples);

    QMutexLocker locker(&m_lock);
    // The storage is allocated only when the first sample is kept, and it is never shrunk; reset
    // and takeAll only move the indices.
    if (m_ring.empty())
        m_ring.resize(maxSamples);
    for (const float x : kept) {
        // Once the ring is full, the write lands on the oldest slot. For example, with start
        // 575999 and count 576000, end is 575999, and start then wraps to 0.
        const qsizetype end = (m_start + m_count) % maxSamples;
        m_ring[size_t(end)] = x;
        if (m_count < maxSamples)
            ++m_count;
        else
            m_start = (m_start + 1) % maxSamples;
    }
    return rms;
}

std::vector<float> PCMRecorder::takeAll()
{
    QMutexLocker locker(&m_lock);
    std::vector<float> taken;
    taken.reserve(size_t(m_count));
    // First the run from m_start up to the end of the storage, then the part that wrapped to index
    // 0. For example, start 575000 and count 2000 give 1000 samples from each part.
    const qsizetype firstPart = std::min(m_count, maxSamples - m_start);
    if (firstPart > 0) {
        taken.insert(taken.end(), m_ring.begin() + m_start, m_ring.begin() + m_start + firstPart);
        taken.insert(taken.end(), m_ring.begin(), m_ring.begin() + (m_count - firstPart));
    }
    m_start = 0;
    m_count = 0;
    return taken;
}

std::optional<QByteArray> PCMRecorder::consumeWav()
{
    const std::vector<float> taken = takeAll();
    // The samples are already taken out at this point, so a recording that is too short is
    // dropped, not kept for later.
    if (qsizetype(taken.size()) < minimumWavSamples)
        return std::nullopt;
    return wav(taken, sampleRate());
}

void PCMRecorder::reset()
{
    QMutexLocker locker(&m_lock);
    m_start = 0;
    m_count = 0;
}

qsizetype PCMRecorder::count() const
{
    QMutexLocker locker(&m_lock);
    return m_count;
}

namespace {

qint16 toInt16(float x)
{
    if (std::isnan(x) || x >= 1.0f)
        return 32767;
    // For example, -2 is clamped to -1 and gives -32767, and 0.5 gives 16383.5, which is truncated
    // to 16383.
    return qint16(std::trunc(std::max(x, -1.0f) * 32767.0f));
}

void putU32(char *at, quint32 value)
{
    qToLittleEndian(value, at);
}

void putU16(char *at, quint16 value)
{
    qToLittleEndian(value, at);
}

} // namespace

QByteArray PCMRecorder::wav(std::span<const float> samples, double sampleRate)
{
    const quint32 dataBytes = quint32(samples.size() * 2);
    const quint32 rate = quint32(sampleRate);
    QByteArray out(44 + qsizetype(dataBytes), Qt::Uninitialized);
    char *p = out.data();
    std::copy_n("RIFF", 4, p);
    // The RIFF size counts everything after its own first 8 bytes: the 36 remaining header bytes
    // plus the data.
    putU32(p + 4, 36 + dataBytes);
    std::copy_n("WAVE", 4, p + 8);
    std::copy_n("fmt ", 4, p + 12);
    // A 16-byte fmt chunk: format 1 (integer PCM), 1 channel, the rate, a byte rate of rate × 2, a
    // block align of 2 and 16 bits per sample.
    putU32(p + 16, 16);
    putU16(p + 20, 1);
    putU16(p + 22, 1);
    putU32(p + 24, rate);
    putU32(p + 28, rate * 2);
    putU16(p + 32, 2);
    putU16(p + 34, 16);
    std::copy_n("data", 4, p + 36);
    putU32(p + 40, dataBytes);
    char *sample = p + 44;
    for (const float x : samples) {
        qToLittleEndian(toInt16(x), sample);
        sample += 2;
    }
    return out;
}

} // namespace orvanta
