/*
 * Supplies the visual theme as a process-wide QML singleton: fixed colours, a widget palette built
 * from them, motion presets and font choices. Colours and presets are static and rebuilt on each
 * call. The only instance state is the reduce-motion flag, which notifies only when it changes.
 * Font lookups consult QFontDatabase, so they need the GUI application to exist. monoFamily
 * computes its answer on the first call and keeps it for the rest of the process.
 */
#include "OrvantaTheme.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJSEngine>

namespace orvanta {

namespace {

QColor rgb255(int red, int green, int blue)
{
    // Scales 0–255 channels to fractions: 63 becomes about 0.247.
    return QColor::fromRgbF(red / 255.0f, green / 255.0f, blue / 255.0f);
}

// A spring that settles with a slight overshoot, as a fixed-length out-back curve.
MotionPreset outBack(int duration, qreal overshoot)
{
    // The preset starts non-repeating and non-reversing; only the duration and the overshoot of an
    // OutBack curve are set.
    MotionPreset preset;
    preset.duration = duration;
    preset.easing = QEasingCurve(QEasingCurve::OutBack);
    preset.easing.setOvershoot(overshoot);
    return preset;
}

} // namespace

OrvantaTheme::OrvantaTheme() = default;

OrvantaTheme &OrvantaTheme::shared()
{
    // Never destroyed: views read it until the very end.
    static OrvantaTheme *instance = new OrvantaTheme();
    return *instance;
}

OrvantaTheme *OrvantaTheme::create(QQmlEngine *, QJSEngine *)
{
    OrvantaTheme *instance = &shared();
    // CppOwnership keeps the QML engine from deleting the shared instance.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

QColor OrvantaTheme::mutedFg() { return rgb255(63, 90, 109); }
QColor OrvantaTheme::faint() { return rgb255(96, 144, 180); }
// primary returns mutedFg, so changing one changes both; ok and moss are tied the same way.
QColor OrvantaTheme::primary() { return mutedFg(); }
QColor OrvantaTheme::ice() { return rgb255(94, 158, 255); }
QColor OrvantaTheme::ember() { return rgb255(224, 122, 61); }
QColor OrvantaTheme::moss() { return rgb255(116, 198, 157); }
QColor OrvantaTheme::prism() { return rgb255(142, 180, 216); }
QColor OrvantaTheme::danger() { return rgb255(196, 92, 92); }
QColor OrvantaTheme::bg() { return QColor::fromRgbF(0.055f, 0.063f, 0.082f); }
QColor OrvantaTheme::surface() { return QColor::fromRgbF(0.09f, 0.098f, 0.133f); }
QColor OrvantaTheme::surface2() { return QColor::fromRgbF(0.118f, 0.125f, 0.169f); }
// White at 8 % opacity, so its look depends on what it is drawn over.
QColor OrvantaTheme::stroke() { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.08f); }
QColor OrvantaTheme::text() { return QColor::fromRgbF(0.925f, 0.929f, 0.941f); }
QColor OrvantaTheme::textDim() { return QColor::fromRgbF(0.549f, 0.565f, 0.627f); }
QColor OrvantaTheme::textMute() { return QColor::fromRgbF(0.353f, 0.369f, 0.439f); }
QColor OrvantaTheme::accent() { return QColor::fromRgbF(0.369f, 0.62f, 1.0f); }
QColor OrvantaTheme::ok() { return moss(); }
QColor OrvantaTheme::inputBg() { return QColor::fromRgbF(0.071f, 0.078f, 0.11f); }
QColor OrvantaTheme::inputFg() { return QColor::fromRgbF(0.925f, 0.929f, 0.941f); }

QPalette OrvantaTheme::widgetPalette()
{
    // Opaque shades only: a widget style draws frames and bevels with them, over anything.
    const auto mix = [](const QColor &over, const QColor &under, float amount) {
        // Blends each channel linearly and drops alpha so the result is opaque. For example,
        // mix(white, surface2, 0.12) gives a red of 0.12 + 0.118 × 0.88 ≈ 0.224.
        return QColor::fromRgbF(over.redF() * amount + under.redF() * (1 - amount),
                                over.greenF() * amount + under.greenF() * (1 - amount),
                                over.blueF() * amount + under.blueF() * (1 - amount));
    };
    const QColor frame = mix(Qt::white, surface2(), 0.12f);

    QPalette palette;
    // The same roles are set in all three groups; only the text ink and the selection colours
    // differ for Disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor ink = disabled ? textMute() : text();
        palette.setColor(group, QPalette::Window, surface());
        palette.setColor(group, QPalette::WindowText, ink);
        // Fields and lists sit darker than the window, as the composer's input does.
        palette.setColor(group, QPalette::Base, inputBg());
        palette.setColor(group, QPalette::AlternateBase, surface());
        palette.setColor(group, QPalette::Text, ink);
        palette.setColor(group, QPalette::PlaceholderText, textMute());
        palette.setColor(group, QPalette::Button, surface2());
        palette.setColor(group, QPalette::ButtonText, ink);
        palette.setColor(group, QPalette::BrightText, text());
        // Dark text on the ice of a selection, as on the send button: light text is faint there.
        palette.setColor(group, QPalette::Highlight, disabled ? surface2() : ice());
        palette.setColor(group, QPalette::HighlightedText, disabled ? textMute() : bg());
        // Light is a stronger blend than frame (0.2 against 0.12), while Midlight and Mid share
        // the frame shade.
        palette.setColor(group, QPalette::Light, mix(Qt::white, surface2(), 0.2f));
        palette.setColor(group, QPalette::Midlight, frame);
        palette.setColor(group, QPalette::Mid, frame);
        palette.setColor(group, QPalette::Dark, bg());
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Link, ice());
        palette.setColor(group, QPalette::LinkVisited, prism());
        palette.setColor(group, QPalette::ToolTipBase, surface2());
        palette.setColor(group, QPalette::ToolTipText, text());
    }
    return palette;
}

