#pragma once

#include "ReadinessTesting.h"

#include "AppModel.h"

#include <QStringList>

#include <memory>

namespace orvanta::test {

// Chat turns against the test engine: a state object whose engine is online and whose chat
// model is on disk and loaded, as after a boot, with the readiness fixture's fake clock and
// in-memory devices. The engine's requests made to get there are cleared.
class TurnsTest : public ReadinessTest
{
protected:
    std::unique_ptr<AppModel> readyModel() { return readyModel(readinessOptions()); }
    std::unique_ptr<AppModel> readyModel(AppModel::Options options);

    // Puts `text` in the draft and runs the turn to its end.
    static void send(AppModel &model, const QString &text);

    // The conversation as "role: text" lines.
    static QStringList lines(const AppModel &model);
    // The saved history, the same way.
    QStringList savedLines() const;

    // The engine's requests to a path, as JSON objects.
    QList<QJsonObject> bodies(const QString &path);

    QString historyPath() const { return supportDir() + QStringLiteral("/chat_history.json"); }
    QString memoriesDir() const { return home() + QStringLiteral("/Documents/Orvanta Vault/Memories"); }
};

} // namespace orvanta::test
