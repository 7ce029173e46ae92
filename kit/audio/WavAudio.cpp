#include "audio/WavAudio.h"

#include <QtEndian>

namespace orvanta {

namespace {

constexpr quint16 formatPcm = 1;
constexpr quint16 formatFloat = 3;
constexpr quint16 formatExtensible = 0xFFFE;

std::optional<WavAudio> fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

QByteArray widen24(QByteArrayView data)
{
    const qsizetype samples = data.size() / 3;
    QByteArray out(samples * 4, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const uchar *>(data.data());
    char *dest = out.data();
    for (qsizetype i = 0; i < samples; ++i, in += 3, dest += 4) {
        const quint32 value = (quint32(in[0]) << 8) | (quint32(in[1]) << 16) | (quint32(in[2]) << 24);
        qToLittleEndian(value, dest);
    }
    return out;
}

} // namespace

std::optional<WavAudio> WavAudio::parse(const QByteArray &bytes, QString *error)
{
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    if (size < 12 || !bytes.startsWith("RIFF") || QByteArrayView(data + 8, 4) != "WAVE")
        return fail(error, QStringLiteral("not a WAV file"));

    bool haveFormat = false;
    quint16 tag = 0;
    quint16 channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    std::optional<QByteArrayView> sound;

    qsizetype at = 12;
    while (at + 8 <= size) {
        const QByteArrayView id(data + at, 4);
        const quint32 declared = qFromLittleEndian<quint32>(data + at + 4);
        const qsizetype body = at + 8;
        // A streamed file may declare more than it holds: take what is there.
        const qsizetype length = qMin<qsizetype>(qsizetype(declared), size - body);
        if (id == "fmt ") {
            if (length < 16)
                return fail(error, QStringLiteral("WAV format chunk too short"));
            tag = qFromLittleEndian<quint16>(data + body);
            channels = qFromLittleEndian<quint16>(data + body + 2);
            rate = qFromLittleEndian<quint32>(data + body + 4);
            bits = qFromLittleEndian<quint16>(data + body + 14);
            if (tag == formatExtensible) {
                if (length < 40)
                    return fail(error, QStringLiteral("WAV extensible format chunk too short"));
                // The sub-format GUID begins with the plain format tag.
                tag = qFromLittleEndian<quint16>(data + body + 24);
            }
            haveFormat = true;
        } else if (id == "data" && !sound) {
            sound = QByteArrayView(data + body, length);
        }
        at = body + length + (length & 1);
    }
    if (!haveFormat)
        return fail(error, QStringLiteral("WAV file without a format chunk"));
    if (!sound)
        return fail(error, QStringLiteral("WAV file without a data chunk"));
    if (channels == 0 || rate == 0 || rate > 768000)
        return fail(error, QStringLiteral("WAV file with %1 channels at %2 Hz").arg(channels).arg(rate));

    PcmFormat format;
    format.setChannelCount(channels);
    format.setSampleRate(int(rate));
    WavAudio audio;
    audio.m_bytes = bytes;
    audio.m_pcmBegin = sound->data() - data;
    if (tag == formatPcm && bits == 8) {
        format.setSampleFormat(PcmFormat::UInt8);
    } else if (tag == formatPcm && bits == 16) {
        format.setSampleFormat(PcmFormat::Int16);
    } else if (tag == formatPcm && bits == 24) {
        format.setSampleFormat(PcmFormat::Int32);
        audio.m_bytes = widen24(sound->first(sound->size() - sound->size() % (3 * channels)));
        audio.m_pcmBegin = 0;
        sound = QByteArrayView(audio.m_bytes);
    } else if (tag == formatPcm && bits == 32) {
        format.setSampleFormat(PcmFormat::Int32);
    } else if (tag == formatFloat && bits == 32) {
        format.setSampleFormat(PcmFormat::Float);
    } else {
        return fail(error, QStringLiteral("WAV encoding %1 with %2 bits is not supported").arg(tag).arg(bits));
    }
    audio.m_format = format;
    // Whole frames only.
    audio.m_pcmSize = sound->size() - sound->size() % format.bytesPerFrame();
    return audio;
}

qint64 WavAudio::frameCount() const
{
    const int frameBytes = m_format.bytesPerFrame();
    return frameBytes > 0 ? m_pcmSize / frameBytes : 0;
}

double WavAudio::duration() const
{
    return m_format.sampleRate() > 0 ? double(frameCount()) / double(m_format.sampleRate()) : 0;
}

} // namespace orvanta
