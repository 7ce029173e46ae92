#include "audio/AudioOutput.h"

#include "audio/QtAudioOutput.h"

namespace orvanta {

AudioOutput::~AudioOutput() = default;
AudioOutput::Playback::~Playback() = default;

std::unique_ptr<AudioOutput> AudioOutput::system()
{
    return std::make_unique<QtAudioOutput>();
}

} // namespace orvanta
