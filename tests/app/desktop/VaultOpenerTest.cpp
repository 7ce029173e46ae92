/*
 * Checks that VaultOpener::openVaultInFinder creates the vault folder again and opens it. A
 * recording DesktopOpener is installed as the shared opener, and the folder is deleted beforehand.
 */
#include "VaultOpener.h"

#include "DesktopOpener.h"
#include "OrvantaTest.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;

namespace {

class RecordingOpener : public DesktopOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        // Returns false, as a failed open would; the folder must be created all the same.
        return false;
    }
    QList<QUrl> opened;
};

class VaultOpenerTest : public OrvantaTest
{
};

TEST_F(VaultOpenerTest, OpensTheVaultFolderInTheFileManagerRecreatingItFirst)
{
    RecordingOpener opener;
    DesktopOpener::setShared(&opener);
    QDir(Paths::vaultDir()).removeRecursively();

    VaultOpener::openVaultInFinder();

    // The shared opener is reset before any ASSERT, so a failing test does not leave it pointing
    // at this stack object.
    DesktopOpener::setShared(nullptr);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl::fromLocalFile(home() + "/Documents/Orvanta Vault"));
    EXPECT_TRUE(QFileInfo(Paths::vaultDir()).isDir());
    EXPECT_NE(&DesktopOpener::shared(), &opener);
}

} // namespace
