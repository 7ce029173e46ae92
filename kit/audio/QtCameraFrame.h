#pragma once

#include "audio/CameraFrame.h"

#include <QVideoFrame>

namespace orvanta {

// A frame from Qt Multimedia's video sink, held by reference until a turn asks for it.
class QtCameraFrame final : public CameraFrame
{
public:
    explicit QtCameraFrame(QVideoFrame frame) : m_frame(std::move(frame)) {}

    bool isValid() const override { return m_frame.isValid(); }
    QImage image() const override { return image(m_frame); }

    static QImage image(const QVideoFrame &frame);

private:
    QVideoFrame m_frame;
};

} // namespace orvanta
