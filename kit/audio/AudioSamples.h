#pragma once

#include "audio/PcmFormat.h"

#include <QByteArrayView>

#include <span>
#include <vector>

namespace orvanta {

// Reading interleaved PCM the way the level meters and the recorder want it: the first
// channel only, as floats nominally between -1 and 1.
class AudioSamples
{
public:
    AudioSamples() = delete;

    // The first channel of every whole frame in `pcm`; empty for a format it cannot read.
    static std::vector<float> firstChannel(QByteArrayView pcm, const PcmFormat &format);

    // sqrt(sum of squares / count); 0 for no samples.
    static float rms(std::span<const float> samples);
};

} // namespace orvanta
