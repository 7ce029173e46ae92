/*
 * Wraps the engine's health record so QML can read it as a value type. Each optional field goes
 * through qmlvalues::optional, so an absent field reaches the view as undefined rather than as a
 * zero or empty default. The components sub-record is flattened into a plain JavaScript object. A
 * HealthStatus converts in implicitly through the constructor, so code holding the record can hand
 * it straight to a property of this type.
 */
#pragma once

#include "QmlValues.h"

#include "engine/HealthStatus.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The engine's health record as the views read it: `model.health.status`, and each optional
// field undefined when the engine left it out; `components` is an object with the optional
// texts "llm", "stt", "tts", "rag" and "vision".
struct HealthStatusValue : HealthStatus
{
    Q_GADGET
    QML_VALUE_TYPE(healthStatus)
    Q_PROPERTY(QString status READ statusText)
    Q_PROPERTY(QVariant visionBusy READ visionBusyValue)
    Q_PROPERTY(QVariant watchSessions READ watchSessionsValue)
    Q_PROPERTY(QVariant droppedFrames READ droppedFramesValue)
    Q_PROPERTY(QVariant ramAvailableGb READ ramAvailableGbValue)
    Q_PROPERTY(QVariant ramTotalGb READ ramTotalGbValue)
    Q_PROPERTY(QVariant ramFreePct READ ramFreePctValue)
    Q_PROPERTY(QVariant diskFreeGb READ diskFreeGbValue)
    Q_PROPERTY(QVariant pressure READ pressureValue)
    Q_PROPERTY(QVariant degraded READ degradedValue)
    Q_PROPERTY(QVariant components READ componentsValue)
    Q_PROPERTY(QVariant timestamp READ timestampValue)

public:
    HealthStatusValue() = default;
    // Not explicit, so a HealthStatus converts to this type wherever one is expected; the record
    // becomes the base part unchanged.
    HealthStatusValue(const HealthStatus &record)
        : HealthStatus(record)
    {
    }

    // status is a plain string, not optional, so the view always gets a defined value for it.
    QString statusText() const { return status; }
    QVariant visionBusyValue() const { return qmlvalues::optional(visionBusy); }
    QVariant watchSessionsValue() const { return qmlvalues::optional(watchSessions); }
    QVariant droppedFramesValue() const { return qmlvalues::optional(droppedFrames); }
    QVariant ramAvailableGbValue() const { return qmlvalues::optional(ramAvailableGb); }
    QVariant ramTotalGbValue() const { return qmlvalues::optional(ramTotalGb); }
    QVariant ramFreePctValue() const { return qmlvalues::optional(ramFreePct); }
    QVariant diskFreeGbValue() const { return qmlvalues::optional(diskFreeGb); }
    QVariant pressureValue() const { return qmlvalues::optional(pressure); }
    QVariant degradedValue() const { return qmlvalues::optional(degraded); }
    QVariant timestampValue() const { return qmlvalues::optional(timestamp); }
    // The result is undefined when the engine sent no components at all. Otherwise it is an object
    // holding only the texts that are present: llm "ok" with the other four absent gives {llm:
    // "ok"}, and all five absent gives an empty object.
    QVariant componentsValue() const
    {
        if (!components)
            return {};
        QVariantMap map;
        const auto put = [&map](const char *key, const std::optional<QString> &text) {
            if (text)
                map.insert(QString::fromLatin1(key), *text);
        };
        put("llm", components->llm);
        put("stt", components->stt);
        put("tts", components->tts);
        put("rag", components->rag);
        put("vision", components->vision);
        return map;
    }
};

} // namespace orvanta
