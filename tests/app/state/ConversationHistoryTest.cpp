// The conversation on disk: saved after every turn and restored by the next start, closed into a
// memory note by a new conversation, and exported as Markdown.
#include "AppModel.h"
#include "OrvantaL10n.h"

#include "TestFrames.h"
#include "TurnsTesting.h"

#include "conversation/ChatHistoryStore.h"
#include "platform/DisplayFormats.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;
using test::ScriptedReply;
using test::runTask;
using test::TestEngine;

namespace {

class ConversationHistoryTest : public test::TurnsTest
{
protected:
    QStringList notes() const
    {
        return QDir(memoriesDir()).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    }

    static QByteArray record(const char *id, const char *role, const char *text)
    {
        return QByteArray(R"({"id":")") + id + R"(","role":")" + role + R"(","text":")" + text
            + R"(","timestamp":"2026-03-05T14:07:09Z"})";
    }
};

TEST_F(ConversationHistoryTest, EveryTurnIsSavedAndTheNextStartShowsTheConversationAgain)
{
    const auto model = readyModel();
    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Uno"), QStringLiteral(" dos")}));
    send(*model, QStringLiteral("Cuenta"));
    EXPECT_EQ(ChatHistoryStore::load(supportDir()).size(), 2);

    // A camera turn: its picture stays in memory only.
    runTask(model->media()->startCamera());
    test::FakeCamera::deliver(*camera, test::makeBgraFrame(QSize(20, 20), Qt::green, Qt::green));
    send(*model, QStringLiteral("Mira"));
    const QList<ChatMessage> before = model->messages()->messages();
    ASSERT_EQ(before.size(), 4);
    ASSERT_TRUE(before.at(2).imageData);
    EXPECT_EQ(ChatHistoryStore::load(supportDir()).size(), 4);
    // Nothing of the user's conversation is in the real per-user folder.
    EXPECT_FALSE(QFile::exists(ChatHistoryStore::fileURL()));

    const auto restarted = std::make_unique<AppModel>(readinessOptions());
    // Stored to the second, as ISO-8601 dates are; the picture is left out.
    QList<ChatMessage> expected = before;
    for (ChatMessage &message : expected)
        message.timestamp = QDateTime::fromSecsSinceEpoch(message.timestamp.toSecsSinceEpoch(), QTimeZone::utc());
    expected[2].imageData.reset();
    EXPECT_EQ(restarted->messages()->messages(), expected);
    EXPECT_EQ(restarted->lastReply(), TestEngine::defaultAnswer());
    EXPECT_EQ(records(QStringLiteral("chat.history.loaded")), QStringList{QStringLiteral("CRUMB chat.history.loaded count=4")});
}

// A stored message larger than the reply limit is shown shortened with a note, so no view ever
// lays out or parses all of it, and stays on disk as it was through the next turns.
TEST_F(ConversationHistoryTest, AStoredMessageOverTheLimitIsShownShortenedAndKeptWhole)
{
    AppModel::Options options = readinessOptions();
    options.replyByteLimit = 200 * 1024;
    const QString huge = QStringLiteral("línea larga de la respuesta guardada\n").repeated(8000);
    const QByteArray stored = "[" + record("11111111-1111-1111-1111-111111111111", "user", "hola") + ","
                              + record("22222222-2222-2222-2222-222222222222", "robot", huge.toUtf8().replace("\n", "\\n").constData())
                              + "]";
    writeFile(historyPath(), stored);
    const auto model = readyModel(options);
    ChatMessageList *messages = model->messages();
    ASSERT_EQ(messages->count(), 2);
    EXPECT_EQ(messages->messages().at(1).text, huge);

    const QString shown = messages->data(messages->index(1), ChatMessageList::TextRole).toString();
    EXPECT_TRUE(shown.startsWith(huge.left(ChatMessageList::shortenedLength)));
    EXPECT_LT(shown.size(), ChatMessageList::shortenedLength + 300);
    const QString size = DisplayFormats::byteCount(huge.toUtf8().size());
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Message too long to show in full (%1): showing its beginning. The history keeps all of it.").arg(size)))
        << shown.right(200).toStdString();
    // Messages under the limit show as they are.
    EXPECT_EQ(messages->data(messages->index(0), ChatMessageList::TextRole).toString(), QStringLiteral("hola"));

    // A new turn rewrites the history: the long message goes back as it came.
    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Vale")}));
    send(*model, QStringLiteral("Sigue"));
    const QList<PersistedMessage> saved = ChatHistoryStore::load(supportDir());
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved.at(1).text, huge);
    EXPECT_EQ(saved.at(3).text, QStringLiteral("Vale"));
}

