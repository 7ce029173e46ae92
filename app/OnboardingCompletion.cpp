/*
 * Caches the onboarding flag read from the user defaults and rereads it whenever the defaults
 * report a change to its key.
 */
#include "OnboardingCompletion.h"

#include "platform/UserDefaults.h"

namespace orvanta {

OnboardingCompletion::OnboardingCompletion(QObject *parent)
    : OnboardingCompletion(UserDefaults::standard(), parent)
{
}

OnboardingCompletion::OnboardingCompletion(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // A change made on another thread arrives queued, here.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &changed) {
        if (changed == QLatin1String(key))
            reread();
    });
    // Read once here without a signal, since nothing is bound yet.
    m_completed = m_defaults.boolValue(QLatin1String(key)).value_or(false);
}

void OnboardingCompletion::reread()
{
    const bool completed = m_defaults.boolValue(QLatin1String(key)).value_or(false);
    // Rewriting the same value emits nothing.
    if (completed == m_completed)
        return;
    m_completed = completed;
    Q_EMIT completedChanged();
}

} // namespace orvanta
