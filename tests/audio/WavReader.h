#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace orvanta::test {

// A WAV reader of the tests' own, written from the RIFF layout and sharing nothing with the
// app's encoder or parser: what the app writes is read back independently.
struct WavFile
{
    quint32 riffSize = 0;
    quint16 formatTag = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint32 byteRate = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
    quint32 dataSize = 0;
    std::vector<qint16> samples;   // 16-bit PCM only
};

std::optional<WavFile> readWav(const QByteArray &bytes, QString *error = nullptr);

// Builds a WAV for the player tests: `frames` frames of `value` (-1…1) in every channel.
// Encodings: 1 = integer PCM of `bits` (8, 16, 24, 32), 3 = 32-bit float; `extensible` wraps
// the format in the extensible header.
QByteArray makeWav(quint16 encoding, quint16 bits, quint16 channels, quint32 rate, qint64 frames, double value,
                   bool extensible = false);

} // namespace orvanta::test
