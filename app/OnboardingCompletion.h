#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

class UserDefaults;

// Whether the first-run onboarding has been completed: the Boolean "orvanta.onboarding.completed"
// of the user defaults (absent, or not a Boolean, reads as not completed), followed as it
// changes, whoever writes it. The chat screen makes one to choose what heads the conversation.
// GUI thread only.
class OnboardingCompletion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)

public:
    static constexpr const char *key = "orvanta.onboarding.completed";

    // Over the standard user defaults.
    explicit OnboardingCompletion(QObject *parent = nullptr);
    OnboardingCompletion(UserDefaults &defaults, QObject *parent = nullptr);

    bool completed() const { return m_completed; }

Q_SIGNALS:
    void completedChanged();

private:
    void reread();

    UserDefaults &m_defaults;
    bool m_completed = false;
};

} // namespace orvanta
