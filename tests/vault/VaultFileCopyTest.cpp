// Copying a document into the vault: the copy as the file manager makes it, and every refusal
// leaving the vault as it was, with nothing half-written in it. (A write cut short is tested
// through the attachment that falls back to the original, in IngestionTest.)
#include "vault/VaultFileCopy.h"

#include "OrvantaTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;

namespace {

class VaultFileCopyTest : public OrvantaTest
{
protected:
    QString vault() const { return home() + QStringLiteral("/Documents/Orvanta Vault"); }
    QString downloads() const { return home() + QStringLiteral("/Downloads"); }

    // Everything in the vault folder, hidden files included.
    QStringList vaultEntries() const
    {
        return QDir(vault()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(VaultFileCopyTest, CopiesTheBytesAndPermissionsOverTheOldFileAndClearsCopiesCutShort)
{
    // Past the 1 MiB buffer, so the copy takes more than one read.
    QByteArray content((1 << 20) + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 251);
    const QString source = downloads() + QStringLiteral("/report.txt");
    writeFile(source, content);
    ASSERT_TRUE(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    writeFile(vault() + QStringLiteral("/report.txt"), "old");
    writeFile(vault() + QStringLiteral("/.orvanta-copy-k3x9q1.part"), QByteArray(1024, 'x'));
    writeFile(vault() + QStringLiteral("/.obsidian"), "the user's own hidden file");

    const VaultFileCopy::Outcome outcome = VaultFileCopy::copyIntoVault(source, vault() + QStringLiteral("/report.txt"));

    EXPECT_TRUE(outcome.copied);
    EXPECT_EQ(outcome.error, QString());
    EXPECT_EQ(readFile(vault() + QStringLiteral("/report.txt")), content);
    EXPECT_EQ(modeOf(vault() + QStringLiteral("/report.txt")), 0640);
    EXPECT_EQ(vaultEntries(), (QStringList{QStringLiteral(".obsidian"), QStringLiteral("report.txt")}));
    EXPECT_EQ(readFile(source), content);
}

struct RefusedCase
{
    const char *name;
    const char *error;
};

class RefusedCopyTest : public VaultFileCopyTest, public ::testing::WithParamInterface<RefusedCase>
{
protected:
    // Makes the source the case names; returns its path.
    QString makeSource(const std::string &name) const
    {
        const QString folder = downloads();
        QDir().mkpath(folder);
        const QString real = folder + QStringLiteral("/real.txt");
        writeFile(real, "secret");
        if (name == "Missing")
            return folder + QStringLiteral("/gone.txt");
        if (name == "Pipe") {
            const QString pipe = folder + QStringLiteral("/pipe.txt");
            EXPECT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            return pipe;
        }
        if (name == "Folder") {
            QDir().mkpath(folder + QStringLiteral("/folder.txt"));
            return folder + QStringLiteral("/folder.txt");
        }
        // A link put where the resolved file was.
        const QString link = folder + QStringLiteral("/link.txt");
        EXPECT_TRUE(QFile::link(real, link));
        return link;
    }
};

TEST_P(RefusedCopyTest, SaysWhyAndLeavesTheVaultAsItWas)
{
    const QString source = makeSource(GetParam().name);
    writeFile(vault() + QStringLiteral("/report.txt"), "old");

    // Nothing here is ever waited on: a pipe is not opened for reading.
    VaultFileCopy::Outcome outcome;
    EXPECT_TRUE(finishesWithin([&] { outcome = VaultFileCopy::copyIntoVault(source, vault() + QStringLiteral("/report.txt")); }));

    EXPECT_FALSE(outcome.copied);
    EXPECT_EQ(outcome.error, QString::fromUtf8(GetParam().error));
    EXPECT_EQ(readFile(vault() + QStringLiteral("/report.txt")), "old");
    EXPECT_EQ(vaultEntries(), QStringList{QStringLiteral("report.txt")});
}

INSTANTIATE_TEST_SUITE_P(Sources, RefusedCopyTest,
                         ::testing::Values(RefusedCase{"Missing", "No such file or directory"},
                                           RefusedCase{"Pipe", "Not a regular file"},
                                           RefusedCase{"Folder", "Not a regular file"},
                                           RefusedCase{"Link", "Too many levels of symbolic links"}),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

TEST_F(VaultFileCopyTest, AMissingVaultFolderIsAFailureThatMakesNothing)
{
    const QString source = downloads() + QStringLiteral("/report.txt");
    writeFile(source, "report");

    const VaultFileCopy::Outcome outcome = VaultFileCopy::copyIntoVault(source, vault() + QStringLiteral("/report.txt"));

    EXPECT_FALSE(outcome.copied);
    EXPECT_EQ(outcome.error, QStringLiteral("No such file or directory"));
    EXPECT_FALSE(QFileInfo::exists(vault()));
}

} // namespace
