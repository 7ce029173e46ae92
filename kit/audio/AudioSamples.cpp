#include "audio/AudioSamples.h"

#include <QtEndian>

#include <cmath>

namespace orvanta {

std::vector<float> AudioSamples::firstChannel(QByteArrayView pcm, const PcmFormat &format)
{
    const int frameBytes = format.bytesPerFrame();
    if (!format.isValid() || frameBytes <= 0)
        return {};
    const qsizetype frames = pcm.size() / frameBytes;
    std::vector<float> out;
    out.reserve(size_t(frames));
    const char *frame = pcm.data();
    for (qsizetype i = 0; i < frames; ++i, frame += frameBytes) {
        switch (format.sampleFormat()) {
        case PcmFormat::UInt8:
            out.push_back((float(quint8(*frame)) - 128.0f) / 128.0f);
            break;
        case PcmFormat::Int16:
            out.push_back(float(qFromLittleEndian<qint16>(frame)) / 32768.0f);
            break;
        case PcmFormat::Int32:
            out.push_back(float(double(qFromLittleEndian<qint32>(frame)) / 2147483648.0));
            break;
        case PcmFormat::Float:
            out.push_back(qFromLittleEndian<float>(frame));
            break;
        default:
            return {};
        }
    }
    return out;
}

float AudioSamples::rms(std::span<const float> samples)
{
    if (samples.empty())
        return 0;
    double sumOfSquares = 0;
    for (const float x : samples)
        sumOfSquares += double(x) * double(x);
    return float(std::sqrt(sumOfSquares / double(samples.size())));
}

} // namespace orvanta
