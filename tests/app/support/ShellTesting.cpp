/*
 * Sets up a shell fixture: a recording opener replaces the desktop's, the language is English, and
 * AppCommands wraps a model whose clock ticks a second per reading.
 */
#include "ShellTesting.h"

#include "OrvantaL10n.h"

#include <atomic>
#include <memory>

namespace orvanta::test {

void ShellTest::SetUp()
{
    StateTest::SetUp();
    DesktopOpener::setShared(&opener);
    OrvantaL10n::shared().setManual(QStringLiteral("en"));
    model = std::make_unique<AppModel>(shellOptions());
    commands = std::make_unique<AppCommands>(*model);
}

void ShellTest::TearDown()
{
    // The commands hold a reference to the model, so they go first.
    commands.reset();
    model.reset();
    DesktopOpener::setShared(nullptr);
    StateTest::TearDown();
}

AppModel::Options ShellTest::shellOptions(const QStringList &preferredLanguages) const
{
    AppModel::Options options = StateTest::options(preferredLanguages);
    // Shared and atomic, so every copy of the lambda advances one counter: readings give fixedNow,
    // then +1 s, +2 s and so on.
    auto seconds = std::make_shared<std::atomic<qint64>>(0);
    options.now = [seconds] { return fixedNow().addSecs(seconds->fetch_add(1)); };
    return options;
}

} // namespace orvanta::test
