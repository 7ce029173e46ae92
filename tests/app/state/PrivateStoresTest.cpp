// Every store of the user's own (the conversation, the personality, what the onboarding learnt,
// the settings, the catalog of indexed documents) is readable by the user alone once the app
// has written it, also when the file it replaced was open to others: restored from a backup,
// copied from another machine, or left so by an older version.
#include "AppModel.h"

#include "StateTesting.h"

#include "conversation/ChatHistoryStore.h"
#include "platform/UserDefaults.h"
#include "vault/VaultCatalogStore.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace orvanta;

namespace {

class PrivateStoresTest : public test::StateTest
{
};

TEST_F(PrivateStoresTest, ARewrittenStoreIsTheUsersAloneWhateverItsModeWas)
{
    const auto model = makeModel();
    model->messages()->append(ChatMessage(ChatMessage::Role::user, QStringLiteral("hola")));
    VaultItemRecord record;
    record.path = home() + QStringLiteral("/Documents/Orvanta Vault/a.md");
    record.fileName = QStringLiteral("a.md");
    record.modificationDate = fixedNow();
    record.indexedAt = fixedNow();
    record.status = QStringLiteral("indexed");
    int round = 0;

    const struct
    {
        const char *store;
        QString path;
        std::function<void()> rewrite;
    } stores[] = {
        {"chat history", ChatHistoryStore::fileURL(supportDir()), [&] { model->persistCurrentHistory(); }},
        {"personality", model->personalityURL(), [&] { EXPECT_TRUE(model->savePersonality()); }},
        {"user discovery", model->userDiscoveryURL(), [&] { model->applyResponseStyle(QStringLiteral("Conciso y técnico")); }},
        {"settings", UserDefaults::standard().filePath(),
         [&] { EXPECT_TRUE(UserDefaults::standard().setInteger(QStringLiteral("orvanta.test.round"), ++round)); }},
        {"vault catalog", VaultCatalogStore::catalogURL(), [&] {
             record.chunkCount = ++round;
             VaultCatalogStore::update(record);
         }},
    };
    for (const auto &store : stores) {
        SCOPED_TRACE(store.store);
        // Written by the app first: the user's alone.
        store.rewrite();
        ASSERT_TRUE(QFileInfo(store.path).isFile());
        EXPECT_EQ(modeOf(store.path), 0600);
        for (const mode_t opened : {mode_t(0644), mode_t(0640), mode_t(0666)}) {
            ASSERT_EQ(::chmod(QFile::encodeName(store.path).constData(), opened), 0);
            store.rewrite();
            EXPECT_EQ(modeOf(store.path), 0600) << std::oct << opened;
            EXPECT_FALSE(readFile(store.path).isEmpty());
        }
    }
}

} // namespace
