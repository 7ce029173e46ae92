#include "AppModel.h"

#include "OrvantaL10n.h"

namespace orvanta {

void AppModel::clearChat()
{
    m_messages->replaceAll({});
    setDraft(QString());
    assign(m_lastReply, QString(), &AppModel::lastReplyChanged);
    assign(m_state, KavrinState::idle, &AppModel::stateChanged);
    setStepLine(OrvantaL10n::shared().isSpanish() ? QStringLiteral("Listo") : QStringLiteral("Ready"));
    assign(m_voiceMode, false, &AppModel::voiceModeChanged);
    assign(m_sessionId, QStringLiteral("orvanta-") + QString::number(m_options.now().toSecsSinceEpoch()),
           &AppModel::sessionIdChanged);
}

} // namespace orvanta
