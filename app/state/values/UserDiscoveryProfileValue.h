#pragma once

#include "conversation/UserDiscoveryProfile.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The onboarding's user profile as the views see it: the kit's record with its fields as
// properties, so the onboarding can fill `model.userProfile.occupation` and the settings can
// read the chosen style. Adds no field; converts to and from the record freely.
struct UserDiscoveryProfileValue : UserDiscoveryProfile
{
    Q_GADGET
    QML_VALUE_TYPE(userDiscoveryProfile)
    Q_PROPERTY(QString occupation MEMBER occupation)
    Q_PROPERTY(QString coreWorkflow MEMBER coreWorkflow)
    Q_PROPERTY(QString responseStyle MEMBER responseStyle)
    Q_PROPERTY(QDateTime updatedAt MEMBER updatedAt)

public:
    UserDiscoveryProfileValue() = default;
    UserDiscoveryProfileValue(const UserDiscoveryProfile &profile)
        : UserDiscoveryProfile(profile)
    {
    }
};

} // namespace orvanta
