#include "audio/AudioInput.h"

#include "audio/QtAudioInput.h"

namespace orvanta {

AudioInput::~AudioInput() = default;
AudioInput::Stream::~Stream() = default;

std::unique_ptr<AudioInput> AudioInput::system()
{
    return std::make_unique<QtAudioInput>();
}

} // namespace orvanta
