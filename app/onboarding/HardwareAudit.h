#pragma once

#include "EngineInstall.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// What the onboarding's hardware check shows (QML value type `hardwareAudit`), in the
// interface language: the title, the caption under the machine's line, and the engine's row.
// of() is the whole table.
//
// Caption: with a GPU, "GPU acceleration ready for text, vision and speech."; without one, that
// the models will run on the processor (a machine without a GPU is told nothing it lacks).
// Engine row, by what the app knows of the engine program:
//   Checking  a spinner, "Looking for the AI engine…"; the prepare button can be pressed
//   Found     a check, the program's place (or that it answers, wherever it was started from)
//   Missing   a failed mark, "Not installed", what to do (where to put it, the README) and a
//             button that looks again (for the download tool too); the prepare button stays on:
//             the models may download meanwhile (or, without the download tool, what downloads
//             need), and the stages after it say what is still missing
class HardwareAudit
{
    Q_GADGET
    QML_VALUE_TYPE(hardwareAudit)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString caption MEMBER caption)
    Q_PROPERTY(QString engineTitle MEMBER engineTitle)
    Q_PROPERTY(QString engineDetail MEMBER engineDetail)
    Q_PROPERTY(QString engineHint MEMBER engineHint)
    Q_PROPERTY(QString recheckTitle MEMBER recheckTitle)
    Q_PROPERTY(bool engineMissing READ engineMissing)
    Q_PROPERTY(bool engineFound READ engineFound)
    Q_PROPERTY(bool engineChecking READ engineChecking)

public:
    struct Inputs
    {
        bool hasGpu = false;
        EngineInstall engine = EngineInstall::Checking;
        // The engine program found ("~/.pelmora/bin/kavrin"), "" when none was.
        QString engineLocation;
        // Where to put the engine (AppModel::engineInstallHint).
        QString installHint;
        // The download tool ("hf") is installed: the models can download while the engine is
        // missing. Without it the hint says what downloads need instead.
        bool hubToolFound = true;
        // Spanish texts when it begins with "es", English otherwise.
        QString languageCode = QStringLiteral("en");
    };

    static HardwareAudit of(const Inputs &inputs);

    bool engineMissing() const { return engineState == EngineInstall::Missing; }
    bool engineFound() const { return engineState == EngineInstall::Found; }
    bool engineChecking() const { return engineState == EngineInstall::Checking; }

    bool operator==(const HardwareAudit &) const = default;

    QString title;
    QString caption;
    EngineInstall engineState = EngineInstall::Checking;
    QString engineTitle;
    QString engineDetail;
    // What to do, shown only while the engine is missing.
    QString engineHint;
    QString recheckTitle;
};

} // namespace orvanta