TEST_F(ConversationHistoryTest, StoredRolesMapToUserRobotAndSystem)
{
    writeFile(historyPath(), "[" + record("11111111-1111-1111-1111-111111111111", "user", "hola") + ","
                                 + record("22222222-2222-2222-2222-222222222222", "robot", "respuesta") + ","
                                 + record("33333333-3333-3333-3333-333333333333", "assistant", "aviso") + "]");
    const auto model = makeModel();
    const QList<ChatMessage> messages = model->messages()->messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages.at(0).role, ChatMessage::Role::user);
    EXPECT_EQ(messages.at(1).role, ChatMessage::Role::robot);
    EXPECT_EQ(messages.at(2).role, ChatMessage::Role::system);
    EXPECT_EQ(messages.at(2).id, QUuid(QStringLiteral("33333333-3333-3333-3333-333333333333")));
    EXPECT_EQ(messages.at(2).timestamp, QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), QTimeZone::utc()));
    // The last robot reply, even with a notice after it.
    EXPECT_EQ(model->lastReply(), QStringLiteral("respuesta"));
    EXPECT_EQ(records(QStringLiteral("chat.history.loaded")), QStringList{QStringLiteral("CRUMB chat.history.loaded count=3")});
}

TEST_F(ConversationHistoryTest, AnEmptyOrUnreadableHistoryStartsAnEmptyConversationQuietly)
{
    writeFile(historyPath(), "[]");
    EXPECT_EQ(makeModel()->messages()->count(), 0);
    writeFile(historyPath(), "[{\"id\": 3");
    const auto model = makeModel();
    EXPECT_EQ(model->messages()->count(), 0);
    EXPECT_EQ(model->lastReply(), QString());
    EXPECT_EQ(setAside(historyPath()).size(), 1);
    EXPECT_TRUE(records(QStringLiteral("chat.history.loaded")).isEmpty());
}

class NewConversationTest : public ConversationHistoryTest, public ::testing::WithParamInterface<bool>
{
protected:
    void endConversation(AppModel &model) const
    {
        if (GetParam())
            model.clearChat();
        else
            model.newSession();
    }
};

TEST_P(NewConversationTest, AConversationBecomesOneMemoryNoteAndTheSavedHistoryEmpties)
{
    const auto model = readyModel();
    model->setSpeakEnabled(true);
    QJsonObject answer{{QStringLiteral("answer"), QStringLiteral("Python y Obsidian van bien juntos.")},
                       {QStringLiteral("sources"), QJsonArray{QStringLiteral("fuente.md")}},
                       {QStringLiteral("latency_ms"), 777}};
    engine().route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::json(QJsonDocument(answer).toJson()));
    send(*model, QStringLiteral("¿Uso Python con Obsidian?"));
    model->setDraft(QStringLiteral("a medias"));
    clock->elapsedMs += 61000;
    QSignalSpy reset(model->messages(), &ChatMessageList::modelReset);

    endConversation(*model);

    EXPECT_EQ(model->messages()->count(), 0);
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model->draft(), QString());
    EXPECT_EQ(model->lastReply(), QString());
    EXPECT_EQ(model->state(), KavrinState::idle);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_EQ(model->sessionId(), QStringLiteral("orvanta-%1").arg(fixedNow().toSecsSinceEpoch() + 61));
    EXPECT_EQ(readFile(historyPath()), QByteArray("[]"));
    // The note was written before the conversation went.
    EXPECT_EQ(notes(), QStringList{QStringLiteral("Memoria_2026-03-05_140810.md")});
    const QString note = QString::fromUtf8(readFile(memoriesDir() + QLatin1Char('/') + notes().first()));
    EXPECT_TRUE(note.contains(QStringLiteral("¿Uso Python con Obsidian?")));
    EXPECT_TRUE(note.contains(QStringLiteral("Python y Obsidian van bien juntos.")));
    EXPECT_FALSE(note.contains(QStringLiteral("fuente.md")));
    EXPECT_FALSE(note.contains(QStringLiteral("777")));
}

