#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// A disc filled with an angular gradient, blurred into a glow (QML `AngularGlow`): the
// thinking spinner's ring. The colours run clockwise from the right-hand side, evenly spaced
// around the circle; turning the glow is the item's own `rotation`. The disc of `discSize` sits
// in the middle of the item, which should leave room for the blur around it
// (`discSize + 2 × ImageBlur::reach(blurRadius)` either way); the picture is made once per size.
class AngularGlow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QColor> colors READ colors WRITE setColors NOTIFY colorsChanged)
    Q_PROPERTY(qreal discSize READ discSize WRITE setDiscSize NOTIFY discSizeChanged)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY blurRadiusChanged)

public:
    explicit AngularGlow(QQuickItem *parent = nullptr);

    QList<QColor> colors() const { return m_colors; }
    void setColors(const QList<QColor> &colors);
    qreal discSize() const { return m_discSize; }
    void setDiscSize(qreal size);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);

    // The glow at `size` device pixels, with `scale` device pixels to a point.
    static QImage render(const QList<QColor> &colors, qreal discSize, qreal blurRadius, QSize size, qreal scale);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorsChanged();
    void discSizeChanged();
    void blurRadiusChanged();

private:
    void updateImplicitSize();

    QList<QColor> m_colors;
    qreal m_discSize = 0;
    qreal m_blurRadius = 0;
};

} // namespace orvanta
