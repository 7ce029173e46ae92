/*
 * Tests the value types. For ChatMessage it covers the role names, construction, field-by-field
 * equality and JSON form; for PersonalityProfile, its JSON form and built-in value; for
 * KavrinState, the order of its values and their meta-object keys. Encoding goes through
 * Json::encode; Json::decode throws a DecodingError whose kind tells a missing key from a wrong
 * type or a corrupt value. reply() builds a message with a fixed id and timestamp, so its encoded
 * form can be compared byte for byte.
 */
#include "ChatMessage.h"
#include "KavrinState.h"
#include "PersonalityProfile.h"

#include "json/Json.h"
#include "json/ReferenceDate.h"

#include "QtPrinters.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

// The timestamp is 1250 ms after ReferenceDate::zero(), which appears as "timestamp":1.25 in the
// JSON below. The fixed id is written upper case and without braces.
ChatMessage reply()
{
    ChatMessage message(ChatMessage::Role::robot, QStringLiteral("Hola"), ReferenceDate::zero().addMSecs(1'250));
    message.id = QUuid(QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"));
    return message;
}

TEST(ChatMessageRole, OnlyTheThreeExactRawValuesNameARole)
{
    EXPECT_EQ(ChatMessage::rawValue(ChatMessage::Role::user), QStringLiteral("user"));
    EXPECT_EQ(ChatMessage::rawValue(ChatMessage::Role::robot), QStringLiteral("robot"));
    EXPECT_EQ(ChatMessage::rawValue(ChatMessage::Role::system), QStringLiteral("system"));
    // Each role survives a round trip through its raw value.
    for (const auto role : {ChatMessage::Role::user, ChatMessage::Role::robot, ChatMessage::Role::system})
        EXPECT_EQ(ChatMessage::roleFromRawValue(ChatMessage::rawValue(role)), role);
    // Matching is exact: a differently cased name, a leading space, an empty string or another
    // word all give nullopt.
    for (const char *text : {"assistant", "User", "ROBOT", " system", ""})
        EXPECT_EQ(ChatMessage::roleFromRawValue(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST(ChatMessage, ANewLineHasAFreshIdTheCurrentTimeAndNoOptionalField)
{
    // The clock is read in UTC before and after construction, so the timestamp must fall between
    // the two readings.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const ChatMessage a(ChatMessage::Role::user, QStringLiteral("hi"));
    const ChatMessage b(ChatMessage::Role::user, QStringLiteral("hi"));
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNull());
    EXPECT_GE(a.timestamp, before);
    EXPECT_LE(a.timestamp, QDateTime::currentDateTimeUtc());
    // All three optionals are empty on a new message.
    EXPECT_FALSE(a.latencyMs || a.imageData || a.sources);
}

TEST(ChatMessage, EqualityComparesEveryField)
{
    const ChatMessage base = reply();
    // Each case changes one field of a copy. Several only make an optional present: a latency of
    // 0, an empty image and an empty sources list each differ from none at all.
    const struct
    {
        const char *name;
        std::function<void(ChatMessage &)> change;
    } cases[] = {
        {"id", [](ChatMessage &m) { m.id = QUuid::createUuid(); }},
        {"role", [](ChatMessage &m) { m.role = ChatMessage::Role::system; }},
        {"text", [](ChatMessage &m) { m.text = QStringLiteral("hola"); }},
        {"timestamp by a millisecond", [](ChatMessage &m) { m.timestamp = m.timestamp.addMSecs(1); }},
        {"latency present", [](ChatMessage &m) { m.latencyMs = 0; }},
        {"image present", [](ChatMessage &m) { m.imageData = QByteArray("\xFF\xD8", 2); }},
        {"empty image present", [](ChatMessage &m) { m.imageData = QByteArray(); }},
        {"sources empty instead of absent", [](ChatMessage &m) { m.sources = QStringList(); }},
    };
    for (const auto &c : cases) {
        ChatMessage changed = base;
        c.change(changed);
        EXPECT_NE(changed, base) << c.name;
    }

    // Equal contents built separately compare equal, while the same sources in another order (b,
    // a) do not.
    ChatMessage a = base;
    ChatMessage b = base;
    a.imageData = QByteArray("\x89PNG", 4);
    b.imageData = QByteArray("\x89PNG", 4);
    a.sources = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    b.sources = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(a, b);
    b.sources = QStringList{QStringLiteral("b"), QStringLiteral("a")};
    EXPECT_NE(a, b);
}

TEST(ChatMessage, JsonLeavesThePictureInMemory)
{
    ChatMessage message = reply();
    message.latencyMs = 812;
    message.sources = QStringList{QStringLiteral("notes.md"), QStringLiteral("web")};
    message.imageData = QByteArray("\xFF\xD8\xFF\xE0", 4);

    // The encoded JSON has no imageData key even though an image is set.
    const QByteArray json = Json::encode(message);
    // Keys come out in the order id, role, text, timestamp, latencyMs, sources.
    EXPECT_EQ(json, QByteArrayLiteral(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"robot","text":"Hola",)"
                                      R"("timestamp":1.25,"latencyMs":812,"sources":["notes.md","web"]})"));
    ChatMessage expected = message;
    // Decoding cannot bring the image back, so the expected message is the original without it.
    expected.imageData.reset();
    EXPECT_EQ(Json::decode<ChatMessage>(json), expected);
}

TEST(ChatMessage, AbsentOptionalsAreNotWritten)
{
    // Absent optionals are left out entirely, not written as null.
    EXPECT_EQ(Json::encode(reply()),
              QByteArrayLiteral(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"robot","text":"Hola","timestamp":1.25})"));
}

TEST(ChatMessage, DecodingIgnoresUnknownKeysAndRefusesWhatIsMissingOrWrong)
{
    // Input that carries an imageData key decodes as if it had none, like the unknown key "mood",
    // so the result equals reply() with no image.
    const QByteArray extra = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"robot","text":"Hola",)"
                             R"("timestamp":1.25,"imageData":"/9j/","mood":"calm"})";
    EXPECT_EQ(Json::decode<ChatMessage>(extra), reply());

    // Each case expects one kind: an unknown role value is dataCorrupted, a missing required key
    // is keyNotFound, and a fractional latency is typeMismatch.
    const struct
    {
        const char *name;
        QByteArray json;
        DecodingError::Kind kind;
    } cases[] = {
        {"role assistant", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"assistant","text":"","timestamp":0})",
         DecodingError::Kind::dataCorrupted},
        {"role User", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"User","text":"","timestamp":0})",
         DecodingError::Kind::dataCorrupted},
        {"no id", R"({"role":"user","text":"","timestamp":0})", DecodingError::Kind::keyNotFound},
        {"no role", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"","timestamp":0})",
         DecodingError::Kind::keyNotFound},
        {"no text", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"user","timestamp":0})",
         DecodingError::Kind::keyNotFound},
        {"no timestamp", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"user","text":""})",
         DecodingError::Kind::keyNotFound},
        {"latency with a fraction",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","role":"user","text":"","timestamp":0,"latencyMs":1.5})",
         DecodingError::Kind::typeMismatch},
    };
    for (const auto &c : cases) {
        // A decode that returns at all is a failure; only a thrown DecodingError of the expected
        // kind passes.
        try {
            Json::decode<ChatMessage>(c.json);
            ADD_FAILURE() << c.name << " decoded";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.formatted().toStdString();
        }
    }
}

