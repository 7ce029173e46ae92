#pragma once

#include "audio/CameraFrame.h"

#include <QColor>
#include <QSize>

#include <cstdlib>

namespace orvanta::test {

// A camera frame held as an image, as the camera's own frames are turned into one.
class ImageFrame final : public CameraFrame
{
public:
    explicit ImageFrame(QImage image) : m_image(std::move(image)) {}
    bool isValid() const override { return !m_image.isNull(); }
    QImage image() const override { return m_image; }

private:
    QImage m_image;
};

// A camera frame made in memory, as a camera would hand it over: 32-bit BGRA, the left half
// in `left`, the right half in `right`.
CameraFramePtr makeBgraFrame(QSize size, QColor left, QColor right);

// Whether two colours are alike after a JPEG or colour-space round trip.
inline bool nearColour(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace orvanta::test
