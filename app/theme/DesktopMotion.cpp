#include "DesktopMotion.h"

#include "log/OrvantaLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <dlfcn.h>
#include <gio/gio.h>

#include <optional>
#include <system_error>
#include <thread>

namespace orvanta {

namespace {

// GIO's entry points this needs, from the library loaded at run time (declared by GIO's own
// headers; nothing of it is linked).
struct Gio
{
    decltype(&::g_settings_schema_source_get_default) sourceGetDefault = nullptr;
    decltype(&::g_settings_schema_source_lookup) sourceLookup = nullptr;
    decltype(&::g_settings_schema_has_key) schemaHasKey = nullptr;
    decltype(&::g_settings_schema_unref) schemaUnref = nullptr;
    decltype(&::g_settings_new) settingsNew = nullptr;
    decltype(&::g_settings_get_boolean) getBoolean = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
};

// Loaded once and never unloaded: GLib's types cannot be unregistered.
const Gio *gio()
{
    static const std::optional<Gio> loaded = []() -> std::optional<Gio> {
        void *library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            OrvantaLog::warn(QStringLiteral("theme.motion.gio_missing error=") + QString::fromLocal8Bit(::dlerror()));
            return std::nullopt;
        }
        Gio entries;
        const auto resolve = [library](auto &entry, const char *name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(::dlsym(library, name));
            return entry != nullptr;
        };
        // g_object_unref comes from GObject, which GIO loads with itself.
        if (!resolve(entries.sourceGetDefault, "g_settings_schema_source_get_default")
            || !resolve(entries.sourceLookup, "g_settings_schema_source_lookup")
            || !resolve(entries.schemaHasKey, "g_settings_schema_has_key")
            || !resolve(entries.schemaUnref, "g_settings_schema_unref")
            || !resolve(entries.settingsNew, "g_settings_new")
            || !resolve(entries.getBoolean, "g_settings_get_boolean")
            || !resolve(entries.objectUnref, "g_object_unref")) {
            OrvantaLog::warn(QStringLiteral("theme.motion.gio_missing error=") + QString::fromLocal8Bit(::dlerror()));
            return std::nullopt;
        }
        return entries;
    }();
    return loaded ? &*loaded : nullptr;
}

bool readSetting()
{
    const Gio *g = gio();
    if (!g)
        return false;
    // Looked up first: GSettings aborts the process when asked for a schema it does not know.
    GSettingsSchemaSource *source = g->sourceGetDefault();
    if (!source)
        return false;
    GSettingsSchema *schema = g->sourceLookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema)
        return false;
    const bool known = g->schemaHasKey(schema, "enable-animations");
    g->schemaUnref(schema);
    if (!known)
        return false;
    GSettings *settings = g->settingsNew("org.gnome.desktop.interface");
    const bool animations = g->getBoolean(settings, "enable-animations");
    g->objectUnref(settings);
    return !animations;
}

} // namespace

bool DesktopMotion::reducesMotion()
{
    return readSetting();
}

void DesktopMotion::read(QObject *receiver, std::function<void(bool)> answer)
{
    // The answer is posted to the application object, which outlives any receiver, and dropped
    // there when the receiver has gone meanwhile: the receiver is never touched off its thread.
    const QPointer<QObject> to(receiver);
    const auto readAndAnswer = [to, answer = std::move(answer)] {
        const bool reduces = readSetting();
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [to, answer, reduces] {
                    if (to)
                        answer(reduces);
                },
                Qt::QueuedConnection);
    };
    try {
        std::thread(readAndAnswer).detach();
    } catch (const std::system_error &) {
        // No thread to read on: read here, answer as a thread would.
        readAndAnswer();
    }
}

} // namespace orvanta
