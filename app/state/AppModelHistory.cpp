// The conversation on disk: restored once at construction, rewritten after every turn, closed
// into a memory note by a new conversation, and exported as Markdown.
#include "AppModel.h"

#include "OrvantaL10n.h"

#include "conversation/ChatHistoryStore.h"
#include "conversation/ObsidianMemoryVault.h"
#include "log/OrvantaLog.h"
#include "platform/DisplayFormats.h"

namespace orvanta {

void AppModel::loadChatHistory()
{
    const QList<PersistedMessage> stored =
        m_options.storedHistory.valid() ? m_options.storedHistory.get() : ChatHistoryStore::load(m_options.supportDir);
    m_options.storedHistory = {};
    if (stored.isEmpty())
        return;
    QList<ChatMessage> messages;
    messages.reserve(stored.size());
    for (const PersistedMessage &record : stored) {
        ChatMessage message(ChatMessage::roleFromRawValue(record.role).value_or(ChatMessage::Role::system), record.text,
                            record.timestamp);
        message.id = record.id;
        message.latencyMs = record.latencyMs;
        message.sources = record.sources;
        messages.append(std::move(message));
    }
    m_messages->replaceAll(messages);
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages.at(i).role == ChatMessage::Role::robot) {
            assign(m_lastReply, messages.at(i).text, &AppModel::lastReplyChanged);
            break;
        }
    }
    OrvantaLog::crumb(QStringLiteral("chat.history.loaded"), {{QStringLiteral("count"), QString::number(messages.size())}});
}

QList<PersistedMessage> AppModel::persistedMessages() const
{
    QList<PersistedMessage> records;
    records.reserve(m_messages->count());
    for (const ChatMessage &message : m_messages->messages()) {
        records.append(PersistedMessage(message.id, ChatMessage::rawValue(message.role), message.text, message.timestamp,
                                        message.latencyMs, message.sources));
    }
    return records;
}

void AppModel::persistCurrentHistory()
{
    ChatHistoryStore::save(persistedMessages(), m_options.supportDir);
}

void AppModel::newSession()
{
    if (!endConversation())
        return;
    persistCurrentHistory();
}

void AppModel::clearChat()
{
    if (!endConversation())
        return;
    ChatHistoryStore::clear(m_options.supportDir);
}

bool AppModel::endConversation()
{
    if (m_messages->count() > 0) {
        // The note keeps the words and their times only.
        QList<PersistedMessage> snapshot;
        snapshot.reserve(m_messages->count());
        for (const ChatMessage &message : m_messages->messages())
            snapshot.append(PersistedMessage(message.id, ChatMessage::rawValue(message.role), message.text, message.timestamp));
        // Written before the conversation goes: a note that cannot be written (a full disk, no
        // folder for it) must not take the conversation with it. It stays on screen and in the
        // history file, and a later New chat tries again.
        const ObsidianMemoryVault::SaveResult note = ObsidianMemoryVault::save(
            snapshot, m_options.now(), OrvantaL10n::shared().isSpanish(), m_options.vaultFolder());
        if (note.failed) {
            persistCurrentHistory();
            setStepLine(engineText("No se pudo guardar la memoria de esta conversación; sigue aquí.",
                                   "Could not save this conversation's memory note; it is still here."));
            return false;
        }
    }
    m_messages->replaceAll({});
    setDraft(QString());
    assign(m_lastReply, QString(), &AppModel::lastReplyChanged);
    assign(m_state, KavrinState::idle, &AppModel::stateChanged);
    setStepLine(engineText("Listo", "Ready"));
    assign(m_voiceMode, false, &AppModel::voiceModeChanged);
    assign(m_sessionId, QStringLiteral("orvanta-") + QString::number(m_options.now().toSecsSinceEpoch()),
           &AppModel::sessionIdChanged);
    return true;
}

QString AppModel::exportConversationAsMarkdown() const
{
    const QString name = m_personality.name;
    QString markdown = QStringLiteral("# Conversación Pelmora Orvanta - ") + name + QStringLiteral("\n\n");
    markdown += QStringLiteral("_Fecha: ") + DisplayFormats::mediumDateShortTime(m_options.now()) + QStringLiteral("_\n\n");
    for (const ChatMessage &message : m_messages->messages()) {
        const QString label = message.role == ChatMessage::Role::user    ? QStringLiteral("Tú")
                            : message.role == ChatMessage::Role::robot ? name
                                                                         : QStringLiteral("Sistema");
        markdown += QStringLiteral("### ") + label + QStringLiteral("\n\n") + message.text + QStringLiteral("\n\n");
    }
    return markdown;
}

} // namespace orvanta
