/*
 * Exercises UserDefaults, a keyed store of typed CBOR values saved to the file from
 * Paths::defaultsFile(). Each test sets values through the typed setters or setValue and reads
 * them back, either from the same object or from a fresh UserDefaults on the same path, which is
 * how saving to disk is checked. Readers are strict about type: a value stored as one type is
 * absent to a reader of another, except that an integer also reads as a double. The tests also fix
 * how the store handles an unreadable file, a FIFO at its path, leftover temporaries, concurrent
 * writers and file modes.
 */
#include "platform/UserDefaults.h"

#include "platform/Paths.h"

#include "OrvantaTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include <sys/stat.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;

namespace {

class UserDefaultsTest : public OrvantaTest
{
protected:
    QString path() const { return Paths::defaultsFile(); }
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypeAcrossARestart)
{
    {
        // The inner block destroys this store before it is reopened, so reopened sees only what
        // reached the file.
        UserDefaults defaults(path());
        defaults.setBool("orvanta.telemetry.enabled", false);
        defaults.setString("orvanta.ui.language", "es");
        defaults.setInteger("orvanta.count", 3);
        defaults.setDouble("orvanta.ratio", 1.0);
        defaults.setList("orvanta.list", QCborArray{1, "two"});
        defaults.setMap("orvanta.map", QCborMap{{"a", true}});
    }
    UserDefaults reopened(path());
    EXPECT_EQ(reopened.boolValue("orvanta.telemetry.enabled"), false);
    EXPECT_EQ(reopened.stringValue("orvanta.ui.language"), QStringLiteral("es"));
    EXPECT_EQ(reopened.integerValue("orvanta.count"), 3);
    // 1.0 stays a double: an integer reader does not see it.
    EXPECT_EQ(reopened.doubleValue("orvanta.ratio"), 1.0);
    EXPECT_EQ(reopened.integerValue("orvanta.ratio"), std::nullopt);
    EXPECT_EQ(reopened.listValue("orvanta.list"), (QCborArray{1, "two"}));
    EXPECT_EQ(reopened.mapValue("orvanta.map"), (QCborMap{{"a", true}}));
}

// A string "true" is not a bool and integer 1 is not a bool; reads are not converted between
// types.
TEST_F(UserDefaultsTest, AValueOfAnotherTypeIsAbsentForThatReader)
{
    UserDefaults defaults(path());
    defaults.setString("orvanta.telemetry.enabled", "true");
    defaults.setInteger("orvanta.n", 1);
    EXPECT_EQ(defaults.boolValue("orvanta.telemetry.enabled"), std::nullopt);
    EXPECT_EQ(defaults.stringValue("orvanta.telemetry.enabled"), QStringLiteral("true"));
    EXPECT_EQ(defaults.boolValue("orvanta.n"), std::nullopt);
    EXPECT_EQ(defaults.doubleValue("orvanta.n"), 1.0);
    EXPECT_EQ(defaults.stringValue("orvanta.missing"), std::nullopt);
    EXPECT_FALSE(defaults.contains("orvanta.missing"));
}

TEST_F(UserDefaultsTest, ChangesAndRemovalsAreSignalledAndSaved)
{
    UserDefaults defaults(path());
    // The spy records each changed emission; its first argument is the key.
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    EXPECT_TRUE(defaults.setBool("orvanta.a", true));
    EXPECT_TRUE(defaults.remove("orvanta.a"));
    // One signal for the set and one for the removal.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("orvanta.a"));
    // A fresh store proves the removal was saved, not only made in memory.
    EXPECT_FALSE(UserDefaults(path()).contains("orvanta.a"));
}

// Every start sets the language and its flags again; a value set as it already is costs no
// synced write. A marker put in the file by hand shows whether the store wrote it again.
TEST_F(UserDefaultsTest, AValueSetAgainAsItIsWritesNothing)
{
    // The store never writes this exact text, so if the file still equals the marker after a set,
    // that set wrote nothing.
    const QByteArray marker = "{\"orvanta.marker\": true}\n";
    {
        UserDefaults defaults(path());
        ASSERT_TRUE(defaults.setString("orvanta.ui.language", "es"));
        // The file is changed behind the store's back while memory still holds "es", so setting
        // "es" again compares equal and leaves the marker in place.
        writeFile(path(), marker);
        EXPECT_TRUE(defaults.setString("orvanta.ui.language", "es"));
        EXPECT_EQ(readFile(path()), marker);
        ASSERT_TRUE(defaults.setBool("orvanta.flag", true));
    }
    UserDefaults reopened(path());
    QSignalSpy changes(&reopened, &UserDefaults::changed);
    const struct
    {
        const char *key;
        QCborValue value;
        bool writes;
    } cases[] = {
        {"orvanta.ui.language", QCborValue(QStringLiteral("es")), false},
        {"orvanta.flag", QCborValue(true), false},
        // The same number as another type is another value.
        {"orvanta.ui.language", QCborValue(1), true},
        {"orvanta.ui.language", QCborValue(1), false},
        {"orvanta.ui.language", QCborValue(1.0), true},
        {"orvanta.new", QCborValue(false), true},
    };
    int written = 0;
    for (const auto &c : cases) {
        // The marker is written back before each case, so each case is judged on its own write.
        writeFile(path(), marker);
        EXPECT_TRUE(reopened.setValue(c.key, c.value));
        EXPECT_EQ(readFile(path()) != marker, c.writes) << c.key << " " << c.value.toDiagnosticNotation().toStdString();
        written += c.writes;
    }
    // changed fires only for the four cases that wrote, not for the two that matched what was
    // stored.
    EXPECT_EQ(changes.size(), written);
    const UserDefaults last(path());
    // The last write stored 1.0 as a double, replacing integer 1, so the double reader finds it.
    EXPECT_EQ(last.doubleValue("orvanta.ui.language"), 1.0);
    EXPECT_EQ(last.boolValue("orvanta.new"), false);
    EXPECT_EQ(last.boolValue("orvanta.flag"), true);
}

TEST_F(UserDefaultsTest, NonFiniteDoubleIsRefusedAndNothingChanges)
{
    UserDefaults defaults(path());
    // Infinity and NaN are refused through the typed setter and through setValue, and the key
    // never appears.
    EXPECT_FALSE(defaults.setDouble("orvanta.x", std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(defaults.setValue("orvanta.x", QCborValue(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_FALSE(defaults.contains("orvanta.x"));
}

// The store opens empty on bad JSON; once it has saved, the old bytes sit in exactly one
// defaults.json.corrupt-* file beside it.
TEST_F(UserDefaultsTest, AnUnreadableFileIsSetAsideNotOverwritten)
{
    writeFile(path(), "{ not json");
    UserDefaults defaults(path());
    EXPECT_FALSE(defaults.contains("orvanta.a"));
    defaults.setBool("orvanta.a", true);

    const QStringList aside = QDir(QFileInfo(path()).absolutePath())
                                  .entryList({"defaults.json.corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QFileInfo(path()).absolutePath() + "/" + aside[0]), QByteArray("{ not json"));
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing)
{
    UserDefaults defaults(path());
    std::vector<QThread *> threads;
    // Four threads each set 25 distinct keys on one shared store; all 100 must be in the file
    // afterwards, so no save may drop another thread's keys.
    for (int t = 0; t < 4; ++t) {
        threads.push_back(QThread::create([&defaults, t] {
            for (int i = 0; i < 25; ++i)
                defaults.setInteger(QStringLiteral("orvanta.t%1.%2").arg(t).arg(i), i);
        }));
        threads.back()->start();
    }
    for (QThread *thread : threads) {
        // Each thread is waited for before it is deleted, because a QThread must not be destroyed
        // while it is still running.
        thread->wait();
        delete thread;
    }
    UserDefaults reopened(path());
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(reopened.integerValue(QStringLiteral("orvanta.t%1.%2").arg(t).arg(i)), i);
}

} // namespace

namespace {

TEST_F(UserDefaultsTest, TheSettingsFileAndItsFoldersAreTheUsersAlone)
{
    UserDefaults defaults(path());
    ASSERT_TRUE(defaults.setBool("orvanta.a", true));
    EXPECT_EQ(modeOf(path()), 0600);
    // Both folders between configHome() and the file must be owner-only.
    for (const QString &folder : {Paths::configHome() + "/Pelmora", Paths::configHome() + "/Pelmora/Orvanta"})
        EXPECT_EQ(modeOf(folder), 0700) << folder.toStdString();
}

// Saves cut short by a kill leave ".defaults.json.<token>" copies beside the file; the next
// save removes them, and the file it writes is the user's alone even where the old one was not.
TEST_F(UserDefaultsTest, TheNextSaveRemovesCopiesLeftByInterruptedSaves)
{
    UserDefaults defaults(path());
    ASSERT_TRUE(defaults.setString("orvanta.ui.language", "es"));
    // The file is loosened to 0644 so that the next save is seen to bring it back to 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    const QString folder = QFileInfo(path()).path();
    // The leftovers hold "en" and are readable by others; reading "es" later shows none of them
    // was taken as the settings.
    for (const char *name : {".defaults.json.1a2b3c", ".defaults.json.zz9", ".defaults.json.k"}) {
        writeFile(folder + QLatin1Char('/') + QLatin1String(name), "{\"orvanta.ui.language\": \"en\"}\n");
        ::chmod(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(name)).constData(), 0644);
    }

    ASSERT_TRUE(defaults.setBool("orvanta.telemetry.enabled", false));
    // The save's own temporary is gone as well, so defaults.json is the only entry left.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("defaults.json")});
    EXPECT_EQ(modeOf(path()), 0600);
    EXPECT_EQ(UserDefaults(path()).stringValue("orvanta.ui.language"), QStringLiteral("es"));
}

// Opening a FIFO for reading blocks until a writer opens it; finishesWithin fails the test if the
// constructor hangs there.
TEST_F(UserDefaultsTest, AFifoAtItsPathIsSetAsideWithoutWaiting)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    std::unique_ptr<UserDefaults> defaults;
    ASSERT_TRUE(finishesWithin([&] { defaults = std::make_unique<UserDefaults>(path()); }));
    // QDir::System is used because a FIFO is not a regular file and QDir::Files would not list it.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList({"defaults.json.corrupt-*"}, QDir::System).size(), 1);
    // Once the FIFO is set aside, a regular file is saved in its place and reads back.
    EXPECT_TRUE(defaults->setBool("orvanta.a", true));
    EXPECT_TRUE(UserDefaults(path()).boolValue("orvanta.a").value_or(false));
}

} // namespace
