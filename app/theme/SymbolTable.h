#pragma once

#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The symbols the views draw, by the names the views use ("waveform", "gearshape.fill"), each
// mapped to a glyph of the Material Icons font. `SymbolIcon` draws through this table; a name
// that is not in it draws nothing. The font is the system's copy, loaded once on first use.
// GUI thread only (fonts need the GUI application).
class SymbolTable : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Empty when the icon font could not be loaded: then no symbol is drawn.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    static constexpr const char *defaultFontPath =
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
    static constexpr const char *fontFamilyName = "Material Icons";

    explicit SymbolTable(QObject *parent = nullptr);

    // The text that draws `symbol` in `fontFamily`; empty for an unknown name or without the font.
    Q_INVOKABLE QString glyph(const QString &symbol) const;
    Q_INVOKABLE bool contains(const QString &symbol) const;
    // The inked part of the glyph of `symbol`, in units of the font's pixel size, relative to
    // the top left of a one-line Text showing it; empty when nothing is drawn. Lets a symbol be
    // scaled to fill a square.
    Q_INVOKABLE QRectF inkRect(const QString &symbol) const;

    // The table itself, independent of the font.
    static QStringList symbols();
    static bool hasSymbol(const QString &symbol);
    static QString materialName(const QString &symbol);   // empty when unknown
    static QChar codepoint(const QString &symbol);         // null when unknown

    // The loaded icon font's family: the system file above, else an installed "Material Icons";
    // empty (logged once) when neither is there.
    static QString fontFamily();
    // Adds the font file at `path` to the application; its family, or empty when the file is
    // missing or not a font.
    static QString loadFont(const QString &path);
};

} // namespace orvanta
