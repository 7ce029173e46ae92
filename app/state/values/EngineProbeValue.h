#pragma once

#include "EngineStepValue.h"
#include "QmlValues.h"

#include "runtime/EngineProbe.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The engine probe as the boot screen reads it: `binaryURL` (the engine executable's path,
// undefined when none was found), `steps` (an array of engineStep, in order) and `ready`
// (every step passed).
struct EngineProbeValue : EngineProbe
{
    Q_GADGET
    QML_VALUE_TYPE(engineProbe)
    Q_PROPERTY(QVariant binaryURL READ binaryURLValue)
    Q_PROPERTY(QVariantList steps READ stepsValue)
    Q_PROPERTY(bool ready READ ready)

public:
    EngineProbeValue()
        : EngineProbe(std::nullopt, {})
    {
    }
    EngineProbeValue(const EngineProbe &probe)
        : EngineProbe(probe)
    {
    }

    QVariant binaryURLValue() const { return qmlvalues::optional(binaryURL()); }
    QVariantList stepsValue() const { return qmlvalues::list<EngineStepValue>(steps()); }
};

} // namespace orvanta
