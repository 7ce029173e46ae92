#include "audio/QtAudioInput.h"

#include "audio/AudioSamples.h"
#include "audio/QtAudioError.h"
#include "audio/QtPcmFormat.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

namespace orvanta {

namespace {

// Owned by the GUI thread, like the QAudioSource inside it: Qt's backends read the device on
// their own thread and hand the buffered audio over here, so the tap runs between events and
// a stop is final the moment the source is stopped.
class QtAudioInputStream final : public AudioInput::Stream
{
public:
    explicit QtAudioInputStream(QAudioDevice device) : m_device(std::move(device)) {}

    ~QtAudioInputStream() override
    {
        if (m_source) {
            QObject::disconnect(m_readyRead);
            m_source->stop();
        }
    }

    double sampleRate() const override
    {
        return m_device.isNull() ? 0 : m_device.preferredFormat().sampleRate();
    }

    StartResult start(Tap tap) override
    {
        if (m_device.isNull()) {
            m_error = QStringLiteral("No microphone is connected");
            return StartResult::NoDevice;
        }
        // The device's own layout, as float when it can deliver that; any other sample
        // format is converted here, so the tap always gets floats.
        QAudioFormat format = m_device.preferredFormat();
        if (format.sampleRate() <= 0)
            format.setSampleRate(48000);
        QAudioFormat floats = format;
        floats.setSampleFormat(QAudioFormat::Float);
        if (m_device.isFormatSupported(floats))
            format = floats;

        m_format = format;
        m_pcmFormat = fromQt(format);
        m_tap = std::move(tap);
        m_source = std::make_unique<QAudioSource>(m_device, format);
        m_io = m_source->start();
        const QAudio::Error error = m_source->error();
        if (!m_io || error != QAudio::NoError) {
            m_error = QtAudioError::describe(error == QAudio::NoError ? QAudio::OpenError : error);
            m_io = nullptr;
            m_source->stop();
            m_source.reset();
            return error == QAudio::OpenError || error == QAudio::NoError ? StartResult::Refused
                                                                            : StartResult::Failed;
        }
        m_readyRead = QObject::connect(m_io, &QIODevice::readyRead, m_io, [this] { readAvailable(); });
        return StartResult::Started;
    }

    QString errorString() const override { return m_error; }

private:
    void readAvailable()
    {
        m_pending += m_io->readAll();
        const int frameBytes = m_format.bytesPerFrame();
        const qsizetype whole = frameBytes > 0 ? m_pending.size() - m_pending.size() % frameBytes : 0;
        if (whole == 0)
            return;
        const std::vector<float> samples = AudioSamples::firstChannel(QByteArrayView(m_pending).first(whole), m_pcmFormat);
        m_pending.remove(0, whole);
        if (!samples.empty())
            m_tap(samples);
    }

    QAudioDevice m_device;
    QAudioFormat m_format;
    PcmFormat m_pcmFormat;
    Tap m_tap;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_io = nullptr;   // owned by m_source
    QMetaObject::Connection m_readyRead;
    QByteArray m_pending;
    QString m_error;
};

} // namespace

QCoro::Task<bool> QtAudioInput::requestAccess()
{
    co_return true;
}

std::unique_ptr<AudioInput::Stream> QtAudioInput::open()
{
    return std::make_unique<QtAudioInputStream>(QMediaDevices::defaultAudioInput());
}

} // namespace orvanta
