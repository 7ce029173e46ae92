// The tray icon's picture: each state's symbol drawn, the badge while busy, and which mark image is
// used when several are installed.
#include "AppImages.h"
#include "MenuBarLabel.h"
#include "OrvantaTheme.h"

#include "OrvantaTest.h"
#include "ViewHarness.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::ViewHarness;

namespace {

// The fixture points AppImages at two empty folders under home() and at an application icon file
// that doesn't exist, so a test sees only the images it writes itself; TearDown sets all three
// overrides back to empty strings so nothing carries into the next test.
class MenuBarLabelTest : public orvanta::test::OrvantaTest
{
protected:
    void SetUp() override
    {
        // Both folders are created before they are handed to AppImages, so lookups search folders
        // that exist but are empty.
        QDir().mkpath(namedFolder());
        QDir().mkpath(bundleFolder());
        AppImages::setNamedFolder(namedFolder());
        AppImages::setBundleFolder(bundleFolder());
        // No application icon either, unless a test asks for the one compiled in.
        AppImages::setAppIconFile(home() + QStringLiteral("/no-app-icon.svg"));
    }
    void TearDown() override
    {
        AppImages::setNamedFolder({});
        AppImages::setBundleFolder({});
        AppImages::setAppIconFile({});
    }

    // Files written here are the "compiled in" entries of the lookup cases; bundleFolder() holds
    // the installed ones.
    static QString namedFolder() { return home() + QStringLiteral("/compiled-in"); }
    static QString bundleFolder() { return home() + QStringLiteral("/share/orvanta/images"); }

    // Writes a solid-colour PNG named name.png (32 × 32 unless a size is given) and returns its
    // path. A failed save is reported through EXPECT_TRUE without stopping the test.
    static QString writeImage(const QString &folder, const QString &name, const QColor &color, QSize size = {32, 32})
    {
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Counts the pixels anywhere in the image that are within tolerance (8 by default) of the
    // colour.
    static int count(const QImage &image, const QColor &color, int tolerance = 8)
    {
        return ViewHarness::countPixels(image, QRectF(QPointF(0, 0), image.size()), color, tolerance);
    }
};

// The order matters to the first test: index 0 is idle, the only state without a badge, and
// indexes 1 to 3 are the busy states.
const KavrinState allStates[] = {KavrinState::idle, KavrinState::listening, KavrinState::thinking, KavrinState::speaking};

TEST_F(MenuBarLabelTest, WithoutAMarkEachStateDrawsItsSymbolAndABadgeWhileBusy)
{
    EXPECT_TRUE(MenuBarLabel::markImage().isNull());
    QList<QImage> images;
    for (const KavrinState state : allStates) {
        // The symbol's text-coloured pixels must number more than 150 at 64 px, for each state.
        const QImage image = MenuBarLabel::render(state, 64);
        ASSERT_EQ(image.size(), QSize(64, 64));
        EXPECT_GT(count(image, OrvantaTheme::text()), 150) << int(state);
        images.append(image);
        // The screenshot is written only when ORVANTA_SCREENSHOT_DIR is set; the file name carries
        // the state's integer value.
        if (const QString folder = qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR"); !folder.isEmpty())
            image.save(folder + QStringLiteral("/tray-icon-%1.png").arg(int(state)));
    }
    // Every pair of the four renders must differ: six comparisons in all.
    for (qsizetype i = 0; i < images.size(); ++i) {
        for (qsizetype j = i + 1; j < images.size(); ++j)
            EXPECT_NE(images[i], images[j]) << i << " " << j;
    }
    // The badge sits on a dark disc in the lower right corner; idle has none.
    const QPointF onDisc(64 - 64 * 0.55 + 2, 64 - 64 * 0.55 / 2);
    // Starting at 1 skips idle. The probe point works out to (64 − 35.2 + 2, 64 − 17.6) = (30.8,
    // 46.4).
    for (qsizetype i = 1; i < images.size(); ++i)
        EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(images[i], onDisc), OrvantaTheme::bg())) << i;
    EXPECT_FALSE(ViewHarness::sameColor(ViewHarness::pixel(images[0], onDisc), OrvantaTheme::bg()));
    // The top left quarter is the symbol alone.
    EXPECT_EQ(images[0].copy(0, 0, 20, 20), MenuBarLabel::render(KavrinState::idle, 64).copy(0, 0, 20, 20));
}

// The cases show the lookup order. A MenuBarIcon beats a pelmora-icon, which beats a pelmora-logo.
// For the same name, the compiled-in file beats the installed one. Name outranks source: a
// compiled-in pelmora-icon loses to an installed MenuBarIcon.
TEST_F(MenuBarLabelTest, MarkLookupOrder)
{
    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), white(255, 255, 255), yellow(255, 255, 0);
    const struct
    {
        QList<std::tuple<bool, QString, QColor>> installed;   // compiled in?, name, colour
        // An invalid QColor() marks a case where no mark may be found at all.
        QColor shown;
    } cases[] = {
        {{{false, QStringLiteral("pelmora-logo"), red}}, red},
        {{{false, QStringLiteral("pelmora-logo"), red}, {false, QStringLiteral("pelmora-icon"), green}}, green},
        {{{false, QStringLiteral("pelmora-icon"), green}, {true, QStringLiteral("pelmora-icon"), blue}}, blue},
        {{{true, QStringLiteral("pelmora-icon"), blue}, {false, QStringLiteral("MenuBarIcon"), white}}, white},
        {{{false, QStringLiteral("MenuBarIcon"), white}, {true, QStringLiteral("MenuBarIcon"), yellow}}, yellow},
        // "pelmora-logo" counts only as an installed file.
        {{{true, QStringLiteral("pelmora-logo"), red}}, QColor()},
    };
    for (const auto &c : cases) {
        // Both folders are wiped and made again, so files from the previous case take no part in
        // this one.
        QDir(namedFolder()).removeRecursively();
        QDir(bundleFolder()).removeRecursively();
        QDir().mkpath(namedFolder());
        QDir().mkpath(bundleFolder());
        for (const auto &[compiledIn, name, colour] : c.installed)
            writeImage(compiledIn ? namedFolder() : bundleFolder(), name, colour);
        const QImage mark = MenuBarLabel::markImage();
        if (!c.shown.isValid()) {
            EXPECT_TRUE(mark.isNull());
            continue;
        }
        // The mark is 18 × 18 whatever the source size (32 × 32 here), so pixel (9, 9) is its
        // centre.
        ASSERT_EQ(mark.size(), QSize(18, 18));
        EXPECT_EQ(mark.pixelColor(9, 9), c.shown);
    }
}

