// The gate every store write passes: once its owner's check fails (another launch has taken the
// app's place), no store helper replaces, creates or moves a file any more, and the gate stays
// closed for the rest of the process.
#include "platform/StoreGate.h"

#include "conversation/ChatHistoryStore.h"
#include "platform/PrivateFile.h"
#include "platform/SetAside.h"
#include "platform/UserDefaults.h"
#include "platform/Paths.h"
#include "runtime/EngineConfigFile.h"
#include "vault/LocalVaultWatcher.h"
#include "vault/VaultCatalogStore.h"
#include "vault/VaultFileCopy.h"

#include "OrvantaTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// Every helper in this fixture writes into one folder under the test home, so a snapshot of that
// folder shows whether any store write reached the disk.
class StoreGateTest : public OrvantaTest
{
protected:
    static QString folder() { return home() + QStringLiteral("/store"); }
    // writes() builds the same paths from QDir::homePath(), so the checks made through file() read
    // what the helpers wrote only while home() and QDir::homePath() agree.
    static QString file(const char *name) { return folder() + QLatin1Char('/') + QLatin1String(name); }

    // Every file in the folder with its content, hidden ones (temporaries) included.
    static std::map<QString, QByteArray> contents()
    {
        std::map<QString, QByteArray> found;
        const QDir dir(folder());
        // Hidden and System are in the filter so that a temporary or a set-aside copy left by a
        // refused write also changes the snapshot; std::map then compares names and bytes in
        // order.
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            found[name] = readFile(dir.filePath(name));
        return found;
    }

    // Seeds a target for each helper: notes.json for the atomic write and both SetAside calls,
    // source.txt for the vault copy, and config.json already holding a profile for the model
    // change.
    static void prepare()
    {
        QDir().mkpath(folder());
        writeFile(file("notes.json"), "old");
        writeFile(file("source.txt"), "document");
        writeFile(file("config.json"), R"({"profiles":{"kavrin":{"model":"one"}}})");
    }

    // Counts matching log lines, so the tests can tell a message logged once from one logged for
    // each refusal.
    static int linesWith(const QString &text)
    {
        int count = 0;
        for (const QString &line : logLines())
            count += line.contains(text) ? 1 : 0;
        return count;
    }
};

struct Write
{
    const char *name;
    std::function<bool()> write;   // true when the helper says it wrote
};

// Each entry calls one store helper and turns its own report into true for a write; seven entries,
// four of them aimed at files that prepare() made.
std::vector<Write> writes()
{
    const auto at = [](const char *name) { return QDir::homePath() + QStringLiteral("/store/") + QLatin1String(name); };
    return {
        {"writeAtomically", [at] { return PrivateFile::writeAtomically(at("notes.json"), "new"); }},
        {"a vault copy", [at] { return VaultFileCopy::copyIntoVault(at("source.txt"), at("copy.txt")).copied; }},
        {"the engine's model",
         [at] { return EngineConfigFile::setActiveModel(at("config.json"), QStringLiteral("other")) == EngineConfigFile::Outcome::written; }},
        {"keeping a copy", [at] { return !SetAside::keep(at("notes.json"), QStringLiteral("kept")).isEmpty(); }},
        {"setting aside", [at] { return !SetAside::moveAside(at("notes.json")).isEmpty(); }},
        {"user defaults", [at] { return UserDefaults(at("defaults.json")).setBool(QStringLiteral("k"), true); }},
        {"the conversation",
         [] {
             // save gives no result that is used here, so this entry counts as written only if the
             // history file exists afterwards.
             ChatHistoryStore::save({{QUuid::createUuid(), QStringLiteral("user"), QStringLiteral("MENSAJE"),
                                      QDateTime::currentDateTimeUtc()}},
                                    QDir::homePath() + QStringLiteral("/store"));
             return QFile::exists(ChatHistoryStore::fileURL(QDir::homePath() + QStringLiteral("/store")));
         }},
    };
}

TEST_F(StoreGateTest, OnceTheOwnersCheckFailsNoStoreHelperWrites)
{
    prepare();
    // The check reads owner by reference, so changing the flag after guard() changes what the next
    // write is told.
    std::atomic<bool> owner = true;
    const quint64 token = StoreGate::guard([&owner] { return owner.load(); }, QStringLiteral("taken over"));
    owner = false;
    // The snapshot is taken once the check already fails, so every helper must leave the folder
    // byte for byte as it found it.
    const std::map<QString, QByteArray> before = contents();
    for (const Write &write : writes()) {
        EXPECT_FALSE(write.write()) << write.name;
        EXPECT_EQ(contents(), before) << write.name;
    }
    EXPECT_TRUE(StoreGate::isClosed());
    // Seven writes are refused, yet the stop is logged once, when the first failed check closes
    // the gate.
    EXPECT_EQ(linesWith(QStringLiteral("Store writes stopped: taken over")), 1);
    // Three entries aim at notes.json (the atomic write, keep and moveAside), so at least three
    // refusals name it.
    EXPECT_GE(linesWith(QStringLiteral("Store write refused (taken over): notes.json")), 3);
    EXPECT_GE(linesWith(QStringLiteral("Store write refused (taken over): chat_history.json")), 1);

    // Closed for good: the owner lifting its guard, or answering yes again, opens nothing.
    StoreGate::unguard(token);
    owner = true;
    EXPECT_FALSE(PrivateFile::writeAtomically(file("notes.json"), "new"));
    EXPECT_EQ(readFile(file("notes.json")), QByteArray("old"));
}