// Each of these colours is parsed from its hex string on every call.
QColor OrvantaTheme::systemRed() { return QColor(QStringLiteral("#ff453a")); }
QColor OrvantaTheme::systemOrange() { return QColor(QStringLiteral("#ff9f0a")); }
QColor OrvantaTheme::systemYellow() { return QColor(QStringLiteral("#ffd60a")); }
QColor OrvantaTheme::systemGreen() { return QColor(QStringLiteral("#30d158")); }
QColor OrvantaTheme::systemMint() { return QColor(QStringLiteral("#63e6e2")); }
QColor OrvantaTheme::systemTeal() { return QColor(QStringLiteral("#40c8e0")); }
QColor OrvantaTheme::systemCyan() { return QColor(QStringLiteral("#64d2ff")); }
QColor OrvantaTheme::systemBlue() { return QColor(QStringLiteral("#0a84ff")); }
QColor OrvantaTheme::systemIndigo() { return QColor(QStringLiteral("#5e5ce6")); }
QColor OrvantaTheme::systemPurple() { return QColor(QStringLiteral("#bf5af2")); }
QColor OrvantaTheme::systemPink() { return QColor(QStringLiteral("#ff375f")); }
QColor OrvantaTheme::systemBrown() { return QColor(QStringLiteral("#ac8e68")); }
QColor OrvantaTheme::systemGray() { return QColor(QStringLiteral("#8e8e93")); }

MotionPreset OrvantaTheme::smooth()
{
    // Critically damped: no overshoot.
    MotionPreset preset;
    // 320 ms with OutCubic, which approaches its end without passing it.
    preset.duration = 320;
    preset.easing = QEasingCurve(QEasingCurve::OutCubic);
    return preset;
}

// Overshoots of about 0.6 % and 1 %, what springs damped at 0.85 and 0.82 reach.
MotionPreset OrvantaTheme::snappy() { return outBack(280, 0.45); }
// 550 ms with an overshoot of 0.55, longer and with more overshoot than snappy's 280 ms and 0.45.
MotionPreset OrvantaTheme::voice() { return outBack(550, 0.55); }

MotionPreset OrvantaTheme::breathe()
{
    MotionPreset preset;
    // With repeats and reverses both set, each 2400 ms pass runs forward and then back,
    // indefinitely.
    preset.duration = 2400;
    preset.easing = QEasingCurve(QEasingCurve::InOutSine);
    preset.repeats = true;
    preset.reverses = true;
    return preset;
}

// Listed in preference order; display() takes the first one that is installed.
const QStringList &OrvantaTheme::displayFontNames()
{
    static const QStringList names{QStringLiteral("FunnelDisplay-SemiBold"), QStringLiteral("Funnel Display"),
                                   QStringLiteral("Funnel Display Light"), QStringLiteral("FunnelDisplay-Light")};
    return names;
}

const QStringList &OrvantaTheme::monoFamilyNames()
{
    static const QStringList names{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono"),
                                   QStringLiteral("Liberation Mono"), QStringLiteral("Noto Mono")};
    return names;
}

bool OrvantaTheme::advancesAlike(const QString &family)
{
    QFont font(family);
    // A fixed 12 px size is enough, since only the ratio of two widths is compared.
    font.setPixelSize(12);
    // Only the family asked for: a fallback face would measure something else.
    font.setStyleStrategy(QFont::NoFontMerging);
    // QFontInfo reports the face actually resolved; a different name means the family is absent or
    // was substituted.
    if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0)
        return false;
    const QFontMetricsF metrics(font);
    const qreal narrow = metrics.horizontalAdvance(QStringLiteral("iiii"));
    // Equal widths for four narrow and four wide letters mark a fixed-advance face. The narrow > 0
    // check rules out a face that measures nothing.
    return narrow > 0 && qFuzzyCompare(narrow, metrics.horizontalAdvance(QStringLiteral("WWWW")));
}

QString OrvantaTheme::monoFamily()
{
    // Computed once per process, so a font installed later is not seen.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString &name : monoFamilyNames()) {
            if (installed.contains(name, Qt::CaseInsensitive) && advancesAlike(name))
                return name;
        }
        // Fallback order: the system's fixed font first, then every installed family in the
        // database's order. The first that passes advancesAlike wins; if none passes, the generic
        // "monospace" is used.
        QStringList others{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
        others += installed;
        for (const QString &name : std::as_const(others)) {
            if (advancesAlike(name))
                return name;
        }
        return QStringLiteral("monospace");
    }();
    return family;
}

QFont OrvantaTheme::display(qreal size, int weight) const
{
    const QStringList installed = QFontDatabase::families();
    // The application font is used when none of the display names is installed, so the size and
    // weight below still apply.
    QFont font = QGuiApplication::font();
    for (const QString &name : displayFontNames()) {
        if (installed.contains(name, Qt::CaseInsensitive)) {
            font = QFont(name);
            break;
        }
    }
    // The size is rounded to whole pixels and kept at least 1: 13.6 gives 14, and 0.4 gives 1.
    font.setPixelSize(qMax(1, qRound(size)));
    // weight is cast straight to QFont::Weight, so it takes the 100–900 scale, for example 600 for
    // QFont::DemiBold.
    font.setWeight(QFont::Weight(weight));
    return font;
}

void OrvantaTheme::setReduceMotion(bool reduce)
{
    // Equal values return early, so bindings get no notification without a change.
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged();
}

} // namespace orvanta
