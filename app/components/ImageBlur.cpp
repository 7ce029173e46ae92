/*
 * Blurs an image with three successive box averages. Each average runs first along every row into
 * a scratch buffer, then along every column back into the image. boxWidths() picks the three odd
 * widths from sigma, and boxLine() does one running-sum pass along a line of any stride, so rows
 * and columns share it.
 */
#include "ImageBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace orvanta {

namespace {

// Widths of three boxes whose repeated average approximates a Gaussian of `sigma`
// (W. Jarosz, "Fast Image Convolutions").
std::array<int, 3> boxWidths(double sigma)
{
    constexpr int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    // The lower width is made odd so that a box has a centre pixel. For example, sigma 2 gives an
    // ideal of √17 ≈ 4.12, which floors to 4, giving lower 3 and upper 5.
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes)
        / (-4 * lower - 4);
    // m is how many passes use the lower width. With sigma 2, m = (48 − 27 − 36 − 9) / −16 = 1.5,
    // which rounds to 2, giving widths 3, 3 and 5.
    const int smaller = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[size_t(i)] = i < smaller ? lower : upper;
    return widths;
}

// One box average of `radius` along a line of `count` pixels, read `inStride` apart and written
// `outStride` apart; pixels beyond the ends count as transparent.
void boxLine(const QRgb *in, int inStride, QRgb *out, int outStride, int count, int radius)
{
    const int width = 2 * radius + 1;
    std::array<int, 4> sum{};
    const auto add = [&sum](QRgb p, int sign) {
        sum[0] += sign * qAlpha(p);
        sum[1] += sign * qRed(p);
        sum[2] += sign * qGreen(p);
        sum[3] += sign * qBlue(p);
    };
    // Primes the sum with the first radius+1 pixels, or fewer on a short line; the missing left
    // half counts as zero.
    for (int i = 0; i <= std::min(radius, count - 1); ++i)
        add(in[i * inStride], +1);
    for (int i = 0; i < count; ++i) {
        // Each channel is divided by the full width with rounding, even near the ends, so edges
        // fade toward transparency.
        out[i * outStride] = qRgba((sum[1] + width / 2) / width, (sum[2] + width / 2) / width,
                                (sum[3] + width / 2) / width, (sum[0] + width / 2) / width);
        const int entering = i + radius + 1;
        const int leaving = i - radius;
        if (entering < count)
            add(in[entering * inStride], +1);
        if (leaving >= 0)
            add(in[leaving * inStride], -1);
    }
}

} // namespace

QImage ImageBlur::gaussian(const QImage &image, double sigma)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || result.isNull())
        return result;
    const int w = result.width();
    const int h = result.height();
    // One w×h scratch buffer is reused by every pass: the row pass writes it packed, and the
    // column pass reads it with stride w.
    std::vector<QRgb> scratch(size_t(w) * size_t(h));
    auto *pixels = reinterpret_cast<QRgb *>(result.bits());
    // bytesPerLine may exceed w*4, so rows are addressed by their real stride in pixels.
    const int rowStride = int(result.bytesPerLine() / sizeof(QRgb));
    for (const int boxWidth : boxWidths(sigma)) {
        const int radius = (boxWidth - 1) / 2;
        for (int y = 0; y < h; ++y)
            boxLine(pixels + y * rowStride, 1, scratch.data() + size_t(y) * size_t(w), 1, w, radius);
        for (int x = 0; x < w; ++x)
            boxLine(scratch.data() + x, w, pixels + x, rowStride, h, radius);
    }
    return result;
}

} // namespace orvanta
