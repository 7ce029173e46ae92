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
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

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

TEST_F(ConversationHistoryTest, AnEmptyHistoryStartsAnEmptyConversationQuietly)
{
    writeFile(historyPath(), "[]");
    const auto model = makeModel();
    model->start();
    EXPECT_EQ(model->messages()->count(), 0);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_TRUE(setAside(historyPath()).isEmpty());
    EXPECT_TRUE(records(QStringLiteral("chat.history")).isEmpty());
}

// Truncated, damaged, binary or of another shape: the app starts with an empty conversation, the
// file is set aside (the user's alone, as the store was), and the first start says so once in
// the conversation, with where the file was kept; the log says why.
TEST_F(ConversationHistoryTest, AnUnreadableHistoryIsSetAsideAndTheUserToldOnce)
{
    const struct
    {
        QByteArray bytes;
        const char *why;
    } unreadable[] = {
        {"[{\"id\": 3", "the file does not end a list"},
        {"[" + record("11111111-1111-1111-1111-111111111111", "user", "hola").replace("2026-03-05T14:07:09Z", "ayer") + "]", "timestamp"},
        {QByteArray("\x00\x01\x02\xff\xfe", 5), "the file does not end a list"},
        {R"({"messages":[]})", "the file does not end a list"},
    };
    for (const bool spanish : {false, true}) {
        for (const auto &c : unreadable) {
            SCOPED_TRACE(c.bytes.toStdString());
            for (const QString &old : setAside(historyPath()))
                QFile::remove(old);
            writeFile(historyPath(), c.bytes);
            ASSERT_EQ(::chmod(QFile::encodeName(historyPath()).constData(), 0666), 0);
            const qsizetype loaded = records(QStringLiteral("chat.history.loaded")).size();
            const auto model = makeModel(spanish ? QStringList{QStringLiteral("es-ES")} : QStringList{QStringLiteral("en-US")});
            OrvantaL10n::shared().setManual(spanish ? QStringLiteral("es") : QStringLiteral("en"));
            EXPECT_EQ(model->messages()->count(), 0);
            EXPECT_EQ(model->lastReply(), QString());
            const QStringList aside = setAside(historyPath());
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(readFile(aside.first()), c.bytes);
            EXPECT_EQ(modeOf(aside.first()), 0600);
            EXPECT_FALSE(QFile::exists(historyPath()));

            model->start();
            const QStringList told{QStringLiteral("system: ")
                                   + (spanish ? QStringLiteral("No se pudo leer la conversación anterior; se guardó en ")
                                              : QStringLiteral("The earlier conversation could not be read; it was kept in "))
                                   + aside.first()};
            EXPECT_EQ(lines(*model), told);
            EXPECT_EQ(savedLines(), told);
            const QStringList warnings = records(QStringLiteral("chat.history.unreadable"));
            ASSERT_FALSE(warnings.isEmpty());
            EXPECT_TRUE(warnings.last().contains(QLatin1String(c.why))) << warnings.last().toStdString();
            EXPECT_TRUE(warnings.last().endsWith(QFileInfo(aside.first()).fileName())) << warnings.last().toStdString();
            EXPECT_EQ(records(QStringLiteral("chat.history.loaded")).size(), loaded);

            // Once: the window shown again has nothing more to say, and the next start shows the
            // conversation the notice opened.
            model->stopPolling();
            model->start();
            EXPECT_EQ(lines(*model), told);
            const int warned = records(QStringLiteral("chat.history.unreadable")).size();
            const auto next = makeModel();
            next->start();
            EXPECT_EQ(lines(*next), told);
            EXPECT_EQ(records(QStringLiteral("chat.history.unreadable")).size(), warned);
            EXPECT_EQ(setAside(historyPath()), aside);
        }
    }
}

