/*
 * Builds the hardware-check texts from Inputs in one pass. It picks the language once, fills the
 * title and the GPU caption, then fills the engine row by the engine state; only the Missing case
 * sets a hint, and the other two leave engineHint empty.
 */
#include "HardwareAudit.h"

#include "ModelRuntime.h"

namespace orvanta {

HardwareAudit HardwareAudit::of(const Inputs &inputs)
{
    // A code such as "es" or "es-MX" selects Spanish; every other code, including an empty one,
    // gets English.
    const bool spanish = inputs.languageCode.startsWith(QLatin1String("es"));
    const auto text = [spanish](const char *es, const char *en) { return QString::fromUtf8(spanish ? es : en); };

    HardwareAudit audit;
    audit.title = text("He detectado tu hardware:", "Detected your workstation:");
    audit.caption = inputs.hasGpu
        ? text("Aceleración GPU lista para modelos de lenguaje, visión y audio.",
               "GPU acceleration ready for text, vision and speech.")
        : text("Sin GPU: los modelos de lenguaje, visión y audio se ejecutarán en el procesador.",
               "No GPU found: text, vision and speech models will run on the processor.");

    audit.engineState = inputs.engine;
    audit.engineTitle = text("Motor de IA Kavrin", "Kavrin AI engine");
    switch (inputs.engine) {
    case EngineInstall::Checking:
        audit.engineDetail = text("Buscando el motor de IA…", "Looking for the AI engine…");
        break;
    case EngineInstall::Found:
        audit.engineDetail = !inputs.engineLocation.isEmpty()
            ? inputs.engineLocation
            : text("Responde en este equipo", "Answering on this computer");
        break;
    case EngineInstall::Missing:
        audit.engineDetail = text("No está instalado", "Not installed");
        // The hint is the install hint, a space, then one more sentence. That sentence is either
        // the note that models may download now, or the runtime's text about the missing download
        // tool.
        audit.engineHint = inputs.installHint + QLatin1Char(' ')
            + (inputs.hubToolFound ? text("Mientras tanto, los modelos pueden descargarse.", "The models can download meanwhile.")
                                   : ModelRuntime::missingHubToolText(spanish));
        break;
    }
    audit.recheckTitle = text("Comprobar de nuevo", "Check again");
    return audit;
}

} // namespace orvanta