TEST_P(NewConversationTest, AnEmptyConversationWritesNoNoteButStillStartsAfresh)
{
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    const auto model = makeModel();
    model->setStepLine(QStringLiteral("Pensando…"));
    QSignalSpy session(model.get(), &AppModel::sessionIdChanged);

    endConversation(*model);
    QCoreApplication::processEvents();

    EXPECT_EQ(model->stepLine(), QStringLiteral("Listo"));
    EXPECT_FALSE(model->voiceMode());
    EXPECT_EQ(readFile(historyPath()), QByteArray("[]"));
    EXPECT_TRUE(notes().isEmpty());
    // The same second gives the same id, written silently.
    EXPECT_EQ(model->sessionId(), QStringLiteral("orvanta-1772719629"));
    EXPECT_EQ(session.size(), 0);
}

// A note that cannot be written (here no folder can be made for it) must not take the
// conversation with it: it stays on screen and in the history file, the status line says why,
// and a later attempt, once the note can be written, ends it as usual.
TEST_P(NewConversationTest, WhenTheNoteCannotBeWrittenTheConversationStays)
{
    for (const bool spanish : {false, true}) {
        OrvantaL10n::shared().setManual(spanish ? QStringLiteral("es") : QStringLiteral("en"));
        const auto model = readyModel();
        engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Hecho.")}));
        send(*model, QStringLiteral("Apunta esto"));
        model->setDraft(QStringLiteral("a medias"));
        const QString session = model->sessionId();
        const QByteArray saved = readFile(historyPath());
        ASSERT_EQ(ChatHistoryStore::load(supportDir()).size(), 2);
        QDir(memoriesDir()).removeRecursively();
        writeFile(memoriesDir(), "a file where the notes folder should be");

        endConversation(*model);

        EXPECT_EQ(lines(*model), (QStringList{"user: Apunta esto", QStringLiteral("robot: Hecho.")})) << spanish;
        EXPECT_EQ(model->draft(), QStringLiteral("a medias"));
        EXPECT_EQ(model->lastReply(), QStringLiteral("Hecho."));
        EXPECT_EQ(model->sessionId(), session);
        EXPECT_EQ(readFile(historyPath()), saved);
        EXPECT_EQ(model->stepLine(), spanish ? QStringLiteral("No se pudo guardar la memoria de esta conversación; sigue aquí.")
                                             : QStringLiteral("Could not save this conversation's memory note; it is still here."));
        EXPECT_EQ(records(QStringLiteral("obsidian.memory_save_fail")).size(), spanish ? 2 : 1);

        // Once the note can be written, the next try closes the conversation.
        ASSERT_TRUE(QFile::remove(memoriesDir()));
        endConversation(*model);
        EXPECT_EQ(model->messages()->count(), 0);
        EXPECT_EQ(readFile(historyPath()), QByteArray("[]"));
        EXPECT_EQ(notes().size(), 1);
        EXPECT_EQ(model->stepLine(), spanish ? QStringLiteral("Listo") : QStringLiteral("Ready"));
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, NewConversationTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "ClearChat" : "NewSession");
                         });

TEST_F(ConversationHistoryTest, TheExportIsSpanishMarkdownOfEveryMessage)
{
    const auto model = makeModel();
    const QString header = QStringLiteral("# Conversación Pelmora Orvanta - Orvanta\n\n");
    const QString dateLine = QStringLiteral("_Fecha: ")
        + DisplayFormats::mediumDateShortTime(fixedNow(), QLocale::system(), QTimeZone::systemTimeZone()) + QStringLiteral("_\n\n");
    EXPECT_EQ(model->exportConversationAsMarkdown(), header + dateLine);

    PersonalityProfile nova = model->personality();
    nova.name = QStringLiteral("Nova");
    model->setPersonality(nova);
    model->messages()->append(ChatMessage(ChatMessage::Role::user, QStringLiteral("Hola")));
    model->messages()->append(ChatMessage(ChatMessage::Role::robot, QStringLiteral("**¡Hola!**\n\n- uno")));
    model->messages()->append(ChatMessage(ChatMessage::Role::system, QStringLiteral("Error: HTTP 404")));
    EXPECT_EQ(model->exportConversationAsMarkdown(),
              QStringLiteral("# Conversación Pelmora Orvanta - Nova\n\n") + dateLine
                  + QStringLiteral("### Tú\n\nHola\n\n### Nova\n\n**¡Hola!**\n\n- uno\n\n### Sistema\n\nError: HTTP 404\n\n"));
}

} // namespace
