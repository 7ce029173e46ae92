#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

namespace EngineInstalls {
Q_NAMESPACE
QML_NAMED_ELEMENT(EngineInstall)

// Whether the engine program is on this computer, as far as the app can tell: found where it
// is looked for (or answering, wherever it was started from), missing once a boot has ended
// without it, and still being checked until then.
enum class EngineInstall {
    Checking,
    Found,
    Missing,
};
Q_ENUM_NS(EngineInstall)

} // namespace EngineInstalls

using EngineInstalls::EngineInstall;

} // namespace orvanta
