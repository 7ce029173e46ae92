#pragma once

#include <QImage>

namespace orvanta {

// A Gaussian blur for the soft glows the views paint (the software renderer has no blur
// effect): three box blurs in each direction, which come within a few percent of a Gaussian
// of standard deviation `sigma` pixels. Colour and alpha blur alike, so edges fade into
// transparency.
class ImageBlur
{
public:
    // The image blurred, as premultiplied ARGB32; unchanged for a sigma of 0 or less.
    static QImage gaussian(const QImage &image, double sigma);
    // How far beyond a shape its blur still shows (three standard deviations).
    static double reach(double sigma) { return 3 * sigma; }
};

} // namespace orvanta
