// What the chat window says of the conversation's own files: a new chat that could not write its
// memory note, and an earlier conversation that could not be read. Both are system notices in
// the conversation (the window shows no status line), in either language, and what they name is
// on disk, the user's alone.
#include "AppModel.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "ViewHarness.h"
#include "VoiceTesting.h"

#include "conversation/ChatHistoryStore.h"
#include "json/Json.h"
#include "platform/UserDefaults.h"

#include "OnboardingCompletion.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>

#include <algorithm>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace orvanta;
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
