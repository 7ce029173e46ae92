/*
 * Picks every welcome text from one of two fixed sets, Spanish or English, using one shared prefix
 * test on the language code, so the title, note and prompts are always in the same language for a
 * given code.
 */
#include "markdown/EmptyStateContent.h"

namespace orvanta {

namespace {

bool isSpanish(const QString &languageCode)
{
    // The test is case-sensitive and looks only at the prefix: "es-MX" gives Spanish, while "ES"
    // or an empty code gives English.
    return languageCode.startsWith(QLatin1String("es"));
}

} // namespace

QString EmptyStateContent::title(const QString &languageCode)
{
    return isSpanish(languageCode) ? QStringLiteral("El motor ya está listo")
                                   : QStringLiteral("The engine is ready");
}

QString EmptyStateContent::note(const QString &languageCode)
{
    return isSpanish(languageCode)
               ? QStringLiteral("Escribe “hola” abajo. Orvanta procesa tu IA 100% en este equipo. "
                                "Mic y cámara se piden solo cuando los usas.")
               : QStringLiteral("Type “hello” below. Orvanta processes your AI 100% on this computer. "
                                "Mic and camera are asked only when you use them.");
}

QStringList EmptyStateContent::prompts(const QString &languageCode)
{
    if (isSpanish(languageCode)) {
        return {QStringLiteral("Hola"), QStringLiteral("¿Qué puedes hacer aquí?"),
                QStringLiteral("¿Mis datos salen de este equipo?")};
    }
    return {QStringLiteral("Hello"), QStringLiteral("What can you do here?"),
            QStringLiteral("Does my data leave this computer?")};
}

} // namespace orvanta
