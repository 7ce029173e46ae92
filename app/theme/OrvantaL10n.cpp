/*
 * Keeps the process's interface language as "en" or "es" and writes it to the user defaults every
 * time it is set. The constructor reads the stored code. bootstrapFromSystemLocale settles the
 * language once from the desktop's languages, and setManual records the user's choice. Both of
 * those store the bootstrapped flag, so after either one the desktop is not consulted again. The
 * remaining methods choose between Spanish and English texts from the current code.
 */
#include "OrvantaL10n.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QJSEngine>
#include <QLocale>

namespace orvanta {

namespace {

// Undefined and null from QML both become absent; any other value, including an empty string, is
// converted to text.
std::optional<QString> optionalText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

OrvantaL10n::OrvantaL10n(UserDefaults &defaults)
    : m_defaults(defaults)
{
    const std::optional<QString> stored = m_defaults.stringValue(SettingsKeys::uiLanguage());
    // A stored value counts when it starts with a supported code: "es-MX" gives "es", while "fr"
    // or nothing stored gives "en". setCode then writes the result back, so the key exists after
    // construction even when it was missing.
    const bool known = stored && std::any_of(supported().cbegin(), supported().cend(), [&](const QString &code) {
                           return stored->startsWith(code);
                       });
    setCode(known && stored->startsWith(QLatin1String("es")) ? QStringLiteral("es") : QStringLiteral("en"));
}

OrvantaL10n &OrvantaL10n::shared()
{
    // Never destroyed: views and the tray read it until the very end.
    static OrvantaL10n *instance = new OrvantaL10n(UserDefaults::standard());
    return *instance;
}

OrvantaL10n *OrvantaL10n::create(QQmlEngine *, QJSEngine *)
{
    OrvantaL10n *instance = &shared();
    // CppOwnership keeps the QML engine from deleting the shared instance when the engine is torn
    // down.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

const QStringList &OrvantaL10n::supported()
{
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("es")};
    return codes;
}

QStringList OrvantaL10n::systemPreferredLanguages()
{
    return QLocale::system().uiLanguages();
}

OrvantaL10n::Bootstrap OrvantaL10n::bootstrapFromSystemLocale()
{
    return bootstrapFromSystemLocale(systemPreferredLanguages());
}

OrvantaL10n::Bootstrap OrvantaL10n::bootstrapFromSystemLocale(const QStringList &preferredLanguages)
{
    // Already settled: the current code is returned with didBootstrap false, and nothing is
    // stored.
    if (m_defaults.boolValue(SettingsKeys::uiLanguageBootstrapped()).value_or(false))
        return {m_code, false};
    const QString first = preferredLanguages.isEmpty() ? QStringLiteral("en") : preferredLanguages.first();
    // "es-ES" gives "es"; "fr-FR" gives "fr", which is unsupported and so becomes "en"; an empty
    // list gives "en".
    const QString pair = first.left(2).toLower();
    setCode(supported().contains(pair) && pair != QLatin1String("en") ? pair : QStringLiteral("en"));
    // setCode has already stored the code; this flag marks the choice as settled for later starts.
    m_defaults.setBool(SettingsKeys::uiLanguageBootstrapped(), true);
    m_defaults.setString(SettingsKeys::uiLanguage(), m_code);
    return {m_code, true};
}

void OrvantaL10n::setManual(const QString &code)
{
    // "ES_es" gives "es" and "de" gives "en"; the result is stored through setCode.
    const QString pair = code.left(2).toLower();
    setCode(supported().contains(pair) ? pair : QStringLiteral("en"));
    m_defaults.setBool(SettingsKeys::uiLanguageBootstrapped(), true);
}

void OrvantaL10n::setCode(const QString &code)
{
    // The comparison happens before assigning, so codeChanged fires only on a real change while
    // the store happens on every call.
    const bool changed = code != m_code;
    m_code = code;
    m_defaults.setString(SettingsKeys::uiLanguage(), m_code);
    if (changed)
        Q_EMIT codeChanged();
}

QString OrvantaL10n::defaultSystemPrompt(const QString &name) const
{
    if (isSpanish()) {
        return QStringLiteral("Eres ") + name
            + QStringLiteral(", una asistente local y soberana de Pelmora Orvanta. Eres completamente bilingüe en español e "
                             "inglés. Responde siempre con naturalidad en el mismo idioma en el que te hable o escriba el "
                             "usuario (español o inglés). Sé clara, precisa y útil. Todo corre de forma 100% local en este "
                             "equipo.");
    }
    return QStringLiteral("You are ") + name
        + QStringLiteral(", a helpful sovereign local AI assistant for Pelmora Orvanta. You are fully bilingual in English "
                         "and Spanish. Always reply naturally in the same language the user addresses you in (English or "
                         "Spanish). Keep your answers clear, concise, and helpful. Everything runs 100% locally on this "
                         "computer.");
}

QString OrvantaL10n::localizedNotes(const std::optional<QString> &en, const std::optional<QString> &es) const
{
    // An empty Spanish text falls back to English: ("Ready", "") gives "Ready" even in Spanish,
    // and a missing English text gives "".
    if (isSpanish() && es && !es->isEmpty())
        return *es;
    return en.value_or(QString());
}

QString OrvantaL10n::localizedNotes(const QVariant &en, const QVariant &es) const
{
    return localizedNotes(optionalText(en), optionalText(es));
}

QString OrvantaL10n::stateLabel(KavrinState state) const
{
    const bool es = isSpanish();
    switch (state) {
    case KavrinState::idle:
        return es ? QStringLiteral("En espera") : QStringLiteral("Idle");
    case KavrinState::listening:
        return es ? QStringLiteral("Escuchando") : QStringLiteral("Listening");
    case KavrinState::thinking:
        return es ? QStringLiteral("Pensando…") : QStringLiteral("Thinking…");
    case KavrinState::speaking:
        return es ? QStringLiteral("Hablando") : QStringLiteral("Speaking");
    }
    // Reached only for a value outside the four cases, such as an integer from QML that names no
    // member; it gets an empty label.
    return {};
}

} // namespace orvanta
