#pragma once

#include "ReadinessTesting.h"
#include "ViewHarness.h"

#include "AppModel.h"

#include "update/AppUpdateManager.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <memory>

namespace orvanta::test {

// `piece` `times` over.
QString repeated(const QString &piece, int times);
// Puts `prompt` into the model's personality, as an edit does (nothing is saved).
void setSystemPrompt(AppModel &model, const QString &prompt);

// The settings screen over a state object in the test home (engine down, the test catalog, an
// update feed on a loopback server of the test's own), as the chat screen builds it.
class SettingsTest : public ReadinessTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The screen, English unless the test switched the language first; the background is the
    // window's. `saveNoticeDuration` in milliseconds.
    QObject *loadSettings(ViewHarness &view, int saveNoticeDuration = 2500);
    // Selects a tab by its raw value and waits until its button is filled and its section has
    // faded in.
    static void openTab(ViewHarness &view, const QString &raw);
    static QString textOf(const ViewHarness &view, const QString &objectName);
    // A colour property as drawn, eight bits per channel (compare with `OrvantaTheme::x().rgba()`).
    static QRgb colorOf(const ViewHarness &view, const QString &objectName, const char *property = "color");
    // Waits for the item's colour property to settle on `expected`, within a step of eight bits
    // (colour changes animate).
    static bool waitForColor(const ViewHarness &view, const QString &objectName, const QColor &expected,
                             const char *property = "color");
    // `top` at `opacity` over `below`.
    static QColor over(const QColor &top, qreal opacity, const QColor &below);

    TestHttpServer feed;
    std::unique_ptr<AppUpdateManager> updates;
    std::unique_ptr<AppModel> model;
    int quits = 0;
};

} // namespace orvanta::test
