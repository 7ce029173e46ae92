#pragma once

#include "audio/WavAudio.h"

#include <QByteArray>
#include <QIODevice>

#include <functional>

namespace orvanta {

// Reply audio played straight from memory: the output pulls PCM from here, and every chunk it
// takes is measured on its way out (rms of the first channel), so the level follows what is
// actually being played. Opened unbuffered, so nothing is read (or measured) ahead of the output.
class MeteredPcmSource final : public QIODevice
{
    Q_OBJECT

public:
    using Meter = std::function<void(float rms)>;

    MeteredPcmSource(WavAudio audio, Meter meter, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    const WavAudio m_audio;
    const Meter m_meter;
    qint64 m_offset = 0;
};

} // namespace orvanta
