// What the chat window says of the conversation's own files: a new chat that could not write its
// memory note, and an earlier conversation that could not be read. Both are system notices in
// the conversation (the window shows no status line), in either language, and what they name is
// on disk, the user's alone. And what a turn that cannot go says there: that the engine is not
// installed and where it goes; nothing at all once a new chat has ended it.
#include "AppModel.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "RunTask.h"
#include "ViewHarness.h"
#include "VoiceTesting.h"

#include "conversation/ChatHistoryStore.h"
#include "json/Json.h"
#include "platform/UserDefaults.h"

#include "OnboardingCompletion.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QUuid>

#include <algorithm>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;
using test::ScriptedReply;
using test::TestEngine;
using test::ViewHarness;
using test::waitUntil;

namespace {

class ConversationNoticesTest : public test::VoiceTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        VoiceTest::SetUp();
        UserDefaults::standard().setBool(OnboardingCompletion::completedKey(), true);
        OrvantaTheme::shared().setReduceMotion(true);
        view.setBackground(OrvantaTheme::bg());
    }

    bool spanish() const { return GetParam(); }
    const char *language() const { return spanish() ? "es" : "en"; }
    QString text(const char *english, const char *inSpanish) const
    {
        return QString::fromUtf8(spanish() ? inSpanish : english);
    }

    bool load(AppModel &model)
    {
        return view.loadType(QStringLiteral("ChatScreen"), {{QStringLiteral("model"), QVariant::fromValue(&model)}});
    }

    // The system notices the window shows (their badges faded in), each whole (none cut short),
    // top to bottom.
    QStringList shownNotices() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QQuickItem *> items;
        for (QObject *found : view.findAll(QStringLiteral("systemBadgeText"))) {
            auto *item = qobject_cast<QQuickItem *>(found);
            QQuickItem *badge = item;
            while (badge && badge->objectName() != QLatin1String("systemBadge"))
                badge = badge->parentItem();
            if (item && item->isVisible() && badge && badge->opacity() > 0.99)
                items.append(item);
        }
        std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        QStringList notices;
        for (QQuickItem *item : items) {
            notices.append(item->property("text").toString());
            EXPECT_FALSE(item->property("truncated").toBool()) << notices.last().toStdString();
        }
        return notices;
    }

    QStringList keptFiles(const char *kind) const
    {
        return QDir(supportDir()).entryList({QStringLiteral("chat_history.json.%1-*").arg(QLatin1String(kind))},
                                            QDir::Files | QDir::System);
    }

    // Goes after the view that shows it.
    std::unique_ptr<AppModel> model;
    ViewHarness view{{1100, 720}};
};

// A new chat that cannot write its memory note (here a file stands where the notes folder
// belongs) keeps the conversation and says why in it; the second press goes ahead, but only
// after the conversation is kept beside the history, and the new chat names where.
TEST_P(ConversationNoticesTest, ANewChatWithoutItsMemoryNoteSaysSoInTheWindowAndKeepsTheConversationOnDisk)
{
    OrvantaL10n::shared().setManual(QLatin1String(language()));
    model = voiceModel();
    ASSERT_TRUE(load(*model));
    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Apuntado.")}));
    send(*model, QStringLiteral("Apunta esto"));
    QDir(memoriesDir()).removeRecursively();
    writeFile(memoriesDir(), "a file where the notes folder should be");

    ASSERT_TRUE(view.click(QStringLiteral("newChatButton")));
    const QString why = text("Could not save this conversation's memory note; it is still here. "
                             "Do it again to start a new chat anyway.",
                             "No se pudo guardar la memoria de esta conversación; sigue aquí. "
                             "Repite la acción para empezar una conversación nueva de todos modos.");
    ASSERT_TRUE(waitUntil([&] { return view.settle() && shownNotices() == QStringList{why}; }))
        << shownNotices().join(u'|').toStdString();
    EXPECT_EQ(lines(*model), (QStringList{QStringLiteral("user: Apunta esto"), QStringLiteral("robot: Apuntado."),
                                          QStringLiteral("system: ") + why}));
    EXPECT_EQ(savedLines(), lines(*model));
    view.saveScreenshot(QStringLiteral("new-chat-without-note-%1.png").arg(QLatin1String(language())));

    ASSERT_TRUE(view.click(QStringLiteral("newChatButton")));
    const QStringList kept = keptFiles("kept");
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = supportDir() + QLatin1Char('/') + kept.first();
    const QString where = text("Could not save the earlier conversation's memory note; it was kept in ",
                               "No se pudo guardar la memoria de la conversación anterior; se guardó en ")
        + keptPath;
    ASSERT_TRUE(waitUntil([&] { return view.settle() && shownNotices() == QStringList{where}; }))
        << shownNotices().join(u'|').toStdString();
    EXPECT_EQ(lines(*model), QStringList{QStringLiteral("system: ") + where});
    view.saveScreenshot(QStringLiteral("new-chat-kept-%1.png").arg(QLatin1String(language())));

    // The conversation as it was, the user's alone; the history holds the new one.
    const QList<PersistedMessage> old = Json::decode<QList<PersistedMessage>>(readFile(keptPath));
    ASSERT_EQ(old.size(), 3);
    EXPECT_EQ(old.at(0).text, QStringLiteral("Apunta esto"));
    EXPECT_EQ(old.at(1).text, QStringLiteral("Apuntado."));
    EXPECT_EQ(old.at(2).text, why);
    EXPECT_EQ(modeOf(keptPath), 0600);
    EXPECT_EQ(savedLines(), lines(*model));
    EXPECT_TRUE(QFileInfo(memoriesDir()).isFile());
}

