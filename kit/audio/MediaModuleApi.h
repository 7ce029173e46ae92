#pragma once

// What the media module (the microphone, speaker, camera and system voice through Qt
// Multimedia and Qt TextToSpeech) hands the app when it is loaded. Both sides are built
// together, so the version only guards against a stray module of another build.

namespace orvanta {

class AudioInput;
class AudioOutput;
class CameraDevice;
class SpeechSynthesizer;

struct MediaModuleApi
{
    static constexpr int currentVersion = 1;

    int version = 0;
    // Each returns a new object that the caller owns.
    AudioInput *(*microphone)() = nullptr;
    AudioOutput *(*speaker)() = nullptr;
    CameraDevice *(*camera)() = nullptr;
    SpeechSynthesizer *(*voice)() = nullptr;
};

} // namespace orvanta

// The one symbol the module exports.
#define ORVANTA_MEDIA_MODULE_ENTRY "orvanta_media_module_api"
extern "C" {
using OrvantaMediaModuleEntry = const orvanta::MediaModuleApi *(*)();
}