TEST_F(MenuBarLabelTest, TheInstalledLogoIsCopiedIntoThe18PointMarkAndLeftAsItWas)
{
    // A 40 × 20 logo scaled to fit 18 px wide is 18 × 9, centred vertically over rows 4.5 to 13.5.
    // Rows 1 and 16 therefore stay transparent.
    const QString path = writeImage(bundleFolder(), QStringLiteral("pelmora-logo"), QColor(255, 0, 0), {40, 20});
    // The file's bytes are kept so the test can prove that making the mark never rewrites the
    // installed file.
    const QByteArray before = readFile(path);

    const QImage mark = MenuBarLabel::markImage();
    ASSERT_EQ(mark.size(), QSize(18, 18));
    // Fitted, aspect kept: 18 × 9 in the middle, clear above and below.
    EXPECT_EQ(mark.pixelColor(9, 9), QColor(255, 0, 0));
    EXPECT_EQ(mark.pixelColor(9, 1).alpha(), 0);
    EXPECT_EQ(mark.pixelColor(9, 16).alpha(), 0);
    EXPECT_EQ(readFile(path), before);

    // The icon shows the mark itself in place of the state symbol, with the badge while busy.
    const QImage idle = MenuBarLabel::render(KavrinState::idle, 64);
    const QImage speaking = MenuBarLabel::render(KavrinState::speaking, 64);
    // At 64 px the red mark fills (10, 32) in place of the symbol. Idle keeps fewer than 5
    // text-coloured pixels, while speaking gains more than 50 from its badge.
    EXPECT_EQ(idle.pixelColor(10, 32), QColor(255, 0, 0));
    EXPECT_LT(count(idle, OrvantaTheme::text()), 5);
    EXPECT_GT(count(speaking, OrvantaTheme::text()), 50);
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(speaking, {64 - 64 * 0.55 + 2, 64 - 64 * 0.55 / 2}),
                                       OrvantaTheme::bg()));
}

TEST_F(MenuBarLabelTest, WithoutArtworkTheTrayShowsTheApplicationsIcon)
{
    // The icon compiled into the application, which the desktop entry names too.
    AppImages::setAppIconFile({});
    const QImage icon(AppImages::appIconFile());
    // Loading the SVG needs Qt's SVG image plugin; the assertion stops the test with that message
    // if the plugin is missing.
    ASSERT_FALSE(icon.isNull()) << "the SVG image plugin is missing";
    const QImage mark = MenuBarLabel::markImage();
    ASSERT_EQ(mark.size(), QSize(18, 18));

    // Its light hexagon in the middle on its dark ground, not the hare symbol; still with the
    // badge while busy.
    const QImage idle = MenuBarLabel::render(KavrinState::idle, 64);
    // The colour tolerances are 24 and 40, and the corner at (0, 0) must be fully transparent.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(idle, {32, 32}), QColor(0xec, 0xee, 0xf0), 24));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(idle, {32, 10}), QColor(0x1e, 0x20, 0x2b), 40));
    EXPECT_EQ(idle.pixelColor(0, 0).alpha(), 0);
    const QImage thinking = MenuBarLabel::render(KavrinState::thinking, 64);
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(thinking, {64 - 64 * 0.55 + 2, 64 - 64 * 0.55 / 2}),
                                       OrvantaTheme::bg()));
    if (const QString folder = qEnvironmentVariable("ORVANTA_SCREENSHOT_DIR"); !folder.isEmpty()) {
        idle.save(folder + QStringLiteral("/tray-app-icon-idle.png"));
        thinking.save(folder + QStringLiteral("/tray-app-icon-thinking.png"));
    }

    // Artwork of its own still comes first.
    writeImage(bundleFolder(), QStringLiteral("pelmora-icon"), QColor(255, 0, 0));
    // markImage is asked again after the write, and it picks up the new file rather than the
    // result of the earlier call.
    EXPECT_EQ(MenuBarLabel::markImage().pixelColor(9, 9), QColor(255, 0, 0));
}

TEST_F(MenuBarLabelTest, TheIconCarriesEveryTraySize)
{
    const QIcon icon = MenuBarLabel::icon(KavrinState::thinking);
    const QList<QSize> sizes = icon.availableSizes();
    // Each of these square sizes must be among the icon's available sizes.
    for (const int side : {16, 22, 24, 32, 48, 64})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
}

} // namespace
