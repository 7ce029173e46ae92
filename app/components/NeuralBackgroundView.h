#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The chat window's background (QML `NeuralBackgroundView`): the still node graph of
// NeuralBackgroundLayout, painted anew only when the size changes. Transparent between the
// nodes and edges, and it takes no clicks: they reach whatever lies beneath.
class NeuralBackgroundView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit NeuralBackgroundView(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;
};

} // namespace orvanta
