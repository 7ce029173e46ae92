#pragma once

#include "audio/AudioOutput.h"

namespace orvanta {

// The default speaker through Qt Multimedia (a QAudioSink pulling from the source).
class QtAudioOutput final : public AudioOutput
{
public:
    std::unique_ptr<Playback> play(const PcmFormat &format, QIODevice *source, QString *error) override;
};

} // namespace orvanta