TEST_F(StoreGateTest, WhileTheOwnerHoldsEveryHelperWrites)
{
    prepare();
    std::atomic<int> asked = 0;
    // ++asked > 0 answers yes each time and also counts how often the gate asks.
    const quint64 token = StoreGate::guard([&asked] { return ++asked > 0; }, QStringLiteral("taken over"));
    for (const Write &write : writes())
        EXPECT_TRUE(write.write()) << write.name;
    EXPECT_EQ(readFile(file("copy.txt")), QByteArray("document"));
    EXPECT_TRUE(readFile(file("config.json")).contains("other"));
    EXPECT_TRUE(readFile(ChatHistoryStore::fileURL(folder())).contains("MENSAJE"));
    // Asked before the write and again right before the new file takes the old one's place.
    asked = 0;
    EXPECT_TRUE(PrivateFile::writeAtomically(file("notes.json"), "newer"));
    EXPECT_EQ(asked.load(), 2);
    // Eight writes were allowed and none closed the gate.
    EXPECT_FALSE(StoreGate::isClosed());
    StoreGate::unguard(token);
}

// Making a missing folder of a store is a write too: a resumed app makes none, and one already
// there is still found.
TEST_F(StoreGateTest, OnceTheOwnersCheckFailsNoStoreFolderIsMade)
{
    struct Folder
    {
        const char *name;
        QString path;
        std::function<void()> make;
    };
    // None of the folders under made exists yet, so any that appears was made by the call under
    // test.
    const QString made = home() + QStringLiteral("/made");
    const std::vector<Folder> folders{
        {"a store folder", made + QStringLiteral("/plain"), [&] { PrivateFile::makeStoreFolder(made + QStringLiteral("/plain")); }},
        {"the conversation's", made + QStringLiteral("/history"), [&] { ChatHistoryStore::fileURL(made + QStringLiteral("/history")); }},
        {"user defaults'", made + QStringLiteral("/defaults"),
         [&] { UserDefaults(made + QStringLiteral("/defaults/defaults.json")).setBool(QStringLiteral("k"), true); }},
        {"the vault catalog's", Paths::bundleSupportDir(), [] { VaultCatalogStore::catalogURL(); }},
        {"the vault", Paths::vaultDir(), [] { LocalVaultWatcher::defaultVaultURL(); }},
    };
    prepare();
    // The check always fails, so the first store write asked closes the gate.
    const quint64 token = StoreGate::guard([] { return false; }, QStringLiteral("taken over"));
    for (const Folder &folder : folders) {
        folder.make();
        EXPECT_FALSE(QFileInfo::exists(folder.path)) << folder.name;
    }
    // Each of the five lookups must log at least one refusal giving the reason.
    EXPECT_GE(linesWith(QStringLiteral("Store write refused (taken over): ")), int(folders.size()));
    // folder() was made by prepare(), so with the gate closed, asking for it still reports true
    // because nothing has to be made.
    EXPECT_TRUE(PrivateFile::makeStoreFolder(folder()));
    StoreGate::unguard(token);
}

TEST_F(StoreGateTest, AnOwnerLiftsOnlyItsOwnGuard)
{
    prepare();
    const quint64 earlier = StoreGate::guard([] { return true; }, QStringLiteral("earlier"));
    // The earlier check answers yes and the later one no; lifting the earlier guard must not
    // remove the later check.
    const quint64 later = StoreGate::guard([] { return false; }, QStringLiteral("later"));
    // The earlier owner is gone; the later one's check still stands.
    StoreGate::unguard(earlier);
    EXPECT_FALSE(PrivateFile::writeAtomically(file("notes.json"), "new"));
    // The stop message carries the reason of the guard whose check failed, here "later".
    EXPECT_EQ(linesWith(QStringLiteral("Store writes stopped: later")), 1);
    StoreGate::unguard(later);
}

TEST_F(StoreGateTest, WithoutAGuardWritesGoAhead)
{
    prepare();
    // The guard is lifted before any write, so its failing check is never asked and cannot close
    // the gate.
    const quint64 token = StoreGate::guard([] { return false; }, QStringLiteral("never asked"));
    StoreGate::unguard(token);
    EXPECT_TRUE(PrivateFile::writeAtomically(file("notes.json"), "new"));
    EXPECT_EQ(readFile(file("notes.json")), QByteArray("new"));
    EXPECT_FALSE(StoreGate::isClosed());
}

} // namespace
