#pragma once

#include <QObject>

#include <functional>

namespace orvanta {

// The desktop's choice of less motion: GNOME's "enable-animations", read through GSettings.
// GIO is loaded when the setting is first read, not linked: linked, it and the libraries it
// brings would be loaded and relocated before main(), on the way to the first frame.
class DesktopMotion
{
public:
    DesktopMotion() = delete;

    // Blocking. True when "enable-animations" is installed and switched off; false everywhere
    // else, and when GIO cannot be loaded.
    static bool reducesMotion();

    // Reads the setting on a thread of its own and hands the answer to `answer` on the
    // application's thread (where `receiver` lives), unless the receiver is gone by then.
    static void read(QObject *receiver, std::function<void(bool)> answer);
};

} // namespace orvanta
