/*
 * Tests the BrandMark view type and the AppImages lookup behind it. Each test points AppImages at
 * two freshly emptied folders under the test home and writes solid-colour files into them. It then
 * loads BrandMark into a ViewHarness and checks which child is shown and what colour lands at
 * chosen pixels. With no usable image the mark falls back to a white hexagon symbol; with one, an
 * image child replaces it. SetUp must run before any view loads so the lookup sees the test
 * folders, and passing empty folders restores the defaults, as the last test checks.
 */
#include "OrvantaTest.h"
#include "ViewHarness.h"

#include "AppImages.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using orvanta::AppImages;
using orvanta::test::ViewHarness;

class BrandMarkTest : public orvanta::test::OrvantaTest
{
protected:
    // Emptying first means files left by an earlier test cannot be found by the lookup; the
    // folders are set before any view is loaded.
    void SetUp() override
    {
        emptyFolders();
        AppImages::setNamedFolder(namedFolder());
        AppImages::setBundleFolder(bundleFolder());
    }
    void TearDown() override
    {
        // An empty path returns AppImages to its default folders, so later tests do not inherit
        // this test's paths.
        AppImages::setNamedFolder({});
        AppImages::setBundleFolder({});
    }

    static void emptyFolders()
    {
        // removeRecursively followed by mkpath leaves each folder existing and empty; the table
        // test repeats this for every case.
        for (const QString &folder : {namedFolder(), bundleFolder()}) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
    }

    static QString namedFolder() { return home() + QStringLiteral("/compiled-in"); }
    static QString bundleFolder() { return home() + QStringLiteral("/share/orvanta/images"); }

    // Writes a solid RGB32 image; ASSERT_TRUE in a void helper returns only from the helper, so
    // the calling test continues after a failed save.
    static void writeImage(const QString &path, const QColor &color, QSize size = {32, 32})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        ASSERT_TRUE(image.save(path));
    }
};

// The bounding box of the pixels of `color` in `image`.
QRect extentOf(const QImage &image, const QColor &color)
{
    // A default QRect is null, and OR-ing a 1×1 rect into it yields that rect, so the box grows to
    // the union of matching pixels and stays empty when none match.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (ViewHarness::sameColor(image.pixelColor(x, y), color, 60))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST_F(BrandMarkTest, WithoutAnImageShowsAWhiteHexagonFillingTheSquare)
{
    // The 96-point window centres the 64-point mark, so the mark spans 16..80 and its centre is at
    // (48, 48).
    ViewHarness view({96, 96}, ViewHarness::Placement::Centered);
    ASSERT_TRUE(view.loadType(QStringLiteral("BrandMark"), {{QStringLiteral("size"), 64}}));
    EXPECT_EQ(view.rootItem()->size(), QSizeF(64, 64));
    EXPECT_FALSE(view.isShown(QStringLiteral("brandMarkImage")));
    ASSERT_TRUE(view.isShown(QStringLiteral("brandMarkSymbol")));
    EXPECT_EQ(view.read(QStringLiteral("brandMarkSymbol"), "symbol").toString(), QStringLiteral("hexagon"));
    EXPECT_EQ(view.read(QStringLiteral("brandMarkSymbol"), "color").value<QColor>(), QColor(Qt::white));

    const QImage shot = view.saveScreenshot(QStringLiteral("brand-mark-fallback.png"));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {48, 48}), Qt::white));
    // The hexagon reaches the sides of the 64-point square (16..80) and stays inside it, centred.
    const QRect ink = extentOf(shot, Qt::white);
    // Only the larger of width and height must reach 62 of 64, so the hexagon has to touch just
    // one pair of opposite sides.
    EXPECT_GE(std::max(ink.width(), ink.height()), 62);
    // The allowed box is the 16..80 square widened by one point on each side (15..81), leaving
    // slack for antialiased edges.
    EXPECT_TRUE(QRect(15, 15, 66, 66).contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "×" << ink.height();
    EXPECT_NEAR(ink.center().x(), 48, 1.5);
    EXPECT_NEAR(ink.center().y(), 48, 1.5);
}

