#pragma once

#include "audio/MediaModuleApi.h"

#include <QString>
#include <QStringList>

namespace orvanta {

// The media module (liborvanta_media.so), loaded the first time a microphone, speaker, camera
// or system voice is used: Qt Multimedia brings PulseAudio and its codecs with it, which every
// start-up would otherwise pay for before the window shows.
class MediaModule
{
public:
    MediaModule() = delete;

    static constexpr const char *fileName = "liborvanta_media.so";

    // Replaces the folders searched (ModuleLibrary::defaultFolders()); only before the first use.
    static void setFolders(const QStringList &folders);

    // The module's entry points, loading it on the first call (any thread); nothing, with the
    // reason in `error`, when it cannot be loaded. A failure is remembered and logged once.
    static const MediaModuleApi *api(QString *error = nullptr);
};

} // namespace orvanta
