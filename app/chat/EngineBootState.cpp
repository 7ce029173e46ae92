/*
 * Turns one snapshot of the boot inputs into everything the boot screen binds to. of() picks the
 * stage and action by testing conditions in a fixed order, and the first true one wins. It then
 * overlays what holds in every stage: the missing-engine title and copy, the spinner, the clamped
 * progress and the joined error line. The button and row texts are filled whatever the stage, so
 * the view never picks a language itself.
 */
#include "EngineBootState.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orvanta {

EngineBootState EngineBootState::of(const Inputs &inputs)
{
    // Any code starting with "es" (such as "es-MX") gets Spanish; every other code, including an
    // empty one, gets English.
    const bool spanish = inputs.languageCode.startsWith(QLatin1String("es"));
    const auto text = [spanish](const char *es, const char *en) { return QString::fromUtf8(spanish ? es : en); };
    const QString loading = text("Iniciando modelo en memoria…", "Loading model into memory…");

    // Order matters: a running download beats every other condition, so with downloading and
    // engineMissing both true the stage stays Downloading with its progress bar, and only the
    // title and copy change below.
    EngineBootState state;
    if (inputs.downloading) {
        state.stage = Stage::Downloading;
        state.action = Action::Progress;
        state.copy = inputs.downloadLabel;
    } else if (!inputs.modelOnDisk) {
        state.stage = Stage::ModelMissing;
        state.action = Action::DownloadButton;
        state.copy = text("Para comenzar, descarga la suite de modelos locales optimizada para tu equipo.",
                          "To begin, download the local model suite optimized for this computer.");
    } else if (inputs.engineMissing) {
        // Nothing can load the model: Retry alone, which looks for the program again.
        state.stage = Stage::EngineMissing;
        state.action = Action::RetryButton;
    } else if (inputs.answersUnreadable) {
        state.stage = Stage::AnswersUnreadable;
        state.action = Action::RetryButton;
        state.copy = text("El motor responde, pero no se pudieron leer sus respuestas. Reintenta o reinicia.",
                          "The engine answers, but its answers could not be read. Retry or restart.");
    } else if (!inputs.modelInRAM && !inputs.engineProblem.isEmpty()) {
        // An engine problem counts only before the model is in memory. With modelInRAM true the
        // stage is ModelLoaded whatever is reported, though the problem still reaches the error
        // line.
        state.stage = Stage::EngineUnavailable;
        state.action = Action::RetryButton;
        state.copy = text("El modelo está en disco, pero el motor de IA no está en marcha.",
                          "The model is on disk, but the AI engine is not running.");
    } else if (!inputs.modelInRAM) {
        state.stage = Stage::LoadingIntoMemory;
        state.action = Action::LoadingRow;
        state.copy = loading;
    } else {
        state.stage = Stage::ModelLoaded;
        state.action = Action::None;
        state.copy = text("Cargando inteligencia artificial privada y soberana en este equipo…",
                          "Loading private, sovereign artificial intelligence on this computer…");
    }
    // Without the engine program, whatever the stage, "Starting …" and the copy line would be
    // false: they say it is missing and where it goes.
    state.engineMissing = inputs.engineMissing;
    // This replaces whatever copy the branches chose, including the download label, which is why
    // the EngineMissing branch sets none of its own.
    if (inputs.engineMissing)
        state.copy = text("Orvanta necesita el motor Kavrin para conversar. ", "Orvanta needs the Kavrin engine to chat. ")
            + inputs.engineInstallHint;
    // Whatever the stage: a model on disk that is not loaded yet is being loaded, unless the
    // engine that would load it cannot be reached or read.
    state.showsSpinner = inputs.booting
        || (inputs.modelOnDisk && !inputs.modelInRAM && inputs.engineProblem.isEmpty() && !inputs.engineMissing
            && !inputs.answersUnreadable);

    state.title = inputs.engineMissing
        ? text("El motor de IA no está instalado", "The AI engine is not installed")
        : text("Iniciando Pelmora Orvanta", "Starting Pelmora Orvanta");
    // NaN or infinity becomes 0, and other values are clamped: 1.4 gives 1, -0.2 gives 0.
    state.progress = std::isfinite(inputs.downloadProgress) ? std::clamp(inputs.downloadProgress, 0.0, 1.0) : 0.0;
    state.progressCaption = inputs.downloadLabel;
    state.downloadTitle = text("Descargar Suite de Modelos Locales", "Download Local Model Suite");
    state.loadingText = loading;
    state.retryTitle = text("Reintentar", "Retry");
    QStringList errors;
    // Empty parts are skipped. A last error "disk full" with engine problem "refused" gives "disk
    // full\nrefused", while either one alone gives a single line with no stray newline.
    if (inputs.lastError && !inputs.lastError->isEmpty())
        errors.append(*inputs.lastError);
    if (!inputs.engineProblem.isEmpty())
        errors.append(inputs.engineProblem);
    state.errorLine = errors.join(QLatin1Char('\n'));
    return state;
}

} // namespace orvanta
