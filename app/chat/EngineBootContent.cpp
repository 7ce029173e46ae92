/*
 * Adapts the boot screen's QML arguments into an EngineBootState::Inputs and lets
 * EngineBootState::of decide the screen, so the table's rules live in one place. Each call copies
 * the arguments, turning an undefined or null error into none and the install state into a single
 * missing flag; the object keeps nothing between calls.
 */
#include "EngineBootContent.h"

namespace orvanta {

EngineBootContent::EngineBootContent(QObject *parent)
    : QObject(parent)
{
}

EngineBootState EngineBootContent::state(bool booting, bool downloading, double downloadProgress,
                                         const QString &downloadLabel, bool modelOnDisk, bool modelInRAM,
                                         const QVariant &lastError, const QString &engineProblem,
                                         bool answersUnreadable, EngineInstall engineInstall, const QString &engineInstallHint,
                                         const QString &languageCode) const
{
    EngineBootState::Inputs inputs;
    inputs.booting = booting;
    inputs.downloading = downloading;
    inputs.downloadProgress = downloadProgress;
    inputs.downloadLabel = downloadLabel;
    inputs.modelOnDisk = modelOnDisk;
    inputs.modelInRAM = modelInRAM;
    // Undefined or null leaves lastError as the Inputs default, so no error text is shown.
    if (lastError.isValid() && !lastError.isNull())
        inputs.lastError = lastError.toString();
    inputs.engineProblem = engineProblem;
    inputs.answersUnreadable = answersUnreadable;
    // Only Missing counts; Checking and every other install state reach the table as not missing.
    inputs.engineMissing = engineInstall == EngineInstall::Missing;
    inputs.engineInstallHint = engineInstallHint;
    inputs.languageCode = languageCode;
    return EngineBootState::of(inputs);
}

} // namespace orvanta
