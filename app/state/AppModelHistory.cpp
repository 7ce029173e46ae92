// The conversation on disk: restored once at construction, rewritten after every turn, closed
// into a memory note by a new conversation, and exported as Markdown.
#include "AppModel.h"

#include "OrvantaL10n.h"

#include "conversation/ChatHistoryStore.h"
#include "conversation/ObsidianMemoryVault.h"
#include "log/OrvantaLog.h"
#include "platform/DisplayFormats.h"

#include <QFileInfo>

#include <utility>

namespace orvanta {

void AppModel::loadChatHistory()
{
    const ChatHistoryStore::Reading stored =
        m_options.storedHistory.valid() ? m_options.storedHistory.get() : ChatHistoryStore::read(m_options.supportDir);
    m_options.storedHistory = {};
    if (!stored.setAside.isEmpty() || !stored.problem.isEmpty()) {
        // The earlier conversation is gone from the window but kept on disk: say where, once.
        OrvantaLog::warn(QStringLiteral("chat.history.unreadable: ") + stored.problem + QStringLiteral(" — kept as ")
                         + QFileInfo(stored.setAside).fileName());
        m_historyNotice = HistoryNotice{stored.setAside, QString()};
    }
    if (stored.messages.isEmpty())
        return;
    if (!stored.kept.isEmpty()) {
        OrvantaLog::info(QStringLiteral("chat.history.shortened count=") + QString::number(stored.shortened.size())
                         + QStringLiteral(" — whole file kept as ") + QFileInfo(stored.kept).fileName());
        m_historyNotice = HistoryNotice{QString(), stored.kept};
    }
    const bool spanish = OrvantaL10n::shared().isSpanish();
    QList<ChatMessage> messages;
    messages.reserve(stored.messages.size());
    for (const PersistedMessage &record : stored.messages) {
        ChatMessage message(ChatMessage::roleFromRawValue(record.role).value_or(ChatMessage::Role::system), record.text,
                            record.timestamp);
        message.id = record.id;
        message.latencyMs = record.latencyMs;
        message.sources = record.sources;
        messages.append(std::move(message));
    }
    // A message read in part says so in itself, and where the whole of it is.
    for (const ChatHistoryStore::Shortened &shortened : stored.shortened) {
        const QString size = DisplayFormats::byteCount(shortened.storedBytes);
        const QString note = spanish
            ? QStringLiteral("Mensaje demasiado largo para abrirlo entero (%1): aquí está su principio. La conversación completa se guardó en %2.")
            : QStringLiteral("Message too long to open in full (%1): here is its beginning. The whole conversation was kept in %2.");
        QString &text = messages[shortened.index].text;
        text += QStringLiteral("…\n\n") + note.arg(size, stored.kept);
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

void AppModel::showHistoryNotice()
{
    if (!m_historyNotice)
        return;
    const HistoryNotice notice = *std::exchange(m_historyNotice, std::nullopt);
    if (!notice.kept.isEmpty()) {
        setStepLine(engineText("Un mensaje era demasiado largo para abrirlo entero; la conversación completa se guardó en ",
                               "A message was too long to open in full; the whole conversation was kept in ")
                    + notice.kept);
    } else if (!notice.setAside.isEmpty()) {
        setStepLine(engineText("No se pudo leer la conversación anterior; se guardó en ",
                               "The earlier conversation could not be read; it was kept in ")
                    + notice.setAside);
    } else {
        setStepLine(engineText("No se pudo leer la conversación anterior.", "The earlier conversation could not be read."));
    }
}

QList<PersistedMessage> AppModel::persistedMessages() const
{
    QList<PersistedMessage> records;
    records.reserve(m_messages->count());
    for (const ChatMessage &message : m_messages->messages()) {
        if (!m_unfinishedReplies.isEmpty() && m_unfinishedReplies.contains(message.id))
            continue;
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
        // folder for it, a vault on a drive that is gone) must not take the conversation with it
        // unawares. It stays on screen and in the history file, and the user is told that doing
        // it again starts a new chat anyway: never trapped in it, the next attempt on the same
        // conversation (which tries the note once more) goes ahead.
        const ObsidianMemoryVault::SaveResult note = ObsidianMemoryVault::save(
            snapshot, m_options.now(), OrvantaL10n::shared().isSpanish(), m_options.vaultFolder());
        const std::pair<qsizetype, QUuid> conversation(m_messages->count(), m_messages->messages().constLast().id);
        if (note.failed && m_noteFailedFor != conversation) {
            m_noteFailedFor = conversation;
            persistCurrentHistory();
            setStepLine(engineText("No se pudo guardar la memoria de esta conversación; sigue aquí. "
                                   "Repite la acción para empezar una conversación nueva de todos modos.",
                                   "Could not save this conversation's memory note; it is still here. "
                                   "Do it again to start a new chat anyway."));
            return false;
        }
        if (note.failed)
            OrvantaLog::warn(QStringLiteral("chat.new_without_note count=") + QString::number(conversation.first));
    }
    m_noteFailedFor.reset();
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
