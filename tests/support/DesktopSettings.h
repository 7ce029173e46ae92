#pragma once

#include <QString>

namespace orvanta::test {

// The desktop's animation setting as GNOME stores it, for this process: GNOME's schema with
// its one key compiled into `folder`, and GSettings' key-file back end in a configuration
// folder of its own there holding the choice. Sets the process's environment for GSettings;
// false (with the reason added as a test failure) when it could not be put in place.
bool putDesktopAnimations(const QString &folder, bool animations);

} // namespace orvanta::test
