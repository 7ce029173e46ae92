#pragma once

#include "OrvantaL10n.h"
#include "engine/KavrinClient.h"
#include "platform/Paths.h"
#include "runtime/MachineProfile.h"
#include "runtime/ModelCatalog.h"
#include "runtime/RuntimeSupervisor.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace orvanta {

// Everything AppModel takes from outside: addresses, folders, the clock, the desktop's
// languages. Every default is the real one, so `AppModel model;` is the application's model;
// tests replace what they must (a loopback engine, their own supervisor settings, a fixed
// clock, a Spanish desktop). These are test seams, not user settings. Add a seam for a new
// service here, with its real default, in the section of the part that uses it.
struct AppModelOptions
{
    // ---- Engine --------------------------------------------------------------------------
    // The engine the client talks to ("http://127.0.0.1:8787").
    QUrl engineBaseURL = KavrinClient::defaultBaseURL();
    // The separately installed engine the supervisor prefers (~/.local/opt/pelmora-core).
    QString preferredAppURL = RuntimeSupervisor::defaultPreferredAppURL();
    // Address, executable names, folders and waits of the supervisor.
    RuntimeSupervisor::Settings supervisor;

    // ---- Machine and catalog -------------------------------------------------------------
    // Where the hardware profile is read from.
    MachineProfile::Sources machine;
    // The model catalog (the bundled resource).
    QString catalogPath = ModelCatalog::bundledPath();

    // ---- Clock ---------------------------------------------------------------------------
    // The current time, for the session id, the user profile's dates and new chat lines.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // ---- Files ---------------------------------------------------------------------------
    // The per-user folder: "personality.json", "user_discovery.json".
    QString supportDir = Paths::appSupportDir();

    // ---- Language ------------------------------------------------------------------------
    // The desktop's preferred languages, most preferred first, for the first start's language.
    std::function<QStringList()> preferredLanguages = &OrvantaL10n::systemPreferredLanguages;
};

} // namespace orvanta
