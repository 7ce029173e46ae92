#include "audio/MediaModule.h"

#include "platform/ModuleLibrary.h"

namespace orvanta {

namespace {

ModuleLibrary &library()
{
    // Never destroyed: the module stays loaded for the life of the process, and devices it
    // made may still be let go by exit handlers.
    static ModuleLibrary *const instance = new ModuleLibrary(
        MediaModule::fileName, ORVANTA_MEDIA_MODULE_ENTRY,
        [](const void *table) {
            const auto *api = static_cast<const MediaModuleApi *>(table);
            return api->version == MediaModuleApi::currentVersion && api->microphone && api->speaker && api->camera
                && api->voice;
        },
        QStringLiteral("media.module.fail"));
    return *instance;
}

} // namespace

void MediaModule::setFolders(const QStringList &folders)
{
    library().setFolders(folders);
}

const MediaModuleApi *MediaModule::api(QString *error)
{
    QString reason;
    const auto *api = static_cast<const MediaModuleApi *>(library().api(&reason));
    if (!api && error)
        *error = QStringLiteral("Audio and camera support could not be loaded: ") + reason;
    return api;
}

} // namespace orvanta
