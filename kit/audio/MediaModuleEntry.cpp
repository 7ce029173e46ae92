// The media module's one exported entry: the system's devices through Qt Multimedia and the
// system voice through Qt TextToSpeech.
#include "audio/MediaModuleApi.h"
#include "audio/QtAudioInput.h"
#include "audio/QtAudioOutput.h"
#include "audio/QtCameraDevice.h"
#include "audio/QtSpeechSynthesizer.h"

namespace {

const orvanta::MediaModuleApi api{
    orvanta::MediaModuleApi::currentVersion,
    []() -> orvanta::AudioInput * { return new orvanta::QtAudioInput; },
    []() -> orvanta::AudioOutput * { return new orvanta::QtAudioOutput; },
    []() -> orvanta::CameraDevice * { return new orvanta::QtCameraDevice; },
    []() -> orvanta::SpeechSynthesizer * { return new orvanta::QtSpeechSynthesizer; },
};

} // namespace

extern "C" __attribute__((visibility("default"))) const orvanta::MediaModuleApi *orvanta_media_module_api()
{
    return &api;
}
