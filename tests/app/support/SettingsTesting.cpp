/*
 * Builds the settings-screen fixture on top of the readiness fixture. SetUp pins the language to
 * English and makes an update manager whose feed offers only the running version. That manager
 * goes to a fresh AppModel through its options. loadSettings loads the settings stub over that
 * model, and the static helpers read text and colours from the loaded view, waiting for colour
 * animations to finish before they compare. TearDown destroys the model before the update manager
 * it points into.
 */
#include "SettingsTesting.h"

#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include <QQuickItem>

#include <cstdlib>

#include <gtest/gtest.h>

namespace orvanta::test {

// Returns an empty string when `times` is zero or negative, since the loop never runs;
// repeated("ab", 3) gives "ababab".
QString repeated(const QString &piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

void setSystemPrompt(AppModel &model, const QString &prompt)
{
    // Copies the whole profile, changes only the prompt and hands the copy back, so every other
    // personality field keeps its current value.
    PersonalityProfile personality = model.personality();
    personality.systemPrompt = prompt;
    model.setPersonality(personality);
}

void SettingsTest::SetUp()
{
    ReadinessTest::SetUp();
    OrvantaL10n::shared().setManual(QStringLiteral("en"));
    updates = updateManager(feed, quits);
    offerUpdate(feed, QStringLiteral("0.3.0"));   // the running version: nothing newer

    AppModel::Options options = readinessOptions();
    AppUpdateManager *manager = updates.get();
    // The lambda captures a raw pointer, not the unique_ptr, so the manager must outlive the
    // model; TearDown keeps that order.
    options.updates = [manager] { return manager; };
    model = std::make_unique<AppModel>(options);
}

void SettingsTest::TearDown()
{
    // The model goes first because its updates option holds a raw pointer into `updates`.
    model.reset();
    updates.reset();
    ReadinessTest::TearDown();
}

QObject *SettingsTest::loadSettings(ViewHarness &view, int saveNoticeDuration)
{
    view.setBackground(OrvantaTheme::bg());
    return view.loadType(QStringLiteral("SettingsStub"), {{QStringLiteral("model"), QVariant::fromValue(model.get())},
                                                          {QStringLiteral("saveNoticeDuration"), saveNoticeDuration}});
}

void SettingsTest::openTab(ViewHarness &view, const QString &raw)
{
    ASSERT_TRUE(view.click(QStringLiteral("settingsTab_") + raw));
    // The section's content is reached through the `item` property of settingsSection. The ASSERT
    // stops here if that is not a QQuickItem, before the opacity wait dereferences it.
    auto *section = view.item(QStringLiteral("settingsSection"))->property("item").value<QQuickItem *>();
    ASSERT_TRUE(section);
    // Exact opacity 1.0 means the fade-in has finished, not merely begun.
    ASSERT_TRUE(waitUntil([&] { return section->opacity() == 1.0; }));
    ASSERT_TRUE(waitForColor(view, QStringLiteral("settingsTab_") + raw + QStringLiteral("Background"), OrvantaTheme::surface2()));
    ASSERT_TRUE(view.settle());
}

QString SettingsTest::textOf(const ViewHarness &view, const QString &objectName)
{
    return view.read(objectName, "text").toString();
}

QRgb SettingsTest::colorOf(const ViewHarness &view, const QString &objectName, const char *property)
{
    // rgba() packs the colour into eight bits per channel, so finer differences vanish.
    return view.read(objectName, property).value<QColor>().rgba();
}

bool SettingsTest::waitForColor(const ViewHarness &view, const QString &objectName, const QColor &expected,
                                const char *property)
{
    // Within one step of eight bits per channel, alpha included.
    const auto near = [&expected](QRgb drawn) {
        const QColor color = QColor::fromRgba(drawn);
        // Expected #ff336699 against a drawn #ff346699 passes, since red differs by 1; a
        // difference of 2 in any channel, alpha included, keeps waiting.
        return std::abs(color.red() - expected.red()) <= 1 && std::abs(color.green() - expected.green()) <= 1
            && std::abs(color.blue() - expected.blue()) <= 1 && std::abs(color.alpha() - expected.alpha()) <= 1;
    };
    const bool settled = waitUntil([&] { return near(colorOf(view, objectName, property)); });
    // On timeout the message re-reads the colour and shows it beside the expected one as
    // #AARRGGBB.
    EXPECT_TRUE(settled) << objectName.toStdString() << " is " << QColor::fromRgba(colorOf(view, objectName, property)).name(QColor::HexArgb).toStdString()
                         << ", not " << expected.name(QColor::HexArgb).toStdString();
    return settled;
}

QColor SettingsTest::over(const QColor &top, qreal opacity, const QColor &below)
{
    // Effective alpha is top's alpha times `opacity`, and each channel is top·a + below·(1−a). For
    // example, opaque white at 0.5 over black gives mid grey. The result is always opaque.
    const qreal a = top.alphaF() * opacity;
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

} // namespace orvanta::test
