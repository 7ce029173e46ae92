#pragma once

#include <QImage>

#include <memory>

namespace orvanta {

// One picture from the camera, as it arrived: turned into an image only when a turn asks for
// it. The camera's own frames live in the media module; tests make them from images.
class CameraFrame
{
public:
    virtual ~CameraFrame() = default;
    virtual bool isValid() const = 0;
    // The whole frame, unscaled and unrotated; a null image when it cannot be read.
    virtual QImage image() const = 0;
};

using CameraFramePtr = std::shared_ptr<const CameraFrame>;

} // namespace orvanta
