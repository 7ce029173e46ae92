#include "conversation/UserDiscoveryProfile.h"

#include "json/ReferenceDate.h"

namespace orvanta {

namespace {

const QString updatedAtKey = QStringLiteral("updatedAt");

} // namespace

bool UserDiscoveryProfile::isComplete() const
{
    return !occupation.trimmed().isEmpty();
}

QDateTime UserDiscoveryProfile::referenceDate()
{
    return ReferenceDate::zero();
}

UserDiscoveryProfile UserDiscoveryProfile::fromJson(const JsonObject &object)
{
    UserDiscoveryProfile profile;
    profile.occupation = object.required<QString>(QStringLiteral("occupation"));
    profile.coreWorkflow = object.required<QString>(QStringLiteral("coreWorkflow"));
    profile.responseStyle = object.required<QString>(QStringLiteral("responseStyle"));
    profile.updatedAt = ReferenceDate::decode(object.requiredMember(updatedAtKey));
    return profile;
}

void UserDiscoveryProfile::toJson(JsonObjectBuilder &builder) const
{
    // Checked first: nothing of a record with an invalid date is written.
    const double seconds = ReferenceDate::encode(updatedAt, {updatedAtKey});
    builder.set(QStringLiteral("occupation"), occupation);
    builder.set(QStringLiteral("coreWorkflow"), coreWorkflow);
    builder.set(QStringLiteral("responseStyle"), responseStyle);
    builder.set(updatedAtKey, seconds);
}

} // namespace orvanta
