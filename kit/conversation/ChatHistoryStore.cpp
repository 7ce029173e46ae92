#include "conversation/ChatHistoryStore.h"

#include "json/Json.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/SetAside.h"

namespace orvanta {

QString ChatHistoryStore::fileURL()
{
    const QString folder = Paths::appSupportDir();
    PrivateFile::makeFolder(folder);
    return folder + QStringLiteral("/chat_history.json");
}

QList<PersistedMessage> ChatHistoryStore::load()
{
    const QString path = fileURL();
    const PrivateFile::Content content = PrivateFile::read(path);
    if (content.status == PrivateFile::Content::Status::missing)
        return {};
    if (content.status != PrivateFile::Content::Status::read) {
        SetAside::moveAside(path);
        return {};
    }
    try {
        return Json::decode<QList<PersistedMessage>>(content.bytes);
    } catch (const std::exception &) {
        // An empty file held nothing worth keeping; anything else stays on disk beside us.
        if (!content.bytes.isEmpty())
            SetAside::moveAside(path);
        return {};
    }
}

void ChatHistoryStore::save(const QList<PersistedMessage> &messages)
{
    const QList<PersistedMessage> kept = messages.size() > maxMessages ? messages.last(maxMessages) : messages;
    QByteArray bytes;
    try {
        bytes = Json::encode(kept, JsonStyle::compact);
    } catch (const std::exception &) {
        return;
    }
    PrivateFile::writeAtomically(fileURL(), bytes);
}

void ChatHistoryStore::clear()
{
    save({});
}

} // namespace orvanta
