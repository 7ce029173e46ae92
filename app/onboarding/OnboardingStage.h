#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvanta {

namespace OnboardingStages {
Q_NAMESPACE
QML_NAMED_ELEMENT(OnboardingStage)

// The steps of the first-run conversation, in the order a user goes through them. The stored
// form is rawValue(); the order is the only way the onboarding moves (see
// OnboardingCoordinator::saveStage). C++ uses the lower-case cases; the capitalised aliases
// are for the views, where an enumeration member must begin with a capital
// (`coordinator.stage === OnboardingStage.DownloadModels`).
enum class OnboardingStage {
    greeting,            // welcome text and start button
    askUserName,         // the user's name
    askAssistantName,    // the assistant's name
    userDiscovery,       // three questions about the user's work
    hardwareAudit,       // the machine line and the prepare button
    downloadModels,      // the model downloads
    backgroundTesting,   // the silent engine test
    skillsTour,          // the tour of the skills
    completed,           // done: the card shows its header only
    Greeting = greeting,
    AskUserName = askUserName,
    AskAssistantName = askAssistantName,
    UserDiscovery = userDiscovery,
    HardwareAudit = hardwareAudit,
    DownloadModels = downloadModels,
    BackgroundTesting = backgroundTesting,
    SkillsTour = skillsTour,
    Completed = completed,
};
Q_ENUM_NS(OnboardingStage)

// The nine stages in order.
QList<OnboardingStage> all();
// "greeting", "ask_user_name", "ask_assistant_name", "user_discovery", "hardware_audit",
// "download_models", "background_testing", "skills_tour", "completed".
QString rawValue(OnboardingStage stage);
// The stage whose raw value is exactly `raw` (case and every character), else nothing.
std::optional<OnboardingStage> fromRawValue(const QString &raw);

} // namespace OnboardingStages

using OnboardingStages::OnboardingStage;

} // namespace orvanta
