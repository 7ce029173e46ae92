/*
 * Tests the file layer for the app's stores and logs on a real file system in the test home. New
 * files and folders are owner-only by default, or take what the umask gives with usual access. A
 * save goes through a temporary beside its target and refuses anything but a regular file without
 * blocking. Temporaries left by killed saves are removed at the next save, while one still held
 * open is spared.
 */
#include "platform/PrivateFile.h"

#include "OrvantaTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;
using Status = PrivateFile::Content::Status;

namespace {

class PrivateFileTest : public OrvantaTest
{
protected:
    // The umask can only be read by setting it, so a value is set and the returned one is put
    // straight back.
    static mode_t currentUmask()
    {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return mask;
    }
};

TEST_F(PrivateFileTest, NewFilesAndTheFoldersMadeForThemAreTheUsersAlone)
{
    const int homeMode = modeOf(home());
    const QString folder = home() + QStringLiteral("/a/b/c");
    // Every missing level is made, each with mode 0700, not only the last one.
    ASSERT_TRUE(PrivateFile::makeFolder(folder));
    for (const QString &made : {home() + "/a", home() + "/a/b", folder})
        EXPECT_EQ(modeOf(made), 0700) << made.toStdString();
    EXPECT_EQ(modeOf(home()), homeMode);   // an existing folder keeps its mode

    const QString file = folder + QStringLiteral("/notes.json");
    QString error;
    ASSERT_TRUE(PrivateFile::writeAtomically(file, "{\"a\":1}", &error)) << error.toStdString();
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(readFile(file), QByteArray("{\"a\":1}"));
    // Nothing else was left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"notes.json"});

    // read reports a status beside the bytes, so a caller can tell a read file from a missing or
    // unusable one.
    const PrivateFile::Content content = PrivateFile::read(file);
    EXPECT_EQ(content.status, Status::read);
    EXPECT_EQ(content.bytes, QByteArray("{\"a\":1}"));
}

TEST_F(PrivateFileTest, UsualAccessTakesTheModesTheUmaskGives)
{
    const mode_t mask = currentUmask();
    const QString folder = home() + QStringLiteral("/Documents/Notas");
    ASSERT_TRUE(PrivateFile::makeFolder(folder, PrivateFile::Access::usual));
    // With umask 022, for example, the folder is 0755 and the file below is 0644.
    EXPECT_EQ(modeOf(folder), int(0777 & ~mask));
    ASSERT_TRUE(PrivateFile::writeAtomically(folder + "/n.md", "# n", nullptr, PrivateFile::Access::usual));
    EXPECT_EQ(modeOf(folder + "/n.md"), int(0666 & ~mask));
}

// A private file that others could read (copied in, restored from a backup) is the user's alone
// once rewritten; a file among the user's own keeps the mode they gave it.
TEST_F(PrivateFileTest, AReplacedPrivateFileIsTheUsersAloneAndALinkStaysALink)
{
    const QString file = home() + QStringLiteral("/shared.json");
    writeFile(file, "old");
    // A mode of 0644 stands for a private store that others became able to read; the rewrite
    // brings it back to 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    ASSERT_TRUE(PrivateFile::writeAtomically(file, "new"));
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(readFile(file), QByteArray("new"));

    const QString usual = home() + QStringLiteral("/note.md");
    writeFile(usual, "old");
    // With usual access, the replacement keeps the 0640 the user set rather than the umask's mode.
    ASSERT_EQ(::chmod(QFile::encodeName(usual).constData(), 0640), 0);
    ASSERT_TRUE(PrivateFile::writeAtomically(usual, "new", nullptr, PrivateFile::Access::usual));
    EXPECT_EQ(modeOf(usual), 0640);

    const QString link = home() + QStringLiteral("/link.json");
    ASSERT_TRUE(QFile::link(file, link));
    // Writing through a symlink replaces the file it points to, and the link itself is not swapped
    // for a regular file.
    ASSERT_TRUE(PrivateFile::writeAtomically(link, "through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(file), QByteArray("through the link"));
}

TEST_F(PrivateFileTest, NothingButARegularFileIsReadOrReplacedAndNothingBlocks)
{
    // A fifo, a link to /dev/zero and a folder, each under a name a store could have. Opening the
    // fifo or reading /dev/zero could block or never end.
    const QString fifo = home() + QStringLiteral("/fifo.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = home() + QStringLiteral("/device.json");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString folder = home() + QStringLiteral("/folder.json");
    ASSERT_TRUE(QDir().mkpath(folder));

    for (const QString &path : {fifo, device, folder}) {
        SCOPED_TRACE(path.toStdString());
        const int modeBefore = modeOf(path);
        PrivateFile::Content content;
        bool written = true;
        bool appended = true;
        QString error;
        // finishesWithin fails the test if the three calls hang instead of refusing.
        ASSERT_TRUE(finishesWithin([&] {
            content = PrivateFile::read(path);
            written = PrivateFile::writeAtomically(path, "x", &error);
            appended = PrivateFile::append(path, "x");
        }));
        EXPECT_EQ(content.status, Status::notRegular);
        EXPECT_FALSE(written);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(appended);
        EXPECT_EQ(modeOf(path), modeBefore);   // still there, untouched
    }
    EXPECT_EQ(PrivateFile::read(home() + QStringLiteral("/none.json")).status, Status::missing);
}

TEST_F(PrivateFileTest, AFailedWriteLeavesNothingBehind)
{
    QString error;
    // A save does not make its parent folders: the write fails with an error and creates no folder
    // on the way.
    EXPECT_FALSE(PrivateFile::writeAtomically(home() + QStringLiteral("/no/such/folder/f.json"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/no")));
}

// A save killed half-way (the app ended by the system, a crash) leaves its temporary: a full
// copy of the store. It is the user's alone whatever the store's mode was, and the next save of
// the store removes it.
TEST_F(PrivateFileTest, ASaveCutShortLeavesAPrivateTemporaryThatTheNextSaveRemoves)
{
    const QString folder = home() + QStringLiteral("/store");
    const QString file = folder + QStringLiteral("/defaults.json");
    writeFile(file, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    const auto temporaries = [&folder] {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("defaults.json"));
        return names;
    };

    // Another process saving big texts again and again, killed while one is being written.
    const QByteArray big(16 << 20, 'x');
    // A kill can land between saves, after one temporary was renamed and before the next was made,
    // leaving nothing behind; so the fork is tried up to 20 times until a leftover remains.
    QStringList leftovers;
    for (int attempt = 0; attempt < 20 && leftovers.isEmpty(); ++attempt) {
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        // The child saves forever and is ended only by the kill below.
        if (saver == 0) {
            for (;;)
                PrivateFile::writeAtomically(file, big);
        }
        // This polls until a temporary appears, so the kill most likely lands mid-save. If none
        // appears, the test fails after the child is reaped.
        const bool writing = waitUntil([&] { return !temporaries().isEmpty(); });
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
        ASSERT_TRUE(writing);
        leftovers = temporaries();
    }
    // Exactly one leftover is expected: it is named as a temporary of defaults.json and is 0600
    // although the store was 0644.
    ASSERT_EQ(leftovers.size(), 1);
    EXPECT_TRUE(PrivateFile::isTemporaryName(leftovers.first(), QStringLiteral("defaults.json"))) << leftovers.first().toStdString();
    EXPECT_EQ(modeOf(folder + QLatin1Char('/') + leftovers.first()), 0600);

    // This save removes the leftover and, since the store is private, leaves it at 0600.
    ASSERT_TRUE(PrivateFile::writeAtomically(file, "new"));
    EXPECT_EQ(temporaries(), QStringList());
    EXPECT_EQ(readFile(file), QByteArray("new"));
    EXPECT_EQ(modeOf(file), 0600);
}

// Only leftovers go: a save still writing holds its temporary, and whatever else stands beside
// the store stays, links, folders and other people's files included.
TEST_F(PrivateFileTest, TheCleanupLeavesASaveInProgressAndEverythingElseAlone)
{
    const QString folder = home() + QStringLiteral("/store");
    const QString file = folder + QStringLiteral("/notes.json");
    writeFile(file, "old");
    const auto path = [&folder](const QString &name) { return folder + QLatin1Char('/') + name; };

    // The two stale names have the temporary form and are removed. Each kept name is a near miss:
    // another suffix, no leading dot, another store, the bare hidden name, or the store itself.
    const QStringList stale = {".notes.json.1z141z3", ".notes.json.0"};
    QStringList kept = {".notes.json.bak~", ".notes.json.ABC", ".notes.json.12345678", "notes.json.abc", ".other.json.abc",
                        ".notes.json", "notes.json"};
    // notes.json, last in kept, already exists, so it is left out here.
    for (const QString &name : stale + kept.mid(0, kept.size() - 1))
        writeFile(path(name), "x");
    writeFile(home() + QStringLiteral("/elsewhere.txt"), "kept");
    // A link and a folder with temporary-like names stay, and the link's target is untouched.
    ASSERT_TRUE(QFile::link(home() + QStringLiteral("/elsewhere.txt"), path(QStringLiteral(".notes.json.link1"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral(".notes.json.dir1"))));
    kept << ".notes.json.link1" << ".notes.json.dir1";
    // Only root can give a file to uid 65534; a temporary-like file owned by someone else stays.
    if (::geteuid() == 0) {
        writeFile(path(QStringLiteral(".notes.json.nobody")), "x");
        ASSERT_EQ(::chown(QFile::encodeName(path(QStringLiteral(".notes.json.nobody"))).constData(), 65534, 65534), 0);
        kept << ".notes.json.nobody";
    }
    QString writing;
    // An open temporary stands for a save in progress: createTemporary builds the path from a
    // token, opens it and reports the path through writing.
    const int fd = PrivateFile::createTemporary([&](const QString &token) { return path(QStringLiteral(".notes.json.") + token); },
                                                &writing);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(modeOf(writing), 0600);
    kept << QFileInfo(writing).fileName();

    ASSERT_TRUE(PrivateFile::writeAtomically(file, "new"));
    kept.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name), kept);
    EXPECT_EQ(readFile(home() + QStringLiteral("/elsewhere.txt")), QByteArray("kept"));

    // Once that save has ended without renaming it, its temporary is a leftover too.
    ::close(fd);
    // Once its descriptor is closed, it is removed and the call returns 1.
    EXPECT_EQ(PrivateFile::removeStaleTemporaries(
                  folder, [](const QString &name) { return PrivateFile::isTemporaryName(name, QStringLiteral("notes.json")); }),
              1);
    EXPECT_FALSE(QFileInfo::exists(writing));
}

TEST_F(PrivateFileTest, AppendingCreatesAPrivateFileAndAddsToAnExistingOne)
{
    const QString log = home() + QStringLiteral("/engine.log");
    // prepareForAppend makes an empty 0600 file; called again, it keeps what was appended.
    ASSERT_TRUE(PrivateFile::prepareForAppend(log));
    EXPECT_EQ(modeOf(log), 0600);
    ASSERT_TRUE(PrivateFile::append(log, "one\n"));
    ASSERT_TRUE(PrivateFile::append(log, "two\n"));
    ASSERT_TRUE(PrivateFile::prepareForAppend(log));
    EXPECT_EQ(readFile(log), QByteArray("one\ntwo\n"));
}

} // namespace
