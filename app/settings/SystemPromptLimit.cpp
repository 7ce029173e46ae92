/*
 * Keeps the model's system prompt within maximum graphemes and publishes its grapheme count.
 * setModel() records the current prompt as seen and watches personalityChanged. Each new prompt is
 * counted and, unless an input method is composing, cut at once by writing a shortened personality
 * back to the model. While composing, the cut waits in m_cutPending until setComposing(false).
 * editorUpdate() tells the editor how to bring its shown text in line with the stored prompt.
 */
#include "SystemPromptLimit.h"

#include "platform/Graphemes.h"

#include <algorithm>

namespace orvanta {

SystemPromptLimit::SystemPromptLimit(QObject *parent)
    : QObject(parent)
{
}

QString SystemPromptLimit::counterText(qsizetype count)
{
    // For example, a count of 120 gives "120 / " followed by maximum.
    return QString::number(count) + QStringLiteral(" / ") + QString::number(maximum);
}

std::optional<QString> SystemPromptLimit::cut(const QString &text)
{
    // Every character takes at least one code unit: a short text needs no counting.
    if (text.size() <= maximum || Graphemes::count(text) <= maximum)
        return std::nullopt;
    // Returns the text's first maximum graphemes; std::nullopt means no cut is needed.
    return Graphemes::prefix(text, maximum);
}

SystemPromptLimit::EditorUpdate SystemPromptLimit::editorUpdate(const QString &shown, int caret, const QString &prompt)
{
    // Already in step: the kind is none and the position keeps its default.
    if (shown == prompt)
        return {};
    // The stored prompt is a prefix of the shown text, as after a cut, so only the extra tail has
    // to go. Example: shown "abcdef" and prompt "abcd" give removeTail at 4.
    if (shown.startsWith(prompt))
        return {EditorUpdate::Kind::removeTail, int(prompt.size())};
    // Any other difference replaces the whole text, with the caret pinned inside the new prompt.
    // For example, caret 9 with a 4-unit prompt becomes 4, and -1 becomes 0.
    return {EditorUpdate::Kind::replace, std::clamp(caret, 0, int(prompt.size()))};
}

QVariantMap SystemPromptLimit::editorUpdateForQml(const QString &shown, int caret, const QString &prompt)
{
    const EditorUpdate update = editorUpdate(shown, caret, prompt);
    const char *kind = update.kind == EditorUpdate::Kind::none         ? "none"
                       : update.kind == EditorUpdate::Kind::removeTail ? "removeTail"
                                                                       : "replace";
    return {{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("position"), update.position}};
}

void SystemPromptLimit::setModel(AppModel *model)
{
    if (model == m_model)
        return;
    QObject::disconnect(m_watch);
    m_model = model;
    // A cut still owed to the previous model is dropped.
    m_cutPending = false;
    // What the model holds now is the starting point, however long: only a change is cut.
    m_seen = model ? model->personality().systemPrompt : QString();
    if (model)
        m_watch = connect(model, &AppModel::personalityChanged, this, &SystemPromptLimit::personalityChanged);
    setCount(int(Graphemes::count(m_seen)));
    Q_EMIT modelChanged();
}

void SystemPromptLimit::setComposing(bool composing)
{
    if (composing == m_composing)
        return;
    m_composing = composing;
    Q_EMIT composingChanged();
    // Ending composition runs the cut that arrived in the meantime.
    if (!composing && m_cutPending)
        applyCut();
}

void SystemPromptLimit::personalityChanged()
{
    const QString prompt = m_model->personality().systemPrompt;
    // Skips notifications that leave the prompt unchanged, such as edits to other personality
    // fields.
    if (prompt == m_seen)
        return;
    m_seen = prompt;
    setCount(int(Graphemes::count(prompt)));
    if (m_composing) {
        m_cutPending = true;
        return;
    }
    applyCut();
}

void SystemPromptLimit::applyCut()
{
    m_cutPending = false;
    if (!m_model)
        return;
    // Works on a local copy of the whole profile, so writing it back changes only the prompt.
    PersonalityProfile personality = m_model->personality();
    const std::optional<QString> kept = cut(personality.systemPrompt);
    if (!kept)
        return;
    personality.systemPrompt = *kept;
    // Comes back through personalityChanged(), which counts the kept text.
    m_model->setPersonality(personality);
}

void SystemPromptLimit::setCount(int count)
{
    // Emits only on a real change.
    if (count == m_count)
        return;
    m_count = count;
    Q_EMIT countChanged();
}

} // namespace orvanta
