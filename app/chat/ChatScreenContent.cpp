/*
 * Pure decision functions behind the chat screen's QML bindings: each static method takes every
 * input it depends on and returns a header slot, a pill state or a text, and the class keeps no
 * state between calls. The language of every text comes from one test on the code's prefix.
 */
#include "ChatScreenContent.h"

#include <cmath>

namespace orvanta {

namespace {

bool isSpanish(const QString &languageCode)
{
    // The test is case-sensitive: "es" and "es_MX" count as Spanish, "ES" does not.
    return languageCode.startsWith(QLatin1String("es"));
}

} // namespace

ChatScreenContent::ChatScreenContent(QObject *parent)
    : QObject(parent)
{
}

QString ChatScreenContent::sidebarSubtitle(const QString &personalityName, const QString &languageCode)
{
    // Trimming first means " kavrin " still counts as the built-in name, and a name of only blanks
    // falls back to the generic subtitle.
    const QString name = personalityName.trimmed();
    const auto is = [&](const char *builtIn) {
        return name.compare(QLatin1String(builtIn), Qt::CaseInsensitive) == 0;
    };
    if (!name.isEmpty() && !is("Kavrin") && !is("Orvanta"))
        return name;
    return isSpanish(languageCode) ? QStringLiteral("IA Soberana") : QStringLiteral("Sovereign AI");
}

// The order of the tests sets priority: with onboarding unfinished, the onboarding shows even
// while the engine boots or the conversation has messages.
ChatScreenContent::HeaderSlot ChatScreenContent::headerSlot(bool onboardingCompleted, bool engineReady, bool booting,
                                                            bool downloading, bool hasMessages)
{
    if (!onboardingCompleted)
        return Onboarding;
    if (!engineReady || booting || downloading)
        return EngineBoot;
    if (!hasMessages)
        return Welcome;
    return NoHeader;
}

ChatScreenContent::UpdatePill ChatScreenContent::updatePill(bool hasUpdate, bool hasDownloadedUpdate, bool downloading)
{
    if (!hasUpdate)
        return NoPill;
    // A downloaded archive wins over a download flag still set, so the pill offers the restart as
    // soon as the archive is there.
    if (hasDownloadedUpdate)
        return Restart;
    if (downloading)
        return Downloading;
    return Offer;
}

QString ChatScreenContent::updatePillText(UpdatePill pill, double progress, const QString &version,
                                          const QString &languageCode)
{
    const bool spanish = isSpanish(languageCode);
    switch (pill) {
    case NoPill:
        return QString();
    case Restart:
        return spanish ? QStringLiteral("Reiniciar para actualizar") : QStringLiteral("Restart to update");
    case Downloading: {
        QString text = spanish ? QStringLiteral("Descargando actualización…") : QStringLiteral("Downloading update…");
        // A fraction outside any sense (infinite) must not reach the integer conversion.
        if (progress > 0 && std::isfinite(progress))
            text += QStringLiteral(" %1%").arg(qint64(std::trunc(std::min(progress * 100, 1e15))));
        return text;
    }
    case Offer:
        return (spanish ? QStringLiteral("Actualizar a v") : QStringLiteral("Update to v")) + version;
    }
    // Reached only by a value outside the four enumerators, such as an integer passed from QML.
    return QString();
}

} // namespace orvanta