TEST_F(BrandMarkTest, TakesTheFirstImageInLookupOrder)
{
    // Three distinct colours, none of them white, let the centre pixel tell which file won.
    const QColor namedIcon(220, 30, 30), bundledIcon(30, 200, 60), bundledLogo(40, 80, 230);
    const QColor hexagon = Qt::white;
    enum Where { CompiledIn, Installed };
    struct File
    {
        Where where;
        const char *name;
        QColor color;   // invalid: a file that is no image
    };
    struct Case
    {
        const char *what;
        QList<File> files;
        QColor shown;
    };
    // Together the cases fix the lookup order: compiled-in icon, then installed icon, then
    // installed logo. A logo in the compiled-in folder is ignored, a file that does not load is
    // skipped, and an .svg icon counts like a .png.
    const QList<Case> cases = {
        {"nothing", {}, hexagon},
        {"installed logo", {{Installed, "pelmora-logo.png", bundledLogo}}, bundledLogo},
        {"installed icon before installed logo",
         {{Installed, "pelmora-icon.png", bundledIcon}, {Installed, "pelmora-logo.png", bundledLogo}},
         bundledIcon},
        {"compiled-in icon first",
         {{CompiledIn, "pelmora-icon.png", namedIcon}, {Installed, "pelmora-icon.png", bundledIcon},
          {Installed, "pelmora-logo.png", bundledLogo}},
         namedIcon},
        {"a compiled-in logo is not looked for", {{CompiledIn, "pelmora-logo.png", namedIcon}}, hexagon},
        {"an icon that is no image is passed over",
         {{Installed, "pelmora-icon.png", QColor()}, {Installed, "pelmora-logo.png", bundledLogo}},
         bundledLogo},
        {"an SVG icon counts",
         {{Installed, "pelmora-icon.svg", bundledIcon}, {Installed, "pelmora-logo.png", bundledLogo}},
         bundledIcon},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's SetUp runs once for the whole table, so each case empties the folders
        // itself.
        emptyFolders();
        for (const File &file : c.files) {
            const QString path = (file.where == CompiledIn ? namedFolder() : bundleFolder()) + QLatin1Char('/')
                + QLatin1String(file.name);
            if (!file.color.isValid())
                writeFile(path, "not an image");
            else if (path.endsWith(QLatin1String(".svg")))
                writeFile(path, QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
                                               "<rect width=\"32\" height=\"32\" fill=\"%1\"/></svg>")
                                    .arg(file.color.name())
                                    .toUtf8());
            else
                writeImage(path, file.color);
        }

        ViewHarness view({48, 48}, ViewHarness::Placement::Centered);
        ASSERT_TRUE(view.loadType(QStringLiteral("BrandMark"), {{QStringLiteral("size"), 32}}));
        // The fallback hexagon is white and no image colour is white, so comparing with it tells
        // whether an image should appear.
        const bool image = c.shown != hexagon;
        EXPECT_EQ(view.isShown(QStringLiteral("brandMarkImage")), image);
        EXPECT_EQ(view.isShown(QStringLiteral("brandMarkSymbol")), !image);
        // An empty brandMark() path must coincide with the symbol being shown.
        EXPECT_EQ(AppImages().brandMark().isEmpty(), !image);
        // In a 48-point window the centred 32-point mark spans 8..40, so (24, 24) falls inside
        // whichever child is drawn.
        const QColor centre = view.pixel({24, 24});
        EXPECT_TRUE(ViewHarness::sameColor(centre, c.shown, 12)) << centre.name().toStdString();
    }
}

TEST_F(BrandMarkTest, AnImageKeepsItsProportionsInTheSquare)
{
    const QColor logo(40, 80, 230);
    // A 64×32 (2:1) image in a 64-point square checks that it is fitted by width rather than
    // stretched.
    writeImage(bundleFolder() + QStringLiteral("/pelmora-logo.png"), logo, {64, 32});
    ViewHarness view({64, 64}, ViewHarness::Placement::Centered);
    ASSERT_TRUE(view.loadType(QStringLiteral("BrandMark"), {{QStringLiteral("size"), 64}}));
    const QImage shot = view.saveScreenshot(QStringLiteral("brand-mark-wide-image.png"));
    // A 2:1 image fits the width: a band 32 high in the middle, nothing above or below.
    EXPECT_GE(ViewHarness::countPixels(shot, QRectF(0, 17, 64, 30), logo, 12), 64 * 30);
    // The centred band covers rows 16..47; rows 0..14 and 49..63 must hold no logo pixels, and
    // rows 15–16 and 47–48 stay unchecked as margin for edge blending.
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(0, 0, 64, 15), logo, 60), 0);
    EXPECT_EQ(ViewHarness::countPixels(shot, QRectF(0, 49, 64, 15), logo, 60), 0);
}

TEST_F(BrandMarkTest, ImagePathsBecomeUrls)
{
    EXPECT_EQ(AppImages::urlOf(QStringLiteral(":/images/pelmora-icon.png")), QUrl(QStringLiteral("qrc:/images/pelmora-icon.png")));
    // A ":/" resource path maps to the qrc scheme, while a filesystem path, including one with a
    // space, goes through QUrl::fromLocalFile.
    EXPECT_EQ(AppImages::urlOf(QStringLiteral("/opt/orvanta/share/a b.png")), QUrl::fromLocalFile(QStringLiteral("/opt/orvanta/share/a b.png")));
    // An empty path yields an empty URL rather than a file URL.
    EXPECT_TRUE(AppImages::urlOf({}).isEmpty());
}

TEST_F(BrandMarkTest, DefaultFoldersAreTheResourcesAndTheInstallTree)
{
    AppImages::setNamedFolder({});
    AppImages::setBundleFolder({});
    EXPECT_EQ(AppImages::namedFolder(), QStringLiteral(":/images"));
    // The install-tree default sits relative to the executable at ../share/orvanta/images,
    // normalised by cleanPath.
    EXPECT_EQ(AppImages::bundleFolder(),
              QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/orvanta/images")));
    // No artwork ships: the mark is the hexagon.
    EXPECT_TRUE(AppImages().brandMark().isEmpty());
}

} // namespace
