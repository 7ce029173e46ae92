#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

namespace KavrinStates {
Q_NAMESPACE
QML_NAMED_ELEMENT(KavrinState)

// What the assistant is doing at the moment. Never stored; its label comes from
// OrvantaL10n::stateLabel. C++ uses the lower-case cases. The capitalised aliases exist for
// the views only: QML reads an enumeration member only when its name begins with a capital
// (`model.state === KavrinState.Thinking`). A switch over the lower-case cases is complete.
enum class KavrinState {
    idle,        // nothing in progress
    listening,   // the microphone is open for a spoken turn
    thinking,    // a turn has been sent and the answer is awaited
    speaking,    // a reply is being played or spoken
    Idle = idle,
    Listening = listening,
    Thinking = thinking,
    Speaking = speaking,
};
Q_ENUM_NS(KavrinState)

} // namespace KavrinStates

using KavrinStates::KavrinState;

} // namespace orvanta
