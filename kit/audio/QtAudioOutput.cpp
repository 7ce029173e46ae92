/*
 * Plays a pulled source on the default output device. play builds a QAudioSink in the requested
 * format and starts it reading from the source. On success it wraps the sink in a QtPlayback,
 * whose destruction stops the sink. On failure it fills in the error and returns nothing.
 */
#include "audio/QtAudioOutput.h"

#include "audio/QtAudioError.h"
#include "audio/QtPcmFormat.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>

namespace orvanta {

namespace {

class QtPlayback final : public AudioOutput::Playback
{
public:
    explicit QtPlayback(std::unique_ptr<QAudioSink> sink) : m_sink(std::move(sink)) {}
    ~QtPlayback() override { m_sink->stop(); }

private:
    std::unique_ptr<QAudioSink> m_sink;
};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

std::unique_ptr<AudioOutput::Playback> QtAudioOutput::play(const PcmFormat &format, QIODevice *source,
                                                           QString *error)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        setError(error, QStringLiteral("No audio output is connected"));
        return nullptr;
    }
    auto sink = std::make_unique<QAudioSink>(device, toQt(format));
    sink->start(source);
    // A sink that ends up stopped without any error code is reported as an open error, so a failed
    // start always comes with a reason.
    if (sink->error() != QAudio::NoError || sink->state() == QAudio::StoppedState) {
        setError(error, QtAudioError::describe(sink->error() == QAudio::NoError ? QAudio::OpenError : sink->error()));
        sink->stop();
        return nullptr;
    }
    return std::make_unique<QtPlayback>(std::move(sink));
}

} // namespace orvanta
