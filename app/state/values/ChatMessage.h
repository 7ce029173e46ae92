#pragma once

#include "json/JsonCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace orvanta {

// One line of the conversation shown in the chat. A plain value: copied on assignment and
// compared field by field (an image byte by byte, sources in order, an absent optional equal
// only to an absent one), so a list that did not change notifies nobody.
//
// Its JSON form leaves the picture out: an image the user showed stays in memory. The history
// file does not use this form; it stores PersistedMessage records.
struct ChatMessage
{
    // Who wrote the line. The raw texts are also what the history stores for it.
    enum class Role {
        user,     // "user": typed or said by the user
        robot,    // "robot": a reply of the assistant
        system,   // "system": a notice of the app itself (progress, failure, hints)
    };

    QUuid id = QUuid::createUuid();
    Role role = Role::user;
    QString text;
    QDateTime timestamp = QDateTime::currentDateTimeUtc();
    std::optional<qint64> latencyMs;        // how long the reply took, when it was measured
    std::optional<QByteArray> imageData;    // a picture shown with the line; never written out
    std::optional<QStringList> sources;     // what the engine named for a reply, in its order

    ChatMessage() = default;
    // A new line: a fresh id, the current time unless given, no optional field.
    ChatMessage(Role role, QString text, QDateTime timestamp = QDateTime::currentDateTimeUtc())
        : role(role)
        , text(std::move(text))
        , timestamp(std::move(timestamp))
    {
    }

    bool operator==(const ChatMessage &) const = default;

    // "user", "robot" or "system".
    static QString rawValue(Role role);
    // Only the three exact texts (capitals matter) name a role.
    static std::optional<Role> roleFromRawValue(const QString &text);

    // Keys "id", "role", "text", "timestamp" (seconds since 2001-01-01 UTC) required, then
    // "latencyMs" and "sources" when present; other keys are ignored.
    static ChatMessage fromJson(const JsonObject &object);
    void toJson(JsonObjectBuilder &builder) const;
};

template<>
struct JsonEnumCases<ChatMessage::Role>
{
    static QString typeName() { return QStringLiteral("Role"); }
    static QList<QPair<ChatMessage::Role, QString>> cases()
    {
        return {{ChatMessage::Role::user, QStringLiteral("user")},
                {ChatMessage::Role::robot, QStringLiteral("robot")},
                {ChatMessage::Role::system, QStringLiteral("system")}};
    }
};

} // namespace orvanta
