/*
 * Turns one snapshot of download, disk and engine facts into the texts and flags of the
 * onboarding's downloads stage. of() works out each row on its own from Inputs, then picks a
 * single status by priority and copies the progress, label and error into the status area.
 * componentReady() is a separate helper that reads one engine component's state word. Nothing is
 * kept between calls, so the caller rebuilds the value whenever an input changes and can compare
 * two results with operator==.
 */
#include "OnboardingDownloads.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace orvanta {

bool OnboardingDownloads::componentReady(const std::optional<QString> &state)
{
    // An absent state counts as not up.
    if (!state)
        return false;
    static const char *const up[] = {"ready", "ok", "healthy", "loaded", "active", "enabled", "running", "online", "up"};
    // Surrounding whitespace is ignored, so " Ready " matches, but "readying" does not, because
    // the whole word must equal one entry.
    const QString word = state->trimmed();
    return std::any_of(std::begin(up), std::end(up),
                       [&word](const char *name) { return word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; });
}

OnboardingDownloads OnboardingDownloads::of(const Inputs &inputs)
{
    // Case-sensitive prefix check: "es", "es-MX" and "es_ES" give Spanish, while "ES" gives
    // English.
    const bool spanish = inputs.languageCode.startsWith(QLatin1String("es"));
    // Both literals are always written side by side, so every fixed text below exists in both
    // languages.
    const auto text = [spanish](const char *es, const char *en) { return QString::fromUtf8(spanish ? es : en); };

    OnboardingDownloads state;
    state.title = text("Configurando el motor de inteligencia en tu equipo:", "Setting up the local AI engine on your computer:");

    state.chatTitle = text("Modelo de Razonamiento & Chat (Conversar)", "Reasoning & Chat LLM");
    // Without a download or the prepare step at work nothing is on its way: no row may spin.
    const bool working = inputs.downloading || inputs.preparing;
    state.chatDone = inputs.modelOnDisk;
    // Done wins over busy: with the file on disk the row never spins, even while another download
    // runs.
    state.chatBusy = !state.chatDone && working;
    // The engine-missing case is tested first, so a model on disk never reads as in memory when
    // nothing can load it.
    if (inputs.modelOnDisk && inputs.engineMissing)
        state.chatDetail = text("Descargado; falta el motor de IA para cargarlo", "Downloaded; the AI engine to load it is missing");
    else if (inputs.modelOnDisk)
        state.chatDetail = text("Listo en memoria", "Ready in memory");
    else if (working)
        state.chatDetail = text("Descargando pesos GGUF…", "Downloading GGUF weights…");
    else
        state.chatDetail = text("Sin descargar", "Not downloaded");

    state.memoryTitle = text("Motor de Indexación & Memoria (Embeddings)", "Document Indexer & Memory");
    // A file still being written is not the model yet.
    const bool embeddingDownloading = inputs.downloading && inputs.embeddingDownloading;
    // With no recommended embedding model there is nothing to fetch, so the row is done. Example:
    // the model is on disk, downloading and embeddingDownloading both hold, so the row is not
    // done. Once downloading turns false, it is done. embeddingDownloading without downloading is
    // ignored.
    state.memoryDone = !inputs.hasEmbeddingModel || (inputs.embeddingOnDisk && !embeddingDownloading);
    state.memoryBusy = !state.memoryDone && working;
    if (state.memoryDone)
        state.memoryDetail = text("Nomic-embed integrado en el motor local", "Nomic-embed integrated into local engine");
    else if (embeddingDownloading)
        state.memoryDetail = inputs.downloadLabel;
    else
        state.memoryDetail = text("Falta el modelo de memoria", "Memory model missing");

    state.mediaTitle = inputs.hasGpu ? text("Voz & Visión Multimodal (GPU)", "Multimodal Voice & Vision")
                                     : text("Voz & Visión Multimodal", "Multimodal Voice & Vision");
    // Done only when the engine says so of itself.
    state.mediaDone = inputs.voiceAndVisionReady;
    state.mediaDetail = state.mediaDone ? text("Piper TTS + Moondream habilitados", "Piper TTS + Moondream enabled")
                                        : text("Aún no disponibles en el motor local", "Not available from the local engine yet");

    // The order matters: a running download outranks a chat model already on disk, so fetching the
    // embedding model after the chat model still shows progress rather than the ready line.
    if (inputs.downloading)
        state.status = Status::Progress;
    else if (inputs.modelOnDisk)
        state.status = Status::Ready;
    else if (inputs.preparing)
        state.status = Status::Waiting;
    else
        state.status = Status::Retry;

    // NaN or infinity becomes 0, and finite values are pinned to 0…1. For example, 1.3 becomes 1
    // and -0.2 becomes 0.
    state.progress = std::isfinite(inputs.downloadProgress) ? std::clamp(inputs.downloadProgress, 0.0, 1.0) : 0.0;
    state.progressLabel = inputs.downloadLabel;
    // Always filled, though it is shown only under Status::Ready.
    state.readyText = inputs.engineMissing
        ? text("Modelos descargados. Falta el motor de IA: tu asistente estará listo cuando lo instales.",
               "Models downloaded. The AI engine is missing: your assistant will be ready once you install it.")
        : text("¡Modelos listos! Vamos a hacer un test de conexión silencioso.",
               "Models ready! Running a silent connectivity verification.");
    // A missing error becomes an empty string, which showsError() treats as no error.
    state.errorLine = inputs.lastError.value_or(QString());
    state.retryTitle = text("Reintentar", "Retry");
    return state;
}

} // namespace orvanta
