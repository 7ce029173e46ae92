/*
 * Checks where the app keeps its files. Each folder sits under the test home's data, state, cache,
 * config or home folder, with the app's own leaf names. Localised user folders come from
 * user-dirs.dirs, and a path's extension is read from its last component.
 */
#include "platform/Paths.h"

#include "OrvantaTest.h"

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;
using orvanta::test::TestHome;

namespace {

class PathsTest : public OrvantaTest
{
};

// Paths are compared as whole strings, so a trailing slash or another leaf name fails its case.
TEST_F(PathsTest, FoldersFollowTheEnvironmentWithTheAppsLeafNames)
{
    const struct
    {
        QString actual, expected;
    } cases[] = {
        {Paths::home(), TestHome::home()},
        {Paths::appSupportDir(), TestHome::dataHome() + "/Pelmora/Orvanta"},
        {Paths::pelmoraSupportDir(), TestHome::dataHome() + "/Pelmora"},
        {Paths::bundleSupportDir(), TestHome::dataHome() + "/com.pelmora.orvanta"},
        {Paths::logFile(), TestHome::stateHome() + "/Pelmora/orvanta.log"},
        {Paths::engineLogFile(), TestHome::stateHome() + "/Pelmora/kavrin.log"},
        {Paths::updatesDir(), TestHome::cacheHome() + "/Pelmora/OrvantaUpdates"},
        {Paths::defaultsFile(), TestHome::configHome() + "/Pelmora/Orvanta/defaults.json"},
        {Paths::documentsDir(), TestHome::home() + "/Documents"},
        {Paths::vaultDir(), TestHome::home() + "/Documents/Orvanta Vault"},
        {Paths::modelsDir(), TestHome::home() + "/.pelmora/models"},
        {Paths::engineConfigFile(), TestHome::home() + "/.pelmora/config/kavrin.json"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST_F(PathsTest, LocalisedUserFoldersComeFromUserDirsAndHomeItselfIsLeftOut)
{
    // The music entry names the home folder itself, which must not be listed as a user folder; the
    // documents entry moves the vault along with it.
    writeFile(TestHome::configHome() + "/user-dirs.dirs",
              "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"\n"
              "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\n"
              "XDG_MUSIC_DIR=\"$HOME/\"\n");
    EXPECT_EQ(Paths::documentsDir(), TestHome::home() + "/Documentos");
    EXPECT_EQ(Paths::vaultDir(), TestHome::home() + "/Documentos/Orvanta Vault");
    const QStringList folders = Paths::userFolders();
    EXPECT_TRUE(folders.contains(TestHome::home() + "/Documentos"));
    EXPECT_TRUE(folders.contains(TestHome::home() + "/Descargas"));
    EXPECT_FALSE(folders.contains(TestHome::home()));
}

} // namespace

namespace {

TEST(PathsExtensionTest, TheLastComponentsExtensionAsWritten)
{
    const struct
    {
        // The extension is what follows the last dot of the last component, kept as written. A
        // name whose only dot leads it, a name ending in a dot, and a dot that sits only in a
        // parent folder all give none.
        const char *path, *extension;
    } cases[] = {
        {"/v/report.pdf", "pdf"},
        {"/v/Report.PDF", "PDF"},
        {"/v/archive.tar.gz", "gz"},
        {"/v/noextension", ""},
        {"/v/trailing.", ""},
        {"/v/.hidden", ""},
        {"/v/.hidden.md", "md"},
        {"/v/folder.d/file", ""},
        {"name.txt", "txt"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Paths::extension(QString::fromUtf8(c.path)), QString::fromUtf8(c.extension)) << c.path;
}

} // namespace
