#pragma once

#include "PrepaintedItem.h"

#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The chat window's background (QML `NeuralBackgroundView`): the still node graph of
// NeuralBackgroundLayout, painted anew only when the size changes (on a worker thread: it is as
// large as the conversation). Transparent between the nodes and edges, and it takes no clicks:
// they reach whatever lies beneath.
class NeuralBackgroundView : public PrepaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit NeuralBackgroundView(QQuickItem *parent = nullptr);

protected:
    Painting painting() const override;
};

} // namespace orvanta
