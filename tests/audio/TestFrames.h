#pragma once

#include <QColor>
#include <QSize>
#include <QVideoFrame>

namespace orvanta::test {

// A camera frame made in memory, as a camera would hand it over: 32-bit BGRA, the left half
// in `left`, the right half in `right`.
QVideoFrame makeBgraFrame(QSize size, QColor left, QColor right);

} // namespace orvanta::test
