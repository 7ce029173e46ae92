#pragma once

#include "audio/PcmFormat.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvanta {

// A WAV file's sound, read from memory: integer PCM of 8, 16, 24 or 32 bits or 32-bit float,
// plain or in the extensible header. 24-bit samples are widened to 32 bits, the narrowest
// layout the audio output takes.
//
// The samples are not copied: they stay in the file's bytes, which the value shares (a long
// spoken answer is hundreds of megabytes of them). Only widened samples are made anew.
class WavAudio
{
public:
    // The sound in `bytes`, or nothing with the reason in `error`. `bytes` must own its data
    // (not QByteArray::fromRawData), since the value goes on sharing it.
    static std::optional<WavAudio> parse(const QByteArray &bytes, QString *error = nullptr);

    const PcmFormat &format() const { return m_format; }
    // Whole frames only; valid while this value (or a copy of it) lives.
    QByteArrayView pcm() const { return QByteArrayView(m_bytes).sliced(m_pcmBegin, m_pcmSize); }
    qint64 frameCount() const;
    // frames / sample rate, in seconds.
    double duration() const;

private:
    PcmFormat m_format;
    QByteArray m_bytes;   // the file, or the widened samples
    qsizetype m_pcmBegin = 0;
    qsizetype m_pcmSize = 0;
};

} // namespace orvanta