// A conversation longer than the history file holds (it keeps the newest 500 messages) goes
// without its note: the kept copy holds all of it, its oldest messages included.
TEST_P(ConversationNoticesTest, ANewChatWithoutItsMemoryNoteKeepsAConversationLongerThanTheHistoryWhole)
{
    QList<PersistedMessage> stored;
    for (int i = 1; i <= ChatHistoryStore::maxMessages; ++i)
        stored.append(PersistedMessage(QUuid::createUuid(), i % 2 ? QStringLiteral("user") : QStringLiteral("robot"),
                                       QStringLiteral("M%1").arg(i), fixedNow()));
    ChatHistoryStore::save(stored, supportDir());
    OrvantaL10n::shared().setManual(QLatin1String(language()));
    model = voiceModel();
    ASSERT_EQ(model->messages()->count(), 500);
    ASSERT_TRUE(load(*model));
    engine().route("POST", QStringLiteral("/api/stream"), TestEngine::tokenStream({QStringLiteral("Apuntado.")}));
    for (int i = 501; i <= 505; ++i)
        send(*model, QStringLiteral("M%1").arg(i));
    ASSERT_EQ(model->messages()->count(), 510);
    QDir(memoriesDir()).removeRecursively();
    writeFile(memoriesDir(), "a file where the notes folder should be");

    ASSERT_TRUE(view.click(QStringLiteral("newChatButton")));
    ASSERT_TRUE(waitUntil([&] { return model->messages()->count() == 511; }));
    const QStringList seen = lines(*model);
    // The history file holds only the newest 500 of them.
    EXPECT_EQ(savedLines(), seen.mid(11));
    ASSERT_TRUE(view.click(QStringLiteral("newChatButton")));
    const QStringList kept = keptFiles("kept");
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = supportDir() + QLatin1Char('/') + kept.first();
    ASSERT_TRUE(waitUntil([&] {
        return view.settle()
            && shownNotices() == QStringList{text("Could not save the earlier conversation's memory note; it was kept in ",
                                                  "No se pudo guardar la memoria de la conversación anterior; se guardó en ")
                                             + keptPath};
    })) << shownNotices().join(u'|').toStdString();

    QStringList whole;
    for (const PersistedMessage &message : Json::decode<QList<PersistedMessage>>(readFile(keptPath)))
        whole.append(message.role + QStringLiteral(": ") + message.text);
    EXPECT_EQ(whole, seen);
    ASSERT_EQ(whole.size(), 511);
    EXPECT_EQ(whole.first(), QStringLiteral("user: M1"));
    EXPECT_EQ(whole.at(10), QStringLiteral("user: M11"));
    EXPECT_EQ(whole.at(500), QStringLiteral("user: M501"));
    EXPECT_EQ(modeOf(keptPath), 0600);
}

