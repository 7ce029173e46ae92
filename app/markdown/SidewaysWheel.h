#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// Takes the wheel events that mean "sideways" over the area it covers: a horizontal wheel (or a
// touchpad's sideways swipe), and Shift with the wheel, as desktops scroll sideways. It says how
// far, in pixels (`scrolled`; positive to see more on the right), and takes the event. Every other
// wheel event goes on to what lies under it, so the conversation still scrolls with the wheel
// over a code block. Disabled, it takes none.
class SidewaysWheel : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SidewaysWheel(QQuickItem *parent = nullptr);

    // How far one step of a wheel (15 degrees) goes, as the code blocks always scrolled.
    static constexpr qreal pixelsPerStep = 40;

Q_SIGNALS:
    void scrolled(qreal pixels);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace orvanta
