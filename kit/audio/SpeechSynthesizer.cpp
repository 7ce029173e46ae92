#include "audio/SpeechSynthesizer.h"

#include "audio/QtSpeechSynthesizer.h"

namespace orvanta {

SpeechSynthesizer::~SpeechSynthesizer() = default;

SpeechSynthesizer::Factory SpeechSynthesizer::system()
{
    return [] { return std::make_unique<QtSpeechSynthesizer>(); };
}

} // namespace orvanta
