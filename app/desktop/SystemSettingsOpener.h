#pragma once

#include <memory>

namespace orvanta {

// Shows the desktop's settings for a device the user refused the app, so it can be allowed.
// The desktop's own is DesktopSettingsOpener; tests put a recording one in its place.
class SystemSettingsOpener
{
public:
    enum class Pane { Microphone, Camera, Privacy };

    virtual ~SystemSettingsOpener();

    // Whether a settings window was asked for; false where the desktop has none known.
    virtual bool open(Pane pane) = 0;

    static std::unique_ptr<SystemSettingsOpener> system();
};

} // namespace orvanta
