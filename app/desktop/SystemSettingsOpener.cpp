/*
 * Supplies DesktopSettingsOpener as the default implementation behind the SystemSettingsOpener
 * interface.
 */
#include "SystemSettingsOpener.h"

#include "DesktopSettingsOpener.h"

namespace orvanta {

SystemSettingsOpener::~SystemSettingsOpener() = default;

std::unique_ptr<SystemSettingsOpener> SystemSettingsOpener::system()
{
    return std::make_unique<DesktopSettingsOpener>();
}

} // namespace orvanta
