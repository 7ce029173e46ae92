#include "audio/CameraDevice.h"

#include "audio/QtCameraDevice.h"

namespace orvanta {

CameraDevice::~CameraDevice() = default;

std::unique_ptr<CameraDevice> CameraDevice::system()
{
    return std::make_unique<QtCameraDevice>();
}

} // namespace orvanta
