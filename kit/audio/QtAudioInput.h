#pragma once

#include "audio/AudioInput.h"

namespace orvanta {

// The default microphone through Qt Multimedia. There is no permission prompt on a Linux
// desktop: access is granted, and a microphone the system refuses to open reports Refused.
class QtAudioInput final : public AudioInput
{
public:
    QCoro::Task<bool> requestAccess() override;
    std::unique_ptr<Stream> open() override;
};

} // namespace orvanta
