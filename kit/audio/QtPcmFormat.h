#pragma once

#include "audio/PcmFormat.h"

#include <QAudioFormat>

namespace orvanta {

// Between our PCM layout and Qt Multimedia's, inside the media module.
inline QAudioFormat toQt(const PcmFormat &format)
{
    QAudioFormat qt;
    qt.setSampleRate(format.sampleRate());
    qt.setChannelCount(format.channelCount());
    switch (format.sampleFormat()) {
    case PcmFormat::UInt8: qt.setSampleFormat(QAudioFormat::UInt8); break;
    case PcmFormat::Int16: qt.setSampleFormat(QAudioFormat::Int16); break;
    case PcmFormat::Int32: qt.setSampleFormat(QAudioFormat::Int32); break;
    case PcmFormat::Float: qt.setSampleFormat(QAudioFormat::Float); break;
    case PcmFormat::Unknown: qt.setSampleFormat(QAudioFormat::Unknown); break;
    }
    return qt;
}

inline PcmFormat fromQt(const QAudioFormat &qt)
{
    PcmFormat format;
    format.setSampleRate(qt.sampleRate());
    format.setChannelCount(qt.channelCount());
    switch (qt.sampleFormat()) {
    case QAudioFormat::UInt8: format.setSampleFormat(PcmFormat::UInt8); break;
    case QAudioFormat::Int16: format.setSampleFormat(PcmFormat::Int16); break;
    case QAudioFormat::Int32: format.setSampleFormat(PcmFormat::Int32); break;
    case QAudioFormat::Float: format.setSampleFormat(PcmFormat::Float); break;
    default: format.setSampleFormat(PcmFormat::Unknown); break;
    }
    return format;
}

} // namespace orvanta
