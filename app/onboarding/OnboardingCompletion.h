#pragma once

#include "platform/SettingsKeys.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace orvanta {

class UserDefaults;

// Whether the first-run onboarding is over (QML singleton `OnboardingCompletion`): true while
// the user defaults hold the Boolean true under "orvanta.onboarding.completed". The chat screen
// shows the onboarding card while it is false and reads nothing else of the onboarding.
//
// It follows the store itself, not the card: whoever writes the key, from whichever thread,
// `completed` follows on the next pass of the event loop (notifying only a real change), so
// the card goes as soon as the onboarding's last stage is saved and its completion action has
// run.
class OnboardingCompletion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)

public:
    explicit OnboardingCompletion(UserDefaults &defaults, QObject *parent = nullptr);

    // The process-wide instance over the standard store, created on first use.
    static OnboardingCompletion &shared();
    // The QML engine's instance: the shared one, which the engine never deletes.
    static OnboardingCompletion *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    static QString completedKey() { return SettingsKeys::onboardingCompleted(); }
    // The stored flag as it is now (a missing or non-Boolean value reads as false).
    static bool isStoredCompleted(const UserDefaults &defaults);

    bool completed() const { return m_completed; }

Q_SIGNALS:
    void completedChanged();

private:
    void reread();

    UserDefaults &m_defaults;
    bool m_completed = false;
};

} // namespace orvanta
