#include "conversation/ChatHistoryStore.h"

#include "json/Json.h"
#include "platform/Paths.h"
#include "platform/SetAside.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace orvanta {

QString ChatHistoryStore::fileURL(const QString &folder)
{
    QDir().mkpath(folder);
    return folder + QStringLiteral("/chat_history.json");
}

QList<PersistedMessage> ChatHistoryStore::load(const QString &folder)
{
    const QString path = fileURL(folder);
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        SetAside::moveAside(path);
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    try {
        return Json::decode<QList<PersistedMessage>>(bytes);
    } catch (const std::exception &) {
        // An empty file held nothing worth keeping; anything else stays on disk beside us.
        if (!bytes.isEmpty())
            SetAside::moveAside(path);
        return {};
    }
}

void ChatHistoryStore::save(const QList<PersistedMessage> &messages, const QString &folder)
{
    const QList<PersistedMessage> kept = messages.size() > maxMessages ? messages.last(maxMessages) : messages;
    QByteArray bytes;
    try {
        bytes = Json::encode(kept, JsonStyle::compact);
    } catch (const std::exception &) {
        return;
    }
    QSaveFile file(fileURL(folder));
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

void ChatHistoryStore::clear(const QString &folder)
{
    save({}, folder);
}

} // namespace orvanta
