#pragma once

#include "json/JsonCoding.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <tuple>

namespace orvanta {

// The assistant's configured identity: its name, the system prompt put before every chat
// prompt, and a notes-folder path kept with it (nothing reads it yet). Stored as
// "personality.json": exactly these three string keys, all required.
//
// A value type for the views too: `model.personality.name = "Nova"` in QML writes a changed
// copy back through AppModel::setPersonality.
struct PersonalityProfile
{
    Q_GADGET
    QML_VALUE_TYPE(personalityProfile)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString systemPrompt MEMBER systemPrompt)
    Q_PROPERTY(QString obsidianPath MEMBER obsidianPath)

public:
    QString name;
    QString systemPrompt;
    QString obsidianPath;

    bool operator==(const PersonalityProfile &) const = default;

    // What a new installation starts with: "Orvanta" and the English seed prompt.
    static PersonalityProfile builtIn();
    static QString seedPrompt() { return QStringLiteral("You are Orvanta, a helpful local assistant for Pelmora Orvanta."); }

    static constexpr auto jsonFields()
    {
        return std::make_tuple(jsonField(u"name", &PersonalityProfile::name),
                               jsonField(u"systemPrompt", &PersonalityProfile::systemPrompt),
                               jsonField(u"obsidianPath", &PersonalityProfile::obsidianPath));
    }
};

inline PersonalityProfile PersonalityProfile::builtIn()
{
    return {QStringLiteral("Orvanta"), seedPrompt(), QString()};
}

} // namespace orvanta
