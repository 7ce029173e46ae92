#pragma once

#include "MotionPreset.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace orvanta {

// The shared look (QML singleton `Theme`): the palette, the four animations and the display
// font. Colours and presets are fixed; C++ painting code reads the same values through the
// static functions. `reduceMotion` is the desktop's wish for fewer animations (GNOME's
// "enable-animations", where that setting exists), and stops the repeating ones: off until the
// app gives the theme the desktop's setting, which it reads on a worker once the window's first
// frame is out.
class OrvantaTheme : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

    Q_PROPERTY(QColor mutedFg READ mutedFg CONSTANT)
    Q_PROPERTY(QColor faint READ faint CONSTANT)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor ice READ ice CONSTANT)
    Q_PROPERTY(QColor ember READ ember CONSTANT)
    Q_PROPERTY(QColor moss READ moss CONSTANT)
    Q_PROPERTY(QColor prism READ prism CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor bg READ bg CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor surface2 READ surface2 CONSTANT)
    Q_PROPERTY(QColor stroke READ stroke CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor textDim READ textDim CONSTANT)
    Q_PROPERTY(QColor textMute READ textMute CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor ok READ ok CONSTANT)
    Q_PROPERTY(QColor inputBg READ inputBg CONSTANT)
    Q_PROPERTY(QColor inputFg READ inputFg CONSTANT)

    // The desktop's named accent colours in their dark-appearance values, for the few views
    // that ask for a named colour rather than one of the palette's.
    Q_PROPERTY(QColor systemRed READ systemRed CONSTANT)
    Q_PROPERTY(QColor systemOrange READ systemOrange CONSTANT)
    Q_PROPERTY(QColor systemYellow READ systemYellow CONSTANT)
    Q_PROPERTY(QColor systemGreen READ systemGreen CONSTANT)
    Q_PROPERTY(QColor systemMint READ systemMint CONSTANT)
    Q_PROPERTY(QColor systemTeal READ systemTeal CONSTANT)
    Q_PROPERTY(QColor systemCyan READ systemCyan CONSTANT)
    Q_PROPERTY(QColor systemBlue READ systemBlue CONSTANT)
    Q_PROPERTY(QColor systemIndigo READ systemIndigo CONSTANT)
    Q_PROPERTY(QColor systemPurple READ systemPurple CONSTANT)
    Q_PROPERTY(QColor systemPink READ systemPink CONSTANT)
    Q_PROPERTY(QColor systemBrown READ systemBrown CONSTANT)
    Q_PROPERTY(QColor systemGray READ systemGray CONSTANT)

    Q_PROPERTY(orvanta::MotionPreset smooth READ smooth CONSTANT)
    Q_PROPERTY(orvanta::MotionPreset snappy READ snappy CONSTANT)
    Q_PROPERTY(orvanta::MotionPreset voice READ voice CONSTANT)
    Q_PROPERTY(orvanta::MotionPreset breathe READ breathe CONSTANT)

    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)

public:
    // The process-wide instance; it lives until the process ends.
    static OrvantaTheme &shared();
    // The QML engine's instance: the shared one, which the engine never deletes.
    static OrvantaTheme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    static QColor mutedFg();
    static QColor faint();
    static QColor primary();
    static QColor ice();
    static QColor ember();
    static QColor moss();
    static QColor prism();
    static QColor danger();
    static QColor bg();
    static QColor surface();
    static QColor surface2();
    static QColor stroke();
    static QColor text();
    static QColor textDim();
    static QColor textMute();
    static QColor accent();
    static QColor ok();
    static QColor inputBg();
    static QColor inputFg();

    // The theme's colours as a palette for Qt's widgets: the few the app shows (the file dialog
    // drawn where the desktop offers none) look like its windows, dark with light text, with
    // greyed text where they are disabled.
    static QPalette widgetPalette();

    static QColor systemRed();
    static QColor systemOrange();
    static QColor systemYellow();
    static QColor systemGreen();
    static QColor systemMint();
    static QColor systemTeal();
    static QColor systemCyan();
    static QColor systemBlue();
    static QColor systemIndigo();
    static QColor systemPurple();
    static QColor systemPink();
    static QColor systemBrown();
    static QColor systemGray();

    static MotionPreset smooth();    // 320 ms, out-cubic
    static MotionPreset snappy();    // 280 ms, out-back with a slight overshoot; chat and state changes
    static MotionPreset voice();     // 550 ms, out-back with a slight overshoot
    static MotionPreset breathe();   // 2.4 s in-out-sine, repeating and reversing

    // Tried in this order; none ships with the app.
    static const QStringList &displayFontNames();

    // The first installed display font at `size` logical pixels (the original's points) and
    // `weight` (a QFont::Weight, Font.DemiBold in QML); else the application's default font
    // (DejaVu Sans here) at that size and weight.
    Q_INVOKABLE QFont display(qreal size, int weight = QFont::Normal) const;

    // The code font's candidates, in this order: monospaced on a stock Debian desktop.
    static const QStringList &monoFamilyNames();
    // The family code is set in (code blocks, counters, shortcut hints): the first installed
    // candidate whose letters all advance alike, measured as a reader sees them ("iiii" as wide
    // as "WWWW"), not as the font says it is (Qt takes Noto Sans Mono for proportional); else
    // the first installed family that measures so, the desktop's fixed font first. Found once.
    static QString monoFamily();
    // Whether every glyph of `family` advances alike, as measured.
    static bool advancesAlike(const QString &family);

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

Q_SIGNALS:
    void reduceMotionChanged();

private:
    OrvantaTheme();

    bool m_reduceMotion = false;
};

} // namespace orvanta
