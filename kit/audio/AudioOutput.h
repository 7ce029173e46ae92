#pragma once

#include "audio/PcmFormat.h"

#include <QIODevice>
#include <QString>

#include <memory>

namespace orvanta {

// The speaker, as the reply player sees it. The system's is QtAudioOutput; tests put an
// in-memory one in its place.
class AudioOutput
{
public:
    // One sound being played; destroying it stops it, and the source is never read again.
    class Playback
    {
    public:
        virtual ~Playback() = default;
    };

    virtual ~AudioOutput() = default;

    // Starts pulling PCM in `format` from `source` (open for reading, outliving the playback).
    // Nothing, with the reason in `error`, when the output cannot play it.
    virtual std::unique_ptr<Playback> play(const PcmFormat &format, QIODevice *source, QString *error) = 0;

    static std::unique_ptr<AudioOutput> system();
};

} // namespace orvanta
