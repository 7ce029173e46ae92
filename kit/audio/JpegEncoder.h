#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace orvanta {

// Camera pictures leave the app as JPEG at quality 82.
class JpegEncoder
{
public:
    JpegEncoder() = delete;

    static constexpr int quality = 82;

    // Nothing for a null image or when the encoder fails.
    static std::optional<QByteArray> encode(const QImage &image);
};

} // namespace orvanta
