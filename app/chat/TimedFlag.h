#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// A flag that `raise()` sets and that falls back `duration` milliseconds later: the "copied"
// feedback of the chat's copy buttons. Every raise schedules its own fall, so a second raise
// within the duration does not extend the first: the earliest fall ends the feedback.
class TimedFlag : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)

public:
    explicit TimedFlag(QObject *parent = nullptr);

    bool active() const { return m_active; }
    int duration() const { return m_duration; }
    void setDuration(int milliseconds);

    Q_INVOKABLE void raise();

Q_SIGNALS:
    void activeChanged();
    void durationChanged();

private:
    void setActive(bool active);

    bool m_active = false;
    int m_duration = 1000;
};

} // namespace orvanta
