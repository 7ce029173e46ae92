#pragma once

#include "AppCommands.h"
#include "AppModel.h"
#include "DesktopOpener.h"

#include "StateTesting.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace orvanta::test {

// Records what would have gone to the browser or the file manager.
class RecordingOpener : public DesktopOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// A state object on the test home with the app's commands around it, and a recording opener in
// place of the desktop's. The clock moves one second per reading, so each new session gets an
// id of its own.
class ShellTest : public StateTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    AppModel::Options shellOptions(const QStringList &preferredLanguages = {QStringLiteral("en-US")}) const;

    std::unique_ptr<AppModel> model;
    std::unique_ptr<AppCommands> commands;
    RecordingOpener opener;
};

} // namespace orvanta::test
