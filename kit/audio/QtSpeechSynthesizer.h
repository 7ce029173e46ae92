#pragma once

#include "audio/SpeechSynthesizer.h"

#include <memory>

class QTextToSpeech;

namespace orvanta {

// The system voice through Qt TextToSpeech (speech-dispatcher on desktops, flite where none
// runs). Without any engine it stays silent.
class QtSpeechSynthesizer final : public SpeechSynthesizer
{
public:
    QtSpeechSynthesizer();
    ~QtSpeechSynthesizer() override;

    QList<QLocale> availableLocales() const override;
    void setLocale(const QLocale &locale) override;
    void say(const QString &text) override;
    void stop() override;

private:
    std::unique_ptr<QTextToSpeech> m_speech;
};

} // namespace orvanta
