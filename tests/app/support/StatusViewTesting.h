#pragma once

#include "OrvantaL10n.h"
#include "OrvantaTest.h"
#include "OrvantaTheme.h"

#include <QColor>

namespace orvanta::test {

// The status views' tests start in English with motion allowed, whatever the desktop says.
class StatusViewTest : public OrvantaTest
{
protected:
    void SetUp() override
    {
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
        OrvantaTheme::shared().setReduceMotion(false);
    }

    static void setReduceMotion(bool reduce) { OrvantaTheme::shared().setReduceMotion(reduce); }
    static void setLanguage(const char *code) { OrvantaL10n::shared().setManual(QLatin1String(code)); }
};

// `top` with its alpha times `opacity` laid over the opaque `below`, as the window shows it.
inline QColor over(const QColor &top, const QColor &below, double opacity = 1.0)
{
    const double a = top.alphaF() * opacity;
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

} // namespace orvanta::test
