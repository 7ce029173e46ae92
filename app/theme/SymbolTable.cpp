/*
 * Maps the views' symbol names to code points of the Material Icons font through a constant table
 * kept sorted by name, which a compile-time check enforces so lookups can halve it. The static
 * queries use only the table; glyph and inkRect also need the font, which fontFamily loads once
 * and caches. inkRect measures each symbol's outline once and keeps it, scaled to one unit of font
 * size, in a cache.
 */
#include "SymbolTable.h"

#include "log/OrvantaLog.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>

#include <algorithm>
#include <iterator>

namespace orvanta {

namespace {

// One row of the lookup table; rows are constexpr data with static storage, so the name pointers
// stay valid for the whole run.
struct Symbol
{
    const char16_t *name;
    const char *material;   // the glyph's name in Material Icons, for reading the table
    char16_t codepoint;
};

// Sorted by name. Where the font has no exact counterpart the nearest meaning is chosen:
// a rabbit for speed ("hare.fill"), a hub for the connected-points memories mark, a special
// folder for the vault settings.
constexpr Symbol table[] = {
    {u"arrow.clockwise", "refresh", 0xe5d5},
    {u"arrow.down.circle.fill", "arrow_circle_down", 0xf181},
    {u"arrow.down.doc.fill", "file_download", 0xe2c4},
    {u"arrow.right", "arrow_forward", 0xe5c8},
    {u"arrow.triangle.2.circlepath", "sync", 0xe627},
    {u"arrow.triangle.2.circlepath.circle.fill", "change_circle", 0xe2e7},
    {u"arrow.up", "arrow_upward", 0xe5d8},
    {u"arrow.up.forward.app", "open_in_new", 0xe89e},
    {u"arrow.up.right", "north_east", 0xf1e1},
    {u"bolt.shield.fill", "shield", 0xe9e0},
    {u"brain.head.profile", "psychology", 0xea4a},
    {u"bubble.left.and.bubble.right", "forum", 0xe0bf},
    {u"bubble.left.and.bubble.right.fill", "forum", 0xe0bf},
    {u"camera", "photo_camera", 0xe412},
    {u"camera.viewfinder", "center_focus_strong", 0xe3b4},
    {u"checkmark", "check", 0xe5ca},
    {u"checkmark.circle.fill", "check_circle", 0xe86c},
    {u"chevron.left", "chevron_left", 0xe5cb},
    {u"chevron.right", "chevron_right", 0xe5cc},
    {u"chevron.up.chevron.down", "unfold_more", 0xe5d7},
    {u"cpu", "memory", 0xe322},
    {u"cpu.fill", "memory", 0xe322},
    {u"doc.fill", "insert_drive_file", 0xe24d},
    {u"doc.on.doc", "content_copy", 0xe14d},
    {u"doc.on.doc.fill", "file_copy", 0xe173},
    {u"doc.plaintext.fill", "text_snippet", 0xf1c6},
    {u"doc.richtext.fill", "feed", 0xf009},
    {u"doc.text.fill", "description", 0xe873},
    {u"doc.text.magnifyingglass", "find_in_page", 0xe880},
    {u"ellipsis", "more_horiz", 0xe5d3},
    {u"exclamationmark.triangle.fill", "warning", 0xe002},
    {u"folder", "folder", 0xe2c7},
    {u"folder.badge.gearshape", "folder_special", 0xe617},
    {u"folder.fill", "folder", 0xe2c7},
    {u"gearshape", "settings", 0xe8b8},
    {u"gearshape.fill", "settings", 0xe8b8},
    {u"globe", "language", 0xe894},
    {u"hare.fill", "cruelty_free", 0xe799},
    {u"hexagon", "hexagon", 0xeb39},
    {u"internaldrive.fill", "storage", 0xe1db},
    {u"magnifyingglass", "search", 0xe8b6},
    {u"mic.fill", "mic", 0xe029},
    {u"mic.slash.fill", "mic_off", 0xe02b},
    {u"minus.circle.fill", "remove_circle", 0xe15c},
    {u"paperclip", "attach_file", 0xe226},
    {u"person.crop.circle", "account_circle", 0xe853},
    {u"person.fill", "person", 0xe7fd},
    {u"plus", "add", 0xe145},
    {u"point.3.connected.trianglepath.dotted", "hub", 0xe9f4},
    {u"power", "power_settings_new", 0xe8ac},
    {u"puzzlepiece.extension", "extension", 0xe87b},
    {u"questionmark.circle.fill", "help", 0xe887},
    {u"sidebar.left", "view_sidebar", 0xf114},
    {u"sparkles", "auto_awesome", 0xe65f},
    {u"speaker.wave.2.fill", "volume_up", 0xe050},
    {u"square.text.square.fill", "article", 0xef42},
    {u"stop.circle.fill", "stop_circle", 0xef71},
    {u"stop.fill", "stop", 0xe047},
    {u"tablecells.fill", "table_chart", 0xe265},
    {u"trash", "delete", 0xe872},
    {u"tray", "inbox", 0xe156},
    {u"video.slash", "videocam_off", 0xe04c},
    {u"waveform", "graphic_eq", 0xe1b8},
    {u"xmark", "close", 0xe5cd},
    {u"xmark.circle.fill", "cancel", 0xe5c9},
};

// Code-unit comparison of two null-terminated UTF-16 strings, usable at compile time; a proper
// prefix sorts first, as "cpu" before "cpu.fill", because its terminating 0 is below '.'.
constexpr bool before(const char16_t *a, const char16_t *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a < *b;
}

// Requires each name to be strictly greater than the one before, so a duplicate name fails the
// build just like a misplaced one.
constexpr bool sortedByName()
{
    for (std::size_t i = 1; i < std::size(table); ++i) {
        if (!before(table[i - 1].name, table[i].name))
            return false;
    }
    return true;
}
static_assert(sortedByName(), "the symbol table is searched by halving: keep it sorted by name");

// lower_bound returns the first row not below name, then an exact match is required, so "folder.f"
// landing on "folder.fill" yields null rather than a wrong glyph. For these ASCII names
// QStringView orders as before does, which keeps the search consistent with the compile-time
// check.
const Symbol *find(const QString &name)
{
    const auto *end = std::end(table);
    const auto *it = std::lower_bound(std::begin(table), end, name, [](const Symbol &s, const QString &n) {
        return QStringView(s.name) < QStringView(n);
    });
    return it != end && QStringView(it->name) == QStringView(name) ? it : nullptr;
}

} // namespace

SymbolTable::SymbolTable(QObject *parent)
    : QObject(parent)
{
}

QString SymbolTable::glyph(const QString &symbol) const
{
    const QChar c = codepoint(symbol);
    // A null QChar marks an unknown name; without a loaded font the glyph is withheld too, so a
    // missing font draws nothing.
    return c.isNull() || fontFamily().isEmpty() ? QString() : QString(c);
}

bool SymbolTable::contains(const QString &symbol) const
{
    return hasSymbol(symbol);
}

QRectF SymbolTable::inkRect(const QString &symbol) const
{
    // Measured once per symbol at a large size; the shape scales with the pixel size.
    static QHash<QString, QRectF> measured;
    const QString text = glyph(symbol);
    // Unknown names and a missing font return before the cache, so they are never stored.
    if (text.isEmpty())
        return {};
    const auto known = measured.constFind(symbol);
    if (known != measured.constEnd())
        return *known;
    // Dividing by the 1000 px size expresses the box in font-size units: an 820 px wide box
    // becomes 0.82, drawn at 24 px as about 19.7 px.
    constexpr qreal reference = 1000;
    QFont font(fontFamily());
    font.setPixelSize(int(reference));
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> indexes = raw.glyphIndexesForString(text);
    QRectF ink;
    // Only a string mapping to exactly one real glyph is measured; index 0 is the font's missing
    // glyph, which leaves ink empty.
    if (indexes.size() == 1 && indexes.first() != 0) {
        // Glyph y is negative above the baseline: with ascent 900 and a box top of −800 the ink
        // starts 100 px down, 0.1 in the result.
        const QRectF box = raw.boundingRect(indexes.first());
        // The box is relative to the baseline; a Text item puts the baseline at the ascent.
        ink = QRectF(box.x() / reference, (raw.ascent() + box.y()) / reference, box.width() / reference,
                     box.height() / reference);
    }
    // Cached even when empty, so a symbol the font lacks is not measured again.
    measured.insert(symbol, ink);
    return ink;
}

QStringList SymbolTable::symbols()
{
    QStringList names;
    for (const Symbol &s : table)
        names.append(QString::fromUtf16(s.name));
    return names;
}

bool SymbolTable::hasSymbol(const QString &symbol)
{
    return find(symbol) != nullptr;
}

QString SymbolTable::materialName(const QString &symbol)
{
    const Symbol *s = find(symbol);
    return s ? QString::fromLatin1(s->material) : QString();
}

QChar SymbolTable::codepoint(const QString &symbol)
{
    const Symbol *s = find(symbol);
    return s ? QChar(s->codepoint) : QChar();
}

// The lambda runs once, on the first call (a function-local static), so the file is added and the
// warning logged at most once per process.
QString SymbolTable::fontFamily()
{
    static const QString family = [] {
        QString loaded = loadFont(QString::fromLatin1(defaultFontPath));
        // When the file is absent or unreadable, an already installed family of that name is used
        // instead.
        if (loaded.isEmpty() && QFontDatabase::hasFamily(QString::fromLatin1(fontFamilyName)))
            loaded = QString::fromLatin1(fontFamilyName);
        if (loaded.isEmpty())
            OrvantaLog::warn(QStringLiteral("Symbol font not found at %1; symbols are not drawn")
                                 .arg(QString::fromLatin1(defaultFontPath)));
        return loaded;
    }();
    return family;
}

QString SymbolTable::loadFont(const QString &path)
{
    if (!QFile::exists(path))
        return {};
    // The desktop's own fonts are listed first: listed after this one (the database fills
    // itself on first use), an installed font of the same family and style replaces it, and the
    // icon package installs its WOFF2 copy too, which has to be decompressed whole at first use.
    QFontDatabase::families();
    // A negative id means the file could not be read as a font.
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

} // namespace orvanta
