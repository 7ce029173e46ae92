#include "OnboardingCompletion.h"

#include "platform/UserDefaults.h"

#include <QJSEngine>

namespace orvanta {

OnboardingCompletion::OnboardingCompletion(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_completed(isStoredCompleted(defaults))
{
    // Always queued: whoever wrote the flag finishes what it was doing first. The card stores
    // the last stage and then runs its owner's completion action; the owner, following this
    // flag, takes the card away only after that (and never while the card is being built).
    // A change made on another thread arrives on this object's thread the same way.
    connect(
        &m_defaults, &UserDefaults::changed, this,
        [this](const QString &key) {
            if (key == completedKey())
                reread();
        },
        Qt::QueuedConnection);
}

OnboardingCompletion &OnboardingCompletion::shared()
{
    // Never destroyed: the chat screen may read it until the very end.
    static OnboardingCompletion *instance = new OnboardingCompletion(UserDefaults::standard());
    return *instance;
}

OnboardingCompletion *OnboardingCompletion::create(QQmlEngine *, QJSEngine *)
{
    OnboardingCompletion *instance = &shared();
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

bool OnboardingCompletion::isStoredCompleted(const UserDefaults &defaults)
{
    return defaults.boolValue(completedKey()).value_or(false);
}

void OnboardingCompletion::reread()
{
    const bool completed = isStoredCompleted(m_defaults);
    if (completed == m_completed)
        return;
    m_completed = completed;
    Q_EMIT completedChanged();
}

} // namespace orvanta
