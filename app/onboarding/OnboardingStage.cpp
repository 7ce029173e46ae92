/*
 * Maps each onboarding stage to its stored text through one table, whose row order is the stage
 * order. all(), rawValue() and fromRawValue() each walk that table from the start.
 */
#include "OnboardingStage.h"

namespace orvanta::OnboardingStages {

namespace {

struct Entry
{
    OnboardingStage stage;
    const char *raw;
};

// Only the lower-case cases are listed. The capitalised aliases share their values, so they
// resolve to the same rows.
constexpr Entry entries[] = {
    {OnboardingStage::greeting, "greeting"},
    {OnboardingStage::askUserName, "ask_user_name"},
    {OnboardingStage::askAssistantName, "ask_assistant_name"},
    {OnboardingStage::userDiscovery, "user_discovery"},
    {OnboardingStage::hardwareAudit, "hardware_audit"},
    {OnboardingStage::downloadModels, "download_models"},
    {OnboardingStage::backgroundTesting, "background_testing"},
    {OnboardingStage::skillsTour, "skills_tour"},
    {OnboardingStage::completed, "completed"},
};

} // namespace

QList<OnboardingStage> all()
{
    QList<OnboardingStage> stages;
    for (const Entry &entry : entries)
        stages.append(entry.stage);
    return stages;
}

QString rawValue(OnboardingStage stage)
{
    for (const Entry &entry : entries) {
        if (entry.stage == stage)
            return QLatin1String(entry.raw);
    }
    // Reached only for a value outside the table, such as an integer cast to the enum. It gives an
    // empty string.
    return {};
}

std::optional<OnboardingStage> fromRawValue(const QString &raw)
{
    for (const Entry &entry : entries) {
        // Exact, case-sensitive match: "Greeting" or " greeting" gives nothing.
        if (raw == QLatin1String(entry.raw))
            return entry.stage;
    }
    return std::nullopt;
}

} // namespace orvanta::OnboardingStages
