// Every QML file of the module, compiled as the app loads it: with its real imports, so a
// module the app needs at run time and the machine lacks fails here, not on a user's desktop.
// (Qt's own files that a view pulls in only when it opens, such as the file dialog's, are
// loaded by the tests that open them.)
#include "ViewHarness.h"

#include "OrvantaTest.h"

#include <QDirIterator>
#include <QQmlComponent>
#include <QStringList>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

class QmlModuleFilesTest : public test::OrvantaTest
{
protected:
    static QStringList moduleFiles()
    {
        QStringList files;
        QDirIterator it(QStringLiteral(":/Orvanta/qml"), {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        return files;
    }
};

TEST_F(QmlModuleFilesTest, EveryFileOfTheModuleCompilesWithItsImports)
{
    const QStringList files = moduleFiles();
    // The views of every area are there: the list is the module's, not an empty folder.
    for (const char *view : {"Main.qml", "Chat/ChatScreen.qml", "Chat/ComposerBar.qml", "Vault/VaultView.qml",
                             "Memories/MemoriesView.qml", "Settings/SettingsModelsSection.qml", "Tools/ToolsPane.qml",
                             "Onboarding/OnboardingChatView.qml", "Tray/MenuPopover.qml",
                             "Markdown/MarkdownBlockRow.qml"})
        EXPECT_TRUE(files.contains(QStringLiteral(":/Orvanta/qml/") + QLatin1String(view))) << view;

    test::ViewHarness harness;
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        QQmlComponent component(&harness.engine(), QUrl(QStringLiteral("qrc") + file), QQmlComponent::PreferSynchronous);
        ASSERT_TRUE(test::waitUntil([&] { return !component.isLoading(); }));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    }
}

} // namespace
