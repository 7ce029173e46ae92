#pragma once

#include <QString>

namespace orvanta {

// Whether this computer has a camera the app could open, asked of the kernel directly (a
// video-capture device among /dev/video*), without loading the media module: the capabilities
// pane asks each time it is shown. A device the user may not open does not count.
class CameraPresence
{
public:
    CameraPresence() = delete;

    static bool anyCamera(const QString &deviceFolder = QStringLiteral("/dev"));
};

} // namespace orvanta
