#include "OrvantaTheme.h"
#include "DesktopMotion.h"

#include "DesktopSettings.h"
#include "OrvantaTest.h"
#include "QtPrinters.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace orvanta;

namespace {

class OrvantaThemeTest : public test::OrvantaTest
{
};

TEST_F(OrvantaThemeTest, PaletteIsOpaqueSrgbButTheStroke)
{
    const struct
    {
        const char *name;
        QColor colour;
        double red, green, blue;
    } cases[] = {
        {"mutedFg", OrvantaTheme::mutedFg(), 63 / 255.0, 90 / 255.0, 109 / 255.0},
        {"faint", OrvantaTheme::faint(), 96 / 255.0, 144 / 255.0, 180 / 255.0},
        {"primary", OrvantaTheme::primary(), 63 / 255.0, 90 / 255.0, 109 / 255.0},
        {"ice", OrvantaTheme::ice(), 94 / 255.0, 158 / 255.0, 1},
        {"ember", OrvantaTheme::ember(), 224 / 255.0, 122 / 255.0, 61 / 255.0},
        {"moss", OrvantaTheme::moss(), 116 / 255.0, 198 / 255.0, 157 / 255.0},
        {"prism", OrvantaTheme::prism(), 142 / 255.0, 180 / 255.0, 216 / 255.0},
        {"danger", OrvantaTheme::danger(), 196 / 255.0, 92 / 255.0, 92 / 255.0},
        {"bg", OrvantaTheme::bg(), 0.055, 0.063, 0.082},
        {"surface", OrvantaTheme::surface(), 0.09, 0.098, 0.133},
        {"surface2", OrvantaTheme::surface2(), 0.118, 0.125, 0.169},
        {"text", OrvantaTheme::text(), 0.925, 0.929, 0.941},
        {"textDim", OrvantaTheme::textDim(), 0.549, 0.565, 0.627},
        {"textMute", OrvantaTheme::textMute(), 0.353, 0.369, 0.439},
        {"accent", OrvantaTheme::accent(), 0.369, 0.62, 1},
        {"ok", OrvantaTheme::ok(), 116 / 255.0, 198 / 255.0, 157 / 255.0},
        {"inputBg", OrvantaTheme::inputBg(), 0.071, 0.078, 0.11},
        {"inputFg", OrvantaTheme::inputFg(), 0.925, 0.929, 0.941},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(c.colour.redF(), c.red, 1e-4) << c.name;
        EXPECT_NEAR(c.colour.greenF(), c.green, 1e-4) << c.name;
        EXPECT_NEAR(c.colour.blueF(), c.blue, 1e-4) << c.name;
        EXPECT_EQ(c.colour.alphaF(), 1.0f) << c.name;
    }
    EXPECT_EQ(OrvantaTheme::stroke().rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(OrvantaTheme::stroke().alphaF(), 0.08, 1e-4);
}

TEST_F(OrvantaThemeTest, MotionPresets)
{
    const struct
    {
        const char *name;
        MotionPreset preset;
        int duration;
        QEasingCurve::Type easing;
        bool repeats;
    } cases[] = {
        {"smooth", OrvantaTheme::smooth(), 320, QEasingCurve::OutCubic, false},
        {"snappy", OrvantaTheme::snappy(), 280, QEasingCurve::OutBack, false},
        {"voice", OrvantaTheme::voice(), 550, QEasingCurve::OutBack, false},
        {"breathe", OrvantaTheme::breathe(), 2400, QEasingCurve::InOutSine, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.preset.duration, c.duration) << c.name;
        EXPECT_EQ(c.preset.easing.type(), c.easing) << c.name;
        EXPECT_EQ(c.preset.repeats, c.repeats) << c.name;
        EXPECT_EQ(c.preset.reverses, c.repeats) << c.name;
    }
    // A well-damped spring barely overshoots: at most about 1 % past the target.
    for (const MotionPreset &spring : {OrvantaTheme::snappy(), OrvantaTheme::voice()}) {
        double peak = 0;
        for (int i = 0; i <= 1000; ++i)
            peak = std::max(peak, spring.easing.valueForProgress(i / 1000.0));
        EXPECT_GT(peak, 1.0);
        EXPECT_LT(peak, 1.015);
    }
}

TEST_F(OrvantaThemeTest, DisplayFallsBackToTheApplicationFont)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &name : OrvantaTheme::displayFontNames())
        ASSERT_FALSE(installed.contains(name, Qt::CaseInsensitive)) << name.toStdString() << " is installed here";

