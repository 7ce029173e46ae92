#pragma once

#include <QString>

namespace orvanta {

// Every key the app keeps in the user defaults (UserDefaults), each spelled here once. They are
// the stored names: a key changed here loses what users saved under the old one.
class SettingsKeys
{
public:
    // The interface language ("es" or "en"), and whether the first start has settled it.
    static QString uiLanguage() { return QStringLiteral("orvanta.ui.language"); }
    static QString uiLanguageBootstrapped() { return QStringLiteral("orvanta.ui.language.bootstrapped"); }

    // The first-run onboarding's stage, and the Boolean that ends the onboarding for good.
    static QString onboardingStage() { return QStringLiteral("orvanta.onboarding.stage"); }
    static QString onboardingCompleted() { return QStringLiteral("orvanta.onboarding.completed"); }
    // The name the user gave at the onboarding, for a card made again past its name steps.
    static QString onboardingUserName() { return QStringLiteral("orvanta.onboarding.userName"); }

    // The chosen chat model's id.
    static QString selectedModelId() { return QStringLiteral("orvanta.selectedModelId"); }
    // The web-search switch (on when unset).
    static QString webSearchEnabled() { return QStringLiteral("orvanta.web_search_enabled"); }

    // Crash and usage reporting allowed (on when unset), and the installation's anonymous id.
    static QString telemetryEnabled() { return QStringLiteral("orvanta.telemetry.enabled"); }
    static QString telemetryDistinctId() { return QStringLiteral("orvanta.telemetry.distinct_id"); }
};

} // namespace orvanta
