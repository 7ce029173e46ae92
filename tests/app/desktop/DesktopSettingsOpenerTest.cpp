/*
 * Checks that DesktopSettingsOpener turns a desktop name and a settings pane into a program path
 * and a single argument. It looks the program up through the finder function given to it. No
 * command is produced when the desktop or pane has no mapping, or when the finder returns an empty
 * path. In that case open also returns false.
 */
#include "DesktopSettingsOpener.h"

#include "OrvantaTest.h"

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;

namespace {

using Pane = SystemSettingsOpener::Pane;

class DesktopSettingsOpenerTest : public OrvantaTest
{
};

TEST_F(DesktopSettingsOpenerTest, EachDesktopGetsItsOwnSettingsProgramOrNothing)
{
    const QStringList installed = {QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings")};
    // Gives /usr/bin/ plus the name for the two listed programs, and an empty string for any other
    // name.
    const auto finder = [&installed](const QString &name) {
        return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
    };
    struct Case
    {
        const char *desktop;
        Pane pane;
        // An empty program marks a case where no command may be produced; the loop tests its first
        // character.
        const char *program;   // empty: nothing opens
        const char *argument;
    };
    // "ubuntu:GNOME" must still choose the GNOME program. KDE has a microphone pane but no camera
    // pane. XFCE and an empty desktop get nothing.
    for (const Case c : {Case{"GNOME", Pane::Microphone, "/usr/bin/gnome-control-center", "microphone"},
                         Case{"ubuntu:GNOME", Pane::Camera, "/usr/bin/gnome-control-center", "camera"},
                         Case{"GNOME", Pane::Privacy, "/usr/bin/gnome-control-center", "privacy"},
                         Case{"KDE", Pane::Microphone, "/usr/bin/systemsettings", "kcm_pulseaudio"},
                         Case{"KDE", Pane::Camera, "", ""},
                         Case{"XFCE", Pane::Microphone, "", ""},
                         Case{"", Pane::Microphone, "", ""}}) {
        const DesktopSettingsOpener opener(QString::fromLatin1(c.desktop), finder);
        const auto command = opener.commandFor(c.pane);
        if (*c.program == '\0') {
            EXPECT_FALSE(command.has_value()) << c.desktop;
            continue;
        }
        ASSERT_TRUE(command.has_value()) << c.desktop;
        EXPECT_EQ(command->program, QString::fromLatin1(c.program));
        // The command carries exactly one argument, the pane's name for that program.
        EXPECT_EQ(command->arguments, QStringList{QString::fromLatin1(c.argument)});
    }
}

TEST_F(DesktopSettingsOpenerTest, ASettingsProgramThatIsNotInstalledOpensNothing)
{
    // GNOME is a known desktop, but the finder finds no program.
    DesktopSettingsOpener opener(QStringLiteral("GNOME"), [](const QString &) { return QString(); });

    EXPECT_FALSE(opener.commandFor(Pane::Microphone).has_value());
    EXPECT_FALSE(opener.open(Pane::Microphone));
}

} // namespace
