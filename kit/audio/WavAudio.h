#pragma once

#include "audio/PcmFormat.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvanta {

// A WAV file's sound, read from memory: integer PCM of 8, 16, 24 or 32 bits or 32-bit float,
// plain or in the extensible header. 24-bit samples are widened to 32 bits, the narrowest
// layout the audio output takes.
class WavAudio
{
public:
    // The sound in `bytes`, or nothing with the reason in `error`.
    static std::optional<WavAudio> parse(const QByteArray &bytes, QString *error = nullptr);

    const PcmFormat &format() const { return m_format; }
    const QByteArray &pcm() const { return m_pcm; }
    qint64 frameCount() const;
    // frames / sample rate, in seconds.
    double duration() const;

private:
    PcmFormat m_format;
    QByteArray m_pcm;
};

} // namespace orvanta
