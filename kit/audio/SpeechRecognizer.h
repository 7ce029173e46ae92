#pragma once

#include "audio/SpeechRecognitionRequest.h"

#include <QString>

#include <functional>
#include <memory>

namespace orvanta {

// A live speech recogniser for one locale ("es-ES", "en-US"), fed from the microphone.
class SpeechRecognizer
{
public:
    // A running recognition. Once cancel() returns (or the task is destroyed), its result
    // handler is never called again.
    class Task
    {
    public:
        virtual ~Task();
        virtual void cancel() = 0;
    };

    // The best transcription so far, partial or final, on the recogniser's own thread.
    using ResultHandler = std::function<void(const QString &text)>;
    // The recogniser for a locale, or nothing when none is installed for it.
    using Factory = std::function<std::unique_ptr<SpeechRecognizer>(const QString &locale)>;

    virtual ~SpeechRecognizer();

    virtual bool supportsOnDeviceRecognition() const = 0;
    virtual std::unique_ptr<Task> recognize(std::shared_ptr<SpeechRecognitionRequest> request,
                                            ResultHandler onResult) = 0;

    // This system's recognisers. A Linux desktop has no recogniser service to ask, so every
    // locale gets none: recording and the level go on, and the engine transcribes the WAV.
    static Factory system();
};

} // namespace orvanta