// A stored message longer than one reading takes whole (here 65 MiB, from another writer) comes
// in as its beginning, saying so and where the whole conversation is: the file as it was is kept
// beside the history before the next save writes the conversation as it was read.
TEST_F(ConversationHistoryTest, AStoredMessageTooLongToOpenComesInAsItsBeginningAndTheFileIsKept)
{
    const QByteArray huge(ChatHistoryStore::maxReadBytes + (1 << 20), 'x');
    const QByteArray stored = "[" + record("11111111-1111-1111-1111-111111111111", "user", "hola") + ","
                              + record("22222222-2222-2222-2222-222222222222", "robot", huge.constData()) + ","
                              + record("33333333-3333-3333-3333-333333333333", "user", "¿sigues?") + "]";
    writeFile(historyPath(), stored);
    const auto model = readyModel();
    const QList<ChatMessage> messages = model->messages()->messages();
    ASSERT_EQ(messages.size(), 3);
    const QStringList kept = QDir(supportDir()).entryList({QStringLiteral("chat_history.json.full-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = supportDir() + QLatin1Char('/') + kept.first();
    const QString size = DisplayFormats::byteCount(huge.size());
    EXPECT_EQ(messages.at(1).text, QString(ChatHistoryStore::shortenedBytes, u'x') + QStringLiteral("…\n\n")
                                       + QStringLiteral("Message too long to open in full (%1): here is its beginning. "
                                                        "The whole conversation was kept in %2.").arg(size, keptPath));
    EXPECT_EQ(messages.at(2).text, QStringLiteral("¿sigues?"));
    EXPECT_EQ(model->lastReply(), messages.at(1).text);
    model->start();
    EXPECT_EQ(model->stepLine(),
              QStringLiteral("A message was too long to open in full; the whole conversation was kept in ") + keptPath);

    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Sí")}));
    send(*model, QStringLiteral("Bien"));
    EXPECT_EQ(ChatHistoryStore::load(supportDir()).at(1).text, messages.at(1).text);
    EXPECT_EQ(readFile(keptPath), stored);
}

// A reply can take minutes: the question is on disk from the moment the turn starts, without
// the part of the reply that has come so far, and the reply joins it once the stream ends.
TEST_F(ConversationHistoryTest, TheQuestionIsOnDiskWhileTheReplyStreams)
{
    const auto model = readyModel();
    // The first word at once, the rest (and the stream's end) seconds later.
    ScriptedReply dripping = TestEngine::tokenStream({QStringLiteral("Poco"), QStringLiteral(" a poco.")});
    ASSERT_EQ(dripping.chunks.size(), 3);
    dripping.chunks = {dripping.chunks.at(0), dripping.chunks.at(1) + dripping.chunks.at(2)};
    dripping.chunkDelay = 3s;
    engine().route("POST", QStringLiteral("/api/stream"), dripping);
    model->setDraft(QStringLiteral("Cuéntame algo largo"));
    model->sendDraft();

    ASSERT_TRUE(test::waitUntil([&] { return lines(*model).size() == 2 && lines(*model).last() == QStringLiteral("robot: Poco"); }));
    const QList<PersistedMessage> whileStreaming = ChatHistoryStore::load(supportDir());
    ASSERT_EQ(whileStreaming.size(), 1);
    EXPECT_EQ(whileStreaming.first().role, QStringLiteral("user"));
    EXPECT_EQ(whileStreaming.first().text, QStringLiteral("Cuéntame algo largo"));
    EXPECT_EQ(whileStreaming.first().id, model->messages()->messages().first().id);
    // Another save meanwhile (a document's notice) leaves the unfinished reply out too.
    model->persistCurrentHistory();
    EXPECT_EQ(ChatHistoryStore::load(supportDir()), whileStreaming);

    ASSERT_TRUE(test::waitUntil([&] { return model->stepLine() == QStringLiteral("Ready"); }, 10s));
    const QList<PersistedMessage> after = ChatHistoryStore::load(supportDir());
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(1).text, QStringLiteral("Poco a poco."));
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
// conversation with it: it stays on screen and in the history file, a notice in it (and the
// status line) says why, and a later attempt, once the note can be written, ends it as usual.
TEST_P(NewConversationTest, WhenTheNoteCannotBeWrittenTheConversationStays)
{
    for (const bool spanish : {false, true}) {
        OrvantaL10n::shared().setManual(spanish ? QStringLiteral("es") : QStringLiteral("en"));
        const auto model = readyModel();
        engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Hecho.")}));
        send(*model, QStringLiteral("Apunta esto"));
        model->setDraft(QStringLiteral("a medias"));
        const QString session = model->sessionId();
        ASSERT_EQ(ChatHistoryStore::load(supportDir()).size(), 2);
        QDir(memoriesDir()).removeRecursively();
        writeFile(memoriesDir(), "a file where the notes folder should be");

        endConversation(*model);

        const QString why = spanish ? QStringLiteral("No se pudo guardar la memoria de esta conversación; sigue aquí. "
                                                     "Repite la acción para empezar una conversación nueva de todos modos.")
                                    : QStringLiteral("Could not save this conversation's memory note; it is still here. "
                                                     "Do it again to start a new chat anyway.");
        EXPECT_EQ(lines(*model), (QStringList{"user: Apunta esto", QStringLiteral("robot: Hecho."), QStringLiteral("system: ") + why}))
            << spanish;
        EXPECT_EQ(model->draft(), QStringLiteral("a medias"));
        EXPECT_EQ(model->lastReply(), QStringLiteral("Hecho."));
        EXPECT_EQ(model->sessionId(), session);
        EXPECT_EQ(savedLines(), lines(*model));
        EXPECT_EQ(model->stepLine(), why);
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

// Where no note can ever be written (here a file stands where the notes folder belongs; a vault
// on a drive that is gone or a full disk do the same), the user is not trapped: told once in the
// conversation, the second attempt on the same conversation starts a new chat without the note,
// after keeping the history beside itself, the user's alone, and the new chat says where. A
// conversation that has changed since is kept again first.
TEST_P(NewConversationTest, ASecondAttemptStartsANewChatEvenWithoutANote)
{
    for (const bool spanish : {false, true}) {
        OrvantaL10n::shared().setManual(spanish ? QStringLiteral("es") : QStringLiteral("en"));
        const auto model = readyModel();
        engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Hecho.")}));
        send(*model, QStringLiteral("Apunta esto"));
        QDir(memoriesDir()).removeRecursively();
        writeFile(memoriesDir(), "a file where the notes folder should be");
        const QString kept = spanish ? QStringLiteral("No se pudo guardar la memoria de esta conversación; sigue aquí. "
                                                      "Repite la acción para empezar una conversación nueva de todos modos.")
                                     : QStringLiteral("Could not save this conversation's memory note; it is still here. "
                                                      "Do it again to start a new chat anyway.");

        endConversation(*model);
        EXPECT_EQ(model->messages()->count(), 3);
        EXPECT_EQ(model->stepLine(), kept);

        // The conversation goes on: the next attempt is a first one again.
        send(*model, QStringLiteral("Y esto"));
        endConversation(*model);
        EXPECT_EQ(model->messages()->count(), 6);
        EXPECT_EQ(lines(*model).last(), QStringLiteral("system: ") + kept);
        EXPECT_EQ(model->stepLine(), kept);
        const QStringList before = lines(*model);
        EXPECT_TRUE(QDir(supportDir()).entryList({QStringLiteral("chat_history.json.kept-*")}, QDir::Files).isEmpty());

        const QString session = model->sessionId();
        clock->elapsedMs += 2000;
        GetParam() ? model->newSession() : model->clearChat();
        const QStringList keptFiles = QDir(supportDir()).entryList({QStringLiteral("chat_history.json.kept-*")}, QDir::Files);
        ASSERT_EQ(keptFiles.size(), 1);
        const QString keptPath = supportDir() + QLatin1Char('/') + keptFiles.first();
        const QString where = (spanish ? QStringLiteral("No se pudo guardar la memoria de la conversación anterior; se guardó en ")
                                       : QStringLiteral("Could not save the earlier conversation's memory note; it was kept in "))
            + keptPath;
        EXPECT_EQ(lines(*model), QStringList{QStringLiteral("system: ") + where});
        EXPECT_EQ(model->stepLine(), spanish ? QStringLiteral("Listo") : QStringLiteral("Ready"));
        EXPECT_NE(model->sessionId(), session);
        EXPECT_EQ(savedLines(), lines(*model));
        EXPECT_TRUE(QFileInfo(memoriesDir()).isFile());
        EXPECT_EQ(records(QStringLiteral("chat.new_without_note")).size(), spanish ? 2 : 1);
        // The conversation that went, whole, the user's alone.
        const QJsonArray keptRecords = QJsonDocument::fromJson(readFile(keptPath)).array();
        ASSERT_EQ(keptRecords.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            const QJsonObject record = keptRecords.at(i).toObject();
            EXPECT_EQ(record.value(QStringLiteral("role")).toString() + QStringLiteral(": ") + record.value(QStringLiteral("text")).toString(),
                      before.at(i));
        }
        EXPECT_EQ(modeOf(keptPath), 0600);

        // The new conversation starts over: its first failed attempt keeps it.
        send(*model, QStringLiteral("Otra"));
        endConversation(*model);
        EXPECT_EQ(model->messages()->count(), 4);
        EXPECT_EQ(model->stepLine(), kept);
        QFile::remove(memoriesDir());
        QFile::remove(historyPath());
        QFile::remove(keptPath);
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
