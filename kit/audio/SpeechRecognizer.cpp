#include "audio/SpeechRecognizer.h"

namespace orvanta {

SpeechRecognizer::~SpeechRecognizer() = default;
SpeechRecognizer::Task::~Task() = default;

SpeechRecognizer::Factory SpeechRecognizer::system()
{
    return [](const QString &) -> std::unique_ptr<SpeechRecognizer> { return nullptr; };
}

} // namespace orvanta