TEST(PersonalityProfile, JsonHasExactlyThreeRequiredStrings)
{
    const PersonalityProfile profile{QStringLiteral("Nova"), QStringLiteral("Sé breve."), QStringLiteral("/notes")};
    // Keys are written in the order name, systemPrompt, obsidianPath.
    EXPECT_EQ(Json::encode(profile), QByteArrayLiteral(R"({"name":"Nova","systemPrompt":"Sé breve.","obsidianPath":"/notes"})"));
    // Decoding accepts any key order and ignores the extra key "x".
    EXPECT_EQ(Json::decode<PersonalityProfile>(R"({"obsidianPath":"/notes","name":"Nova","systemPrompt":"Sé breve.","x":1})"),
              profile);
    // A missing obsidianPath, a null one, and a number for systemPrompt are each refused.
    for (const QByteArray &json : {QByteArray(R"({"name":"Nova","systemPrompt":"p"})"),
                                  QByteArray(R"({"name":"Nova","systemPrompt":"p","obsidianPath":null})"),
                                  QByteArray(R"({"name":"Nova","systemPrompt":7,"obsidianPath":""})")})
        EXPECT_THROW(Json::decode<PersonalityProfile>(json), DecodingError) << json.constData();
}

TEST(PersonalityProfile, EqualityComparesTheThreeStrings)
{
    // The built-in profile has an empty obsidianPath, and two calls give equal values.
    const PersonalityProfile base = PersonalityProfile::builtIn();
    EXPECT_EQ(base.name, QStringLiteral("Orvanta"));
    EXPECT_EQ(base.systemPrompt, QStringLiteral("You are Orvanta, a helpful local assistant for Pelmora Orvanta."));
    EXPECT_TRUE(base.obsidianPath.isEmpty());
    EXPECT_EQ(base, PersonalityProfile::builtIn());
    // Through a pointer to member, each of the three fields in turn gets a trailing space, and
    // each such change must break equality.
    for (QString PersonalityProfile::*field :
         {&PersonalityProfile::name, &PersonalityProfile::systemPrompt, &PersonalityProfile::obsidianPath}) {
        PersonalityProfile changed = base;
        changed.*field += QLatin1Char(' ');
        EXPECT_NE(changed, base);
    }
}

TEST(KavrinState, CasesInOrderWithCapitalisedNamesForTheViews)
{
    const QMetaEnum meta = QMetaEnum::fromType<KavrinState>();
    const QList<std::pair<KavrinState, const char *>> cases = {
        {KavrinState::idle, "Idle"}, {KavrinState::listening, "Listening"},
        {KavrinState::thinking, "Thinking"}, {KavrinState::speaking, "Speaking"}};
    // The enum values run 0 to 3 in the listed order, and each capitalised key maps to its value
    // through QMetaEnum.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(int(cases[i].first), i);
        EXPECT_EQ(meta.keyToValue(cases[i].second), int(cases[i].first)) << cases[i].second;
    }
}

} // namespace
