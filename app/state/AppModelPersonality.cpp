// The personality and the user profile: their files, the migration of older personalities,
// and the system prompt derived from the onboarding's answers and the chosen response style.
#include "AppModel.h"

#include "OrvantaL10n.h"

#include "conversation/SystemPromptSynthesizer.h"
#include "json/Json.h"
#include "log/OrvantaLog.h"
#include "platform/PrivateFile.h"
#include "platform/SetAside.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace orvanta {

namespace {

// The record stored at `path`, or nothing when there is none. A file that is there but cannot
// be read or decoded is set aside (an empty one holds nothing worth keeping), so the next save
// cannot destroy what it held.
template<typename T>
std::optional<T> loadStored(const QString &path)
{
    const PrivateFile::Content content = PrivateFile::read(path);
    if (content.status == PrivateFile::Content::Status::missing)
        return std::nullopt;
    if (content.status != PrivateFile::Content::Status::read) {
        SetAside::moveAside(path);
        return std::nullopt;
    }
    try {
        return Json::decode<T>(content.bytes);
    } catch (const std::exception &) {
        if (!content.bytes.isEmpty())
            SetAside::moveAside(path);
        return std::nullopt;
    }
}

template<typename T>
bool writeStored(const QString &path, const T &record, JsonStyle style)
{
    QByteArray bytes;
    try {
        bytes = Json::encode(record, style);
    } catch (const std::exception &) {
        return false;
    }
    return PrivateFile::makeStoreFolder(QFileInfo(path).absolutePath()) && PrivateFile::writeAtomically(path, bytes);
}

// Replaces the first match of `pattern` in `text` by `replacement`, taken literally.
std::optional<QString> replaceFirst(const QString &text, const QRegularExpression &pattern, const QString &replacement)
{
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString result = text;
    result.replace(match.capturedStart(), match.capturedLength(), replacement);
    return result;
}

// The prompt with its style sentence (in the language `spanish` names) saying `style`.
QString patchStyleSentence(const QString &prompt, const QString &style, bool spanish)
{
    const QString label = spanish ? QStringLiteral("Estilo de respuesta:") : QStringLiteral("Communication style:");
    const QString sentence = label + QLatin1Char(' ') + style + QLatin1Char('.');
    // "[^.]" crosses line breaks; "." does not.
    static const QRegularExpression fullEs(QStringLiteral("Estilo de respuesta: [^.]+\\."));
    static const QRegularExpression fullEn(QStringLiteral("Communication style: [^.]+\\."));
    static const QRegularExpression restEs(QStringLiteral("Estilo de respuesta: .*"));
    static const QRegularExpression restEn(QStringLiteral("Communication style: .*"));
    if (const auto replaced = replaceFirst(prompt, spanish ? fullEs : fullEn, sentence))
        return *replaced;
    if (prompt.contains(label))
        return replaceFirst(prompt, spanish ? restEs : restEn, sentence).value_or(prompt);
    return prompt + QLatin1Char(' ') + sentence;
}

} // namespace

void AppModel::setPersonality(const PersonalityProfile &personality)
{
    assign(m_personality, personality, &AppModel::personalityChanged);
}

void AppModel::setUserProfile(const UserDiscoveryProfile &profile)
{
    assign(m_userProfile, UserDiscoveryProfileValue(profile), &AppModel::userProfileChanged);
}

void AppModel::loadPersonality()
{
    const std::optional<PersonalityProfile> stored = loadStored<PersonalityProfile>(m_personalityURL);
    if (!stored)
        return;
    bool changed = false;
    QString name = stored->name;
    QString prompt = stored->systemPrompt;
    // Older versions named the assistant after the engine.
    if (name.compare(QLatin1String("Kavrin"), Qt::CaseInsensitive) == 0) {
        name = QStringLiteral("Orvanta");
        changed = true;
    }
    if (prompt.contains(QLatin1String("Kavrin"))) {
        prompt.replace(QLatin1String("Kavrin"), QLatin1String("Orvanta"));
        changed = true;
    }
    if (prompt.contains(QLatin1String("kavrin"))) {
        prompt.replace(QLatin1String("kavrin"), QLatin1String("orvanta"));
        changed = true;
    }
    const QString cleaned = SystemPromptSynthesizer::sanitize(prompt);
    if (cleaned != prompt) {
        prompt = cleaned;
        changed = true;
    }
    setPersonality({name, prompt, stored->obsidianPath});
    // The file on disk is migrated and cleaned once.
    if (changed)
        savePersonality();
}

bool AppModel::savePersonality()
{
    m_personality.systemPrompt = SystemPromptSynthesizer::sanitize(m_personality.systemPrompt);
    // Notifies even when cleaning changed nothing.
    Q_EMIT personalityChanged();
    if (writeStored(m_personalityURL, m_personality, JsonStyle::compact))
        return true;
    // Memory keeps the personality; the record says why it is gone after a restart.
    OrvantaLog::error(QStringLiteral("personality.save_fail"));
    return false;
}

void AppModel::loadUserProfile()
{
    if (const std::optional<UserDiscoveryProfile> stored = loadStored<UserDiscoveryProfile>(m_userDiscoveryURL))
        setUserProfile(*stored);
}

bool AppModel::saveUserProfile()
{
    return writeStored<UserDiscoveryProfile>(m_userDiscoveryURL, m_userProfile, JsonStyle::prettySorted);
}

void AppModel::adaptPersonalityFromProfile(const QString &userName)
{
    UserDiscoveryProfile profile = m_userProfile;
    profile.updatedAt = m_options.now();
    setUserProfile(profile);
    // A profile that could not be stored still shapes the prompt.
    saveUserProfile();
    const QString prompt = SystemPromptSynthesizer::synthesize(m_userProfile, m_personality.name, userName,
                                                               OrvantaL10n::shared().isSpanish());
    PersonalityProfile personality = m_personality;
    personality.systemPrompt = prompt;
    setPersonality(personality);
    savePersonality();
}

void AppModel::applyResponseStyle(const QString &style)
{
    UserDiscoveryProfile profile = m_userProfile;
    profile.responseStyle = style;
    setUserProfile(profile);
    saveUserProfile();
    const QString patched = patchStyleSentence(m_personality.systemPrompt, style, OrvantaL10n::shared().isSpanish());
    PersonalityProfile personality = m_personality;
    personality.systemPrompt = SystemPromptSynthesizer::sanitize(patched);
    setPersonality(personality);
    savePersonality();
}

} // namespace orvanta