    const QFont font = OrvantaTheme::shared().display(28, QFont::DemiBold);
    EXPECT_EQ(font.family(), QGuiApplication::font().family());
    EXPECT_EQ(font.pixelSize(), 28);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    EXPECT_EQ(OrvantaTheme::shared().display(12.6).pixelSize(), 13);
    EXPECT_EQ(OrvantaTheme::shared().display(12.6).weight(), QFont::Normal);
}

// Code is set in a family whose letters a reader sees all equally wide, installed here by the
// setup (DejaVu Sans Mono, as on every Debian desktop), whatever "monospace" resolves to. Noto
// Sans Mono, which a desktop often makes "monospace", measures monospaced although Qt reports it
// proportional; a proportional family never measures so.
TEST_F(OrvantaThemeTest, CodeIsSetInAnInstalledFamilyWhoseLettersAreAllEquallyWide)
{
    const QString family = OrvantaTheme::monoFamily();
    EXPECT_EQ(family, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(OrvantaTheme::advancesAlike(family));
    QFont font(family);
    font.setPixelSize(12);
    EXPECT_EQ(QFontInfo(font).family(), family);
    EXPECT_EQ(OrvantaTheme::shared().property("monoFamily").toString(), family);

    EXPECT_FALSE(OrvantaTheme::advancesAlike(QStringLiteral("DejaVu Sans")));
    EXPECT_FALSE(OrvantaTheme::advancesAlike(QStringLiteral("No Such Family Anywhere")));
    if (QFontDatabase::families().contains(QStringLiteral("Noto Sans Mono"))) {
        EXPECT_TRUE(OrvantaTheme::advancesAlike(QStringLiteral("Noto Sans Mono")));
    }
}

TEST_F(OrvantaThemeTest, ReduceMotionIsOffWithoutTheDesktopsSettingAndSettable)
{
    // The test home holds no desktop settings: animations are on.
    EXPECT_FALSE(DesktopMotion::reducesMotion());
    OrvantaTheme &theme = OrvantaTheme::shared();
    EXPECT_FALSE(theme.reduceMotion());
    QSignalSpy changed(&theme, &OrvantaTheme::reduceMotionChanged);
    theme.setReduceMotion(true);
    theme.setReduceMotion(true);
    EXPECT_TRUE(theme.reduceMotion());
    EXPECT_EQ(changed.size(), 1);
}

// The desktop's own setting, read through GSettings as GNOME stores it: GNOME's schema id with
// its one key, compiled into a folder of the test's own, and the key-file settings back end in
// a configuration folder of its own holding the user's choice.
class DesktopMotionTest : public OrvantaThemeTest, public ::testing::WithParamInterface<bool>
{
protected:
    bool putDesktopSetting(bool animations)
    {
        return folder.isValid() && orvanta::test::putDesktopAnimations(folder.path(), animations);
    }

    QTemporaryDir folder;
};

TEST_P(DesktopMotionTest, TheDesktopsAnimationSettingDecides)
{
    const bool animations = GetParam();
    ASSERT_TRUE(putDesktopSetting(animations));

    EXPECT_EQ(DesktopMotion::reducesMotion(), !animations);
}

// As the app starts: read on a thread of its own, the answer handed to the application's thread.
TEST_P(DesktopMotionTest, ReadOnAThreadOfItsOwnTheAnswerComesToTheApplicationsThread)
{
    const bool animations = GetParam();
    ASSERT_TRUE(putDesktopSetting(animations));

    QObject receiver;
    std::optional<bool> answer;
    QThread *answeredOn = nullptr;
    DesktopMotion::read(&receiver, [&](bool reduces) {
        answer = reduces;
        answeredOn = QThread::currentThread();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(*answer, !animations);
    EXPECT_EQ(answeredOn, receiver.thread());
}

INSTANTIATE_TEST_SUITE_P(Animations, DesktopMotionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "On" : "Off"; });

} // namespace
