#pragma once

#include "runtime/EngineStep.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// One line of the boot screen's checks: `id` ("binary", "models", "health", "ram"), `title`,
// `ok` and `detail`.
struct EngineStepValue : EngineStep
{
    Q_GADGET
    QML_VALUE_TYPE(engineStep)
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString title READ titleText)
    Q_PROPERTY(bool ok READ ok)
    Q_PROPERTY(QString detail READ detailText)

public:
    EngineStepValue()
        : EngineStep({}, {}, false, {})
    {
    }
    EngineStepValue(const EngineStep &step)
        : EngineStep(step)
    {
    }

    QString idText() const { return id(); }
    QString titleText() const { return title(); }
    QString detailText() const { return detail(); }
};

} // namespace orvanta
