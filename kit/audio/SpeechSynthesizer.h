#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <memory>

namespace orvanta {

// The system voice that speaks a reply when the engine sent no audio. The system's is
// QtSpeechSynthesizer; tests put an in-memory one in its place.
class SpeechSynthesizer
{
public:
    using Factory = std::function<std::unique_ptr<SpeechSynthesizer>()>;

    virtual ~SpeechSynthesizer() = default;

    // The languages the system has voices for.
    virtual QList<QLocale> availableLocales() const = 0;
    virtual void setLocale(const QLocale &locale) = 0;
    // Returns at once; the speech runs until its end or stop().
    virtual void say(const QString &text) = 0;
    // At once, not at the next word.
    virtual void stop() = 0;

    static Factory system();
};

} // namespace orvanta
