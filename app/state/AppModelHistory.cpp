// The conversation on disk: restored once at construction, rewritten after every turn, closed
// into a memory note by a new conversation, and exported as Markdown.
#include "AppModel.h"

#include "OrvantaL10n.h"

#include "conversation/ChatHistoryStore.h"
#include "conversation/ChatHistoryWriter.h"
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
        return;
    }
    // The chat window shows no status line: said in the conversation, which is saved with it,
    // so a window closed at once still shows it at the next start.
    const QString unreadable = notice.setAside.isEmpty()
        ? engineText("No se pudo leer la conversación anterior.", "The earlier conversation could not be read.")
        : engineText("No se pudo leer la conversación anterior; se guardó en ",
                     "The earlier conversation could not be read; it was kept in ")
            + notice.setAside;
    m_messages->append(ChatMessage(ChatMessage::Role::system, unreadable, m_options.now()));
    persistCurrentHistory();
}

QList<PersistedMessage> AppModel::persistedMessages(bool unfinishedToo) const
{
    QList<PersistedMessage> records;
    records.reserve(m_messages->count());
    for (const ChatMessage &message : m_messages->messages()) {
        if (!unfinishedToo && !m_unfinishedReplies.isEmpty() && m_unfinishedReplies.contains(message.id))
            continue;
        records.append(PersistedMessage(message.id, ChatMessage::rawValue(message.role), message.text, message.timestamp,
                                        message.latencyMs, message.sources));
    }
    return records;
}

void AppModel::persistCurrentHistory()
{
    ChatHistoryWriter::save(persistedMessages(), m_options.supportDir, m_options.historyInlineCharacters);
}

void AppModel::newSession()
{
    const std::optional<QString> notice = endConversation();
    if (!notice)
        return;
    persistCurrentHistory();
    openWithNotice(*notice);
}

void AppModel::clearChat()
{
    const std::optional<QString> notice = endConversation();
    if (!notice)
        return;
    // Behind any save still being written, never overtaken by it.
    ChatHistoryWriter::save({}, m_options.supportDir, m_options.historyInlineCharacters);
    openWithNotice(*notice);
}

void AppModel::openWithNotice(const QString &notice)
{
    if (notice.isEmpty())
        return;
    m_messages->append(ChatMessage(ChatMessage::Role::system, notice, m_options.now()));
    persistCurrentHistory();
}

std::optional<QString> AppModel::endConversation()
{
    QString notice;
    if (m_messages->count() > 0) {
        // The note keeps the words and their times only.
        QList<PersistedMessage> snapshot;
        snapshot.reserve(m_messages->count());
        for (const ChatMessage &message : m_messages->messages())
            snapshot.append(PersistedMessage(message.id, ChatMessage::rawValue(message.role), message.text, message.timestamp));
        // Written before the conversation goes: a note that cannot be written (a full disk, no
        // folder for it, a vault on a drive that is gone) must not take the conversation with it
        // unawares. It stays on screen and in the history file, and the user is told, in the
        // conversation itself, that doing it again starts a new chat anyway: never trapped in
        // it, the next attempt on the same conversation (which tries the note once more) goes
        // ahead.
        const ObsidianMemoryVault::SaveResult note = ObsidianMemoryVault::save(
            snapshot, m_options.now(), OrvantaL10n::shared().isSpanish(), m_options.vaultFolder());
        const auto conversation = [this] {
            return std::pair<qsizetype, QUuid>(m_messages->count(), m_messages->messages().constLast().id);
        };
        if (note.failed && m_noteFailedFor != conversation()) {
            const QString why = engineText("No se pudo guardar la memoria de esta conversación; sigue aquí. "
                                           "Repite la acción para empezar una conversación nueva de todos modos.",
                                           "Could not save this conversation's memory note; it is still here. "
                                           "Do it again to start a new chat anyway.");
            setStepLine(why);
            // The chat window shows no status line.
            m_messages->append(ChatMessage(ChatMessage::Role::system, why, m_options.now()));
            m_noteFailedFor = conversation();
            persistCurrentHistory();
            return std::nullopt;
        }
        if (note.failed) {
            // Neither a note nor, once emptied, the history file would hold it: it is kept beside
            // the history first, all of it as the user saw it (the history file holds only the
            // newest messages, and not a reply still coming in).
            const QString kept = ChatHistoryStore::keepWhole(persistedMessages(true), m_options.now(), m_options.supportDir);
            OrvantaLog::warn(QStringLiteral("chat.new_without_note count=") + QString::number(m_messages->count())
                             + (kept.isEmpty() ? QStringLiteral(" — not kept") : QStringLiteral(" — kept as ") + QFileInfo(kept).fileName()));
            notice = kept.isEmpty()
                ? engineText("No se pudo guardar la memoria de la conversación anterior, ni tampoco conservarla.",
                             "Could not save the earlier conversation's memory note, nor keep it.")
                : engineText("No se pudo guardar la memoria de la conversación anterior; se guardó en ",
                             "Could not save the earlier conversation's memory note; it was kept in ")
                    + kept;
        }
    }
    m_noteFailedFor.reset();
    m_messages->replaceAll({});
    m_unfinishedReplies.clear();
    giveUpVoiceTurn();
    setDraft(QString());
    assign(m_lastReply, QString(), &AppModel::lastReplyChanged);
    assign(m_state, KavrinState::idle, &AppModel::stateChanged);
    setStepLine(engineText("Listo", "Ready"));
    assign(m_voiceMode, false, &AppModel::voiceModeChanged);
    assign(m_sessionId, QStringLiteral("orvanta-") + QString::number(m_options.now().toSecsSinceEpoch()),
           &AppModel::sessionIdChanged);
    // Last: a turn of the conversation that ended may give up at once, and finds the new one
    // already in place.
    std::exchange(m_conversation, std::make_shared<KavrinCancellation>())->cancel();
    return notice;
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
