#include "WavReader.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>

namespace orvanta::test {

std::optional<WavFile> readWav(const QByteArray &bytes, QString *error)
{
    const auto fail = [error](const char *why) -> std::optional<WavFile> {
        if (error)
            *error = QString::fromLatin1(why);
        return std::nullopt;
    };
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    char tag[4];
    WavFile wav;
    if (in.readRawData(tag, 4) != 4 || QByteArray(tag, 4) != "RIFF")
        return fail("no RIFF tag");
    in >> wav.riffSize;
    if (in.readRawData(tag, 4) != 4 || QByteArray(tag, 4) != "WAVE")
        return fail("no WAVE tag");
    bool haveFormat = false;
    while (!in.atEnd()) {
        quint32 chunkSize = 0;
        if (in.readRawData(tag, 4) != 4)
            return fail("truncated chunk id");
        in >> chunkSize;
        const QByteArray id(tag, 4);
        if (id == "fmt ") {
            in >> wav.formatTag >> wav.channels >> wav.sampleRate >> wav.byteRate >> wav.blockAlign
                >> wav.bitsPerSample;
            in.skipRawData(int(chunkSize) - 16);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat || wav.bitsPerSample != 16)
                return fail("data before format, or not 16-bit");
            wav.dataSize = chunkSize;
            for (quint32 i = 0; i < chunkSize / 2; ++i) {
                qint16 sample = 0;
                in >> sample;
                wav.samples.push_back(sample);
            }
            if (in.status() != QDataStream::Ok)
                return fail("data shorter than declared");
        } else {
            in.skipRawData(int(chunkSize + (chunkSize & 1)));
        }
    }
    if (!haveFormat)
        return fail("no format chunk");
    return wav;
}

QByteArray makeWav(quint16 encoding, quint16 bits, quint16 channels, quint32 rate, qint64 frames, double value,
                   bool extensible)
{
    QByteArray sound;
    QDataStream data(&sound, QIODevice::WriteOnly);
    data.setByteOrder(QDataStream::LittleEndian);
    data.setFloatingPointPrecision(QDataStream::SinglePrecision);
    for (qint64 i = 0; i < frames * channels; ++i) {
        if (encoding == 3) {
            data << float(value);
        } else if (bits == 8) {
            data << quint8(std::lround(128 + value * 127));
        } else if (bits == 16) {
            data << qint16(std::lround(value * 32767));
        } else if (bits == 24) {
            const qint32 v = qint32(std::lround(value * 8388607));
            data << quint8(v & 0xFF) << quint8((v >> 8) & 0xFF) << quint8((v >> 16) & 0xFF);
        } else {
            data << qint32(std::llround(value * 2147483647.0));
        }
    }

    QByteArray format;
    QDataStream fmt(&format, QIODevice::WriteOnly);
    fmt.setByteOrder(QDataStream::LittleEndian);
    const quint16 blockAlign = quint16(channels * bits / 8);
    fmt << quint16(extensible ? 0xFFFE : encoding) << channels << rate << quint32(rate * blockAlign) << blockAlign
        << bits;
    if (extensible) {
        fmt << quint16(22) << bits << quint32(0) << encoding;
        // The rest of the sub-format GUID.
        const char guidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, char(0x80), 0x00, 0x00, char(0xAA), 0x00, 0x38, char(0x9B), 0x71};
        fmt.writeRawData(guidTail, 14);
    }

    QByteArray out;
    QDataStream file(&out, QIODevice::WriteOnly);
    file.setByteOrder(QDataStream::LittleEndian);
    file.writeRawData("RIFF", 4);
    file << quint32(4 + 12 + 8 + format.size() + 8 + sound.size());
    file.writeRawData("WAVE", 4);
    // A chunk the player must step over.
    file.writeRawData("LIST", 4);
    file << quint32(3);
    file.writeRawData("abc\0", 4);
    file.writeRawData("fmt ", 4);
    file << quint32(format.size());
    file.writeRawData(format.constData(), int(format.size()));
    file.writeRawData("data", 4);
    file << quint32(sound.size());
    file.writeRawData(sound.constData(), int(sound.size()));
    return out;
}

} // namespace orvanta::test
