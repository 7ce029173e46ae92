/*
 * Tests SymbolTable against the views and the installed icon font. The table must hold exactly the
 * names the views use. Each name must map to a code point that matches the font package's own Sass
 * list, and the font must have a glyph there whose ink fits a unit box. The glyphs must be read
 * from the TTF file the table names. Unknown names must give empty results on every lookup, and
 * loadFont must return an empty family for a file that is missing or is not a font.
 */
#include "OrvantaTest.h"
#include "SymbolNames.h"

#include "SymbolTable.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QMap>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using orvanta::SymbolTable;

class SymbolTableTest : public orvanta::test::OrvantaTest
{
};

// The font package's own list of glyph names and code points (a Sass map).
QMap<QString, uint> installedCodepoints()
{
    // The Sass map that ships with the font package. If the package is absent the map comes back
    // empty, and the glyph test asserts on that before it checks anything else.
    QFile file(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QMap<QString, uint> codepoints;
    // Captures a quoted lowercase name and the hex number before a comma. For example, a line
    // reading "abc_1": 1f, gives the key abc_1 and the value 0x1f, which is 31.
    static const QRegularExpression entry(QStringLiteral("\"([a-z0-9_]+)\":\\s*([0-9a-f]+),"));
    for (auto it = entry.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
        const auto match = it.next();
        codepoints.insert(match.captured(1), match.captured(2).toUInt(nullptr, 16));
    }
    return codepoints;
}

// Checks the match in both directions: every name a view uses is in the table, and every table
// entry is used by some view. Without the second check an unused symbol could stay in the table
// unnoticed.
TEST_F(SymbolTableTest, HoldsExactlyTheSymbolsTheViewsUse)
{
    const QStringList used = orvanta::test::symbolNamesUsedByViews();
    for (const QString &name : used)
        EXPECT_TRUE(SymbolTable::hasSymbol(name)) << name.toStdString();
    for (const QString &name : SymbolTable::symbols())
        EXPECT_TRUE(used.contains(name)) << name.toStdString() << " is in the table but no view uses it";
    // A QSet drops repeats, so the sizes differ only if a name appears twice in the views' list.
    EXPECT_EQ(QSet<QString>(used.begin(), used.end()).size(), used.size()) << "a name is listed twice";
}

TEST_F(SymbolTableTest, EverySymbolIsAGlyphOfTheInstalledFont)
{
    const QMap<QString, uint> codepoints = installedCodepoints();
    ASSERT_FALSE(codepoints.isEmpty()) << "the icon font package is not installed";
    ASSERT_EQ(SymbolTable::fontFamily(), QStringLiteral("Material Icons"));
    QFont font(SymbolTable::fontFamily());
    font.setPixelSize(24);
    // QRawFont gives per-character support for the font Qt actually resolved at 24 px. The test
    // fails early if no valid raw font could be made from the family.
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());

    const SymbolTable table;
    for (const QString &name : SymbolTable::symbols()) {
        const QString material = SymbolTable::materialName(name);
        // ASSERT rather than EXPECT, because the lines after it look up this Material name and
        // would compare against a default 0.
        ASSERT_TRUE(codepoints.contains(material)) << name.toStdString() << " → " << material.toStdString();
        EXPECT_EQ(SymbolTable::codepoint(name).unicode(), codepoints.value(material)) << name.toStdString();
        EXPECT_TRUE(raw.supportsCharacter(SymbolTable::codepoint(name))) << name.toStdString();
        EXPECT_EQ(table.glyph(name), QString(SymbolTable::codepoint(name))) << name.toStdString();
        const QRectF ink = table.inkRect(name);
        // The ink rect is checked in units of a 1 by 1 box. It must be wider than 0.3 and taller
        // than 0.05, so that a blank or sliver glyph fails.
        EXPECT_TRUE(ink.width() > 0.3 && ink.height() > 0.05) << name.toStdString();
        // The ink must lie inside the unit box, with 1 % extra room at the bottom.
        EXPECT_TRUE(QRectF(0, 0, 1, 1.01).contains(ink)) << name.toStdString();
    }
}

// The package installs the same font as TTF, WOFF and WOFF2; the symbols are drawn from the file
// the table names, which FreeType maps as it is, not from a compressed copy it must unpack.
TEST_F(SymbolTableTest, SymbolsAreDrawnFromTheNamedFontFile)
{
    ASSERT_FALSE(SymbolTable::fontFamily().isEmpty());
    QFont font(SymbolTable::fontFamily());
    font.setPixelSize(14);
    ASSERT_GT(QFontMetricsF(font).height(), 0);

    // On Linux, /proc/self/maps lists the files the process has memory-mapped. Any MaterialIcons
    // file found there is one FreeType opened for drawing.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    QStringList fontFiles;
    // The path starts at the first '/' of the mapping line. Everything before it is addresses,
    // permissions and inode fields.
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (line.contains("MaterialIcons"))
            fontFiles << QString::fromUtf8(line.mid(line.indexOf('/')));
    }
    // One file can appear on several mapping lines, one per mapped region, so the names are
    // deduplicated before comparison.
    fontFiles.removeDuplicates();
    // The names are joined with commas, so a second mapped copy (a WOFF or WOFF2 file) makes the
    // string differ from the single expected path.
    EXPECT_EQ(fontFiles.join(QStringLiteral(", ")).toStdString(), SymbolTable::defaultFontPath);
}

TEST_F(SymbolTableTest, UnknownNamesHaveNoGlyph)
{
    const SymbolTable table;
    // These cases cover a wrong case, a trailing blank, a suffix the table doesn't have, and a raw
    // Material name. Lookups go by the table's own names only.
    for (const QString &name : {QString(), QStringLiteral("Waveform"), QStringLiteral("waveform "),
                               QStringLiteral("waveform.fill"), QStringLiteral("paperplane.fill"),
                               QStringLiteral("graphic_eq")}) {
        EXPECT_FALSE(table.contains(name)) << name.toStdString();
        EXPECT_TRUE(table.glyph(name).isEmpty()) << name.toStdString();
        EXPECT_TRUE(table.inkRect(name).isNull()) << name.toStdString();
        EXPECT_TRUE(SymbolTable::codepoint(name).isNull()) << name.toStdString();
        EXPECT_TRUE(SymbolTable::materialName(name).isEmpty()) << name.toStdString();
    }
}

TEST_F(SymbolTableTest, AFontFileThatIsMissingOrNoFontLoadsNothing)
{
    // home() is the test's own folder. The missing file is never created, so it is absent.
    EXPECT_TRUE(SymbolTable::loadFont(home() + QStringLiteral("/missing.ttf")).isEmpty());
    const QString notAFont = home() + QStringLiteral("/not-a-font.ttf");
    writeFile(notAFont, "plain text, not a font");
    EXPECT_TRUE(SymbolTable::loadFont(notAFont).isEmpty());
    // The control case: the packaged TTF at the default path loads and reports its family.
    EXPECT_EQ(SymbolTable::loadFont(QString::fromLatin1(SymbolTable::defaultFontPath)), QStringLiteral("Material Icons"));
}

} // namespace
