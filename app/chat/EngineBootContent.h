#pragma once

#include "EngineBootState.h"
#include "EngineInstall.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The boot screen's table for QML (singleton `EngineBootContent`). The view passes every value
// it depends on, so its binding follows each of them:
//     EngineBootContent.state(model.booting, model.models.downloading, …, model.engineProblem,
//                             model.answersUnreadable, …, L10n.code)
class EngineBootContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit EngineBootContent(QObject *parent = nullptr);

    // `lastError` is the model files' optional text: undefined (or null) when there is none;
    // `engineProblem` and `answersUnreadable` are AppModel's ("" and false when none).
    Q_INVOKABLE orvanta::EngineBootState state(bool booting, bool downloading, double downloadProgress,
                                               const QString &downloadLabel, bool modelOnDisk, bool modelInRAM,
                                               const QVariant &lastError, const QString &engineProblem,
                                               bool answersUnreadable,
                                               orvanta::EngineInstalls::EngineInstall engineInstall,
                                               const QString &engineInstallHint, const QString &languageCode) const;
};

} // namespace orvanta