// Without the engine program, the voice button says in the conversation what the boot screen
// says: the engine is not installed, and where it goes (not that the model did not load, which
// no retry could mend); the status line says the same, from the boot on.
TEST_P(ConversationNoticesTest, WithoutTheEngineTheVoiceButtonSaysItIsNotInstalledAndWhereItGoes)
{
    OrvantaL10n::shared().setManual(QLatin1String(language()));
    putModelFile(QStringLiteral("chat-a.gguf"));
    AppModel::Options options = voiceOptions();
    options.supervisor.healthTimeout = 300ms;
    model = std::make_unique<AppModel>(options);
    test::runTask(model->bootstrapEngine());
    ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
    const QString missing = text("The AI engine is not installed. Put the Kavrin engine program (kavrin) in one of the "
                                 "folders of ORVANTA_ENGINE_DIRS: ~/engine-bin. The README explains how.",
                                 "El motor de IA no está instalado. Pon el programa del motor Kavrin (kavrin) en una de "
                                 "las carpetas de ORVANTA_ENGINE_DIRS: ~/engine-bin. El README explica cómo.");
    EXPECT_EQ(model->stepLine(), missing);
    ASSERT_TRUE(load(*model));

    ASSERT_TRUE(view.click(QStringLiteral("composerActionButton")));
    ASSERT_TRUE(waitUntil([&] { return view.settle() && shownNotices() == QStringList{missing}; }))
        << shownNotices().join(u'|').toStdString();
    EXPECT_EQ(model->stepLine(), missing);
    EXPECT_FALSE(model->voiceMode());
    view.saveScreenshot(QStringLiteral("voice-button-no-engine-%1.png").arg(QLatin1String(language())));
}

// The voice button pressed while the model is not loaded: its warm-up takes a while, and a new
// chat comes meanwhile. When the warm-up comes back empty, the turn that asked for it has ended:
// nothing of it reaches the new conversation, the status line or voice mode.
TEST_P(ConversationNoticesTest, ATurnEndedByANewChatWhileTheModelLoadsSaysNothing)
{
    OrvantaL10n::shared().setManual(QLatin1String(language()));
    model = voiceModel();
    model->models()->setModelInRAM(false);
    ScriptedReply empty = ScriptedReply::json(R"({"answer":""})");
    empty.headerDelay = 2s;
    engine().route("POST", QStringLiteral("/v1/voice/turn"), empty);
    ASSERT_TRUE(load(*model));

    ASSERT_TRUE(view.click(QStringLiteral("composerActionButton")));
    ASSERT_TRUE(waitUntil([&] { return engine().requests(QStringLiteral("/v1/voice/turn")).size() == 1; }));
    ASSERT_TRUE(view.click(QStringLiteral("newChatButton")));
    const QString ready = text("Ready", "Listo");
    EXPECT_EQ(model->stepLine(), ready);
    ASSERT_TRUE(waitUntil([] { return !records(QStringLiteral("warmup.empty")).isEmpty(); }, 10s));
    ASSERT_TRUE(view.settle());

    EXPECT_TRUE(shownNotices().isEmpty()) << shownNotices().join(u'|').toStdString();
    EXPECT_TRUE(lines(*model).isEmpty());
    EXPECT_EQ(readFile(historyPath()), QByteArray("[]"));
    EXPECT_EQ(model->stepLine(), ready);
    EXPECT_FALSE(model->voiceMode());
    EXPECT_FALSE(model->media()->micOn());
    // What the warm-up found still counts.
    EXPECT_FALSE(model->models()->modelInRAM());
}

// A stored conversation that cannot be read is set aside; the window says so once, in the
// conversation, with where the file was kept, and the boot's status lines do not hide it.
TEST_P(ConversationNoticesTest, AnUnreadableConversationIsSaidInTheWindowWithWhereItWasKept)
{
    writeFile(historyPath(), "[{\"id\": 3");
    ASSERT_EQ(::chmod(QFile::encodeName(historyPath()).constData(), 0644), 0);
    OrvantaL10n::shared().setManual(QLatin1String(language()));
    model = voiceModel();
    const QStringList aside = setAside(historyPath());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(aside.first()), QByteArray("[{\"id\": 3"));
    EXPECT_EQ(modeOf(aside.first()), 0600);

    model->start();
    ASSERT_TRUE(load(*model));
    const QString unreadable = text("The earlier conversation could not be read; it was kept in ",
                                    "No se pudo leer la conversación anterior; se guardó en ")
        + aside.first();
    ASSERT_TRUE(waitUntil([&] { return view.settle() && shownNotices() == QStringList{unreadable}; }))
        << shownNotices().join(u'|').toStdString();
    view.saveScreenshot(QStringLiteral("unreadable-history-%1.png").arg(QLatin1String(language())));

    // Once: the window shown again has nothing more to say; the notice stays with the
    // conversation it opened.
    model->stopPolling();
    model->start();
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(shownNotices(), QStringList{unreadable});
    EXPECT_EQ(savedLines(), QStringList{QStringLiteral("system: ") + unreadable});
    EXPECT_EQ(setAside(historyPath()), aside);
}

INSTANTIATE_TEST_SUITE_P(Languages, ConversationNoticesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Spanish" : "English");
                         });

} // namespace
