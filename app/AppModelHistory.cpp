// The conversation on disk: restored once at construction, rewritten after every turn, closed
// into a memory note by a new conversation, and exported as Markdown.
#include "AppModel.h"

#include "OrvantaL10n.h"

#include "conversation/ChatHistoryStore.h"
#include "conversation/ObsidianMemoryVault.h"
#include "log/OrvantaLog.h"
#include "platform/DisplayFormats.h"
#include "vault/LocalVaultWatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace orvanta {

void AppModel::loadChatHistory()
{
    const QList<PersistedMessage> stored = ChatHistoryStore::load(m_options.supportDir);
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
    endConversation();
    persistCurrentHistory();
}

void AppModel::clearChat()
{
    endConversation();
    ChatHistoryStore::clear(m_options.supportDir);
}

void AppModel::endConversation()
{
    if (m_messages->count() > 0) {
        // The note keeps the words and their times only.
        QList<PersistedMessage> snapshot;
        snapshot.reserve(m_messages->count());
        for (const ChatMessage &message : m_messages->messages())
            snapshot.append(PersistedMessage(message.id, ChatMessage::rawValue(message.role), message.text, message.timestamp));
        // Written just after, from the copy: the new conversation never waits for it, and it
        // does not need this model any more.
        const std::function<QDateTime()> now = m_options.now;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [snapshot, now] {
                ObsidianMemoryVault::saveMemoryNote(snapshot, now(), OrvantaL10n::shared().isSpanish(),
                                                    LocalVaultWatcher::defaultVaultURL());
            },
            Qt::QueuedConnection);
    }
    m_messages->replaceAll({});
    setDraft(QString());
    assign(m_lastReply, QString(), &AppModel::lastReplyChanged);
    assign(m_state, KavrinState::idle, &AppModel::stateChanged);
    setStepLine(engineText("Listo", "Ready"));
    assign(m_voiceMode, false, &AppModel::voiceModeChanged);
    assign(m_sessionId, QStringLiteral("orvanta-") + QString::number(m_options.now().toSecsSinceEpoch()),
           &AppModel::sessionIdChanged);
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
