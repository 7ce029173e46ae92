#pragma once

namespace orvanta {

// The layout of interleaved PCM: what the WAV reader finds, what the speaker is asked to play
// and what the level meter reads. Our own, so that nothing outside the media module needs the
// multimedia library (it is loaded when a device is first used, not at start-up).
class PcmFormat
{
public:
    enum SampleFormat { Unknown, UInt8, Int16, Int32, Float };

    int sampleRate() const { return m_sampleRate; }
    void setSampleRate(int rate) { m_sampleRate = rate; }
    int channelCount() const { return m_channelCount; }
    void setChannelCount(int count) { m_channelCount = count; }
    SampleFormat sampleFormat() const { return m_sampleFormat; }
    void setSampleFormat(SampleFormat format) { m_sampleFormat = format; }

    int bytesPerSample() const
    {
        switch (m_sampleFormat) {
        case UInt8: return 1;
        case Int16: return 2;
        case Int32:
        case Float: return 4;
        case Unknown: break;
        }
        return 0;
    }
    int bytesPerFrame() const { return bytesPerSample() * m_channelCount; }
    bool isValid() const { return m_sampleRate > 0 && m_channelCount > 0 && m_sampleFormat != Unknown; }

    friend bool operator==(const PcmFormat &, const PcmFormat &) = default;

private:
    int m_sampleRate = 0;
    int m_channelCount = 0;
    SampleFormat m_sampleFormat = Unknown;
};

} // namespace orvanta
