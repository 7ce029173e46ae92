#include "TurnsTesting.h"

#include "conversation/ChatHistoryStore.h"

#include <QJsonObject>

namespace orvanta::test {

std::unique_ptr<AppModel> TurnsTest::readyModel(AppModel::Options options)
{
    engineUp();
    putModelFile(QStringLiteral("chat-a.gguf"));
    auto model = std::make_unique<AppModel>(std::move(options));
    runTask(model->refreshHealth());
    runTask(model->warmupModel());
    EXPECT_TRUE(model->engineReady());
    engine().clearRequests();
    return model;
}

void TurnsTest::send(AppModel &model, const QString &text)
{
    model.setDraft(text);
    runTask(model.sendDraftTask());
}

QStringList TurnsTest::lines(const AppModel &model)
{
    QStringList out;
    for (const ChatMessage &message : model.messages()->messages())
        out.append(ChatMessage::rawValue(message.role) + QStringLiteral(": ") + message.text);
    return out;
}

QStringList TurnsTest::savedLines() const
{
    QStringList out;
    for (const PersistedMessage &message : ChatHistoryStore::load(supportDir()))
        out.append(message.role + QStringLiteral(": ") + message.text);
    return out;
}

QList<QJsonObject> TurnsTest::bodies(const QString &path)
{
    QList<QJsonObject> out;
    for (const RecordedRequest &request : engine().requests(path))
        out.append(request.jsonObject());
    return out;
}

} // namespace orvanta::test
