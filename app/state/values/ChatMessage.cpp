/*
 * Converts a message to and from its JSON object, and its role to and from raw text, both through
 * the JsonEnumCases table in the header. Reading takes the four required keys and the two optional
 * ones; writing turns the timestamp into seconds first, then sets the same keys. The picture has
 * no key in either direction.
 */
#include "ChatMessage.h"

#include "json/ReferenceDate.h"

namespace orvanta {

namespace {

// One key text serves reading, the path handed to ReferenceDate::encode and writing, so the three
// cannot drift apart.
const QString timestampKey = QStringLiteral("timestamp");

} // namespace

QString ChatMessage::rawValue(Role role)
{
    return jsonEnumText(role);
}

std::optional<ChatMessage::Role> ChatMessage::roleFromRawValue(const QString &text)
{
    return jsonEnumFromText<Role>(text);
}

ChatMessage ChatMessage::fromJson(const JsonObject &object)
{
    ChatMessage message;
    message.id = object.required<QUuid>(QStringLiteral("id"));
    message.role = object.required<Role>(QStringLiteral("role"));
    message.text = object.required<QString>(QStringLiteral("text"));
    // The time is stored as seconds from the reference date, not as a date text, so it goes
    // through ReferenceDate rather than required<QDateTime>.
    message.timestamp = ReferenceDate::decode(object.requiredMember(timestampKey));
    message.latencyMs = object.optional<qint64>(QStringLiteral("latencyMs"));
    message.sources = object.optional<QStringList>(QStringLiteral("sources"));
    return message;
}

void ChatMessage::toJson(JsonObjectBuilder &builder) const
{
    const double seconds = ReferenceDate::encode(timestamp, {timestampKey});
    builder.set(QStringLiteral("id"), id);
    builder.set(QStringLiteral("role"), role);
    builder.set(QStringLiteral("text"), text);
    builder.set(timestampKey, seconds);
    builder.setOptional(QStringLiteral("latencyMs"), latencyMs);
    builder.setOptional(QStringLiteral("sources"), sources);
}

} // namespace orvanta
