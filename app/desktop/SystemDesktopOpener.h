#pragma once

#include "DesktopOpener.h"

namespace orvanta {

// The desktop's own opener (xdg-open and the portal, through QDesktopServices).
class SystemDesktopOpener final : public DesktopOpener
{
public:
    bool openUrl(const QUrl &url) override;
};

} // namespace orvanta
