#include "audio/QtSpeechSynthesizer.h"

#include <QTextToSpeech>

namespace orvanta {

QtSpeechSynthesizer::QtSpeechSynthesizer() : m_speech(std::make_unique<QTextToSpeech>()) {}

QtSpeechSynthesizer::~QtSpeechSynthesizer() = default;

QList<QLocale> QtSpeechSynthesizer::availableLocales() const
{
    return m_speech->availableLocales();
}

void QtSpeechSynthesizer::setLocale(const QLocale &locale)
{
    m_speech->setLocale(locale);
}

void QtSpeechSynthesizer::say(const QString &text)
{
    m_speech->say(text);
}

void QtSpeechSynthesizer::stop()
{
    m_speech->stop(QTextToSpeech::BoundaryHint::Immediate);
}

} // namespace orvanta
