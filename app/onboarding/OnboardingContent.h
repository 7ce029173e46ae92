#pragma once

#include "HardwareAudit.h"
#include "OnboardingDownloads.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Its Q_INVOKABLE members take an AppModel: the meta-object code needs the whole class, whatever
// order the moc files are compiled in.
Q_MOC_INCLUDE("AppModel.h")

namespace orvanta {

class AppModel;

// The onboarding card's texts that are built from what the user typed, and its downloads table
// (QML singleton `OnboardingContent`). Every method takes the interface language code, so a
// binding that calls one follows a change of language:
//     text: OnboardingContent.tourTitle(coordinator.userName, coordinator.assistantName, false, L10n.code)
// Spanish texts for a code beginning with "es", English otherwise. Names are shown exactly as
// given.
class OnboardingContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit OnboardingContent(QObject *parent = nullptr);

    // The assistant-name question as rich text: the user's name shown literally (markup and
    // Markdown in it are text), the default name "Orvanta" in bold.
    Q_INVOKABLE QString assistantQuestion(const QString &userName, const QString &languageCode) const;
    // "What will you primarily use <assistant> for?"
    Q_INVOKABLE QString discoveryHeading(const QString &assistantName, const QString &languageCode) const;
    // "All set, <user>! Your assistant <assistant> is ready. Here are the core skills:"; while
    // the engine program is missing, that the assistant needs it instead.
    Q_INVOKABLE QString tourTitle(const QString &userName, const QString &assistantName, bool engineMissing,
                                  const QString &languageCode) const;

    // The hardware check for this machine, what is known of the engine program and whether the
    // download tool is installed; the view passes the engine's and the tool's observed values
    // so that its binding follows them.
    Q_INVOKABLE orvanta::HardwareAudit audit(orvanta::AppModel *model, orvanta::EngineInstalls::EngineInstall engine,
                                             const QString &engineLocation, const QString &installHint,
                                             bool hubToolFound, const QString &languageCode) const;

    // The downloads stage for the model files' state. The view passes every observed value it
    // depends on (`lastError` is undefined or null when there is none; `health` is the model's
    // last health report, read for its components; `engine` what is known of the engine
    // program); the embedding model's file is checked on each call.
    Q_INVOKABLE orvanta::OnboardingDownloads downloads(orvanta::AppModel *model, bool downloading, double downloadProgress,
                                                       const QString &downloadLabel, bool modelOnDisk,
                                                       const QVariant &lastError, const QString &activeFile,
                                                       bool preparing, const QVariant &health,
                                                       orvanta::EngineInstalls::EngineInstall engine,
                                                       const QString &languageCode) const;
};

} // namespace orvanta
