/*
 * Tests the language singleton against the user-defaults store. The cases cover what a first
 * construction makes of a stored language, the one-time bootstrap from the desktop's preferred
 * languages, manual choices, change notification and the localized texts it returns. Every code
 * the singleton settles on is either "es" or "en". Checks on the store reopen the defaults file
 * from disk, so they see what was actually written rather than an in-memory value.
 */
#include "OrvantaL10n.h"

#include "platform/UserDefaults.h"

#include "OrvantaTest.h"
#include "QtPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

// The keys the tests inspect directly to see what the singleton stored.
const QString languageKey = QStringLiteral("orvanta.ui.language");
const QString bootstrappedKey = QStringLiteral("orvanta.ui.language.bootstrapped");

class OrvantaL10nTest : public test::OrvantaTest
{
protected:
    // The store the singleton writes to; stored() opens a second instance on the same file to read
    // back what reached disk.
    static UserDefaults &defaults() { return UserDefaults::standard(); }
    // What the defaults file holds on disk, read again.
    static UserDefaults stored() { return UserDefaults(UserDefaults::standard().filePath()); }
};

// Each test runs in its own process, so the first use of shared() below is the construction.
struct StoredLanguage
{
    const char *name;
    // nullopt leaves the key absent; otherwise any CBOR value, a non-text one included, is written
    // before the singleton exists.
    std::optional<QCborValue> stored;
    QString expected;
};

class ConstructionTest : public OrvantaL10nTest, public ::testing::WithParamInterface<StoredLanguage>
{
};

TEST_P(ConstructionTest, SettlesTheStoredLanguageAndWritesItBack)
{
    // Written before the first shared() call, so the construction reads it.
    if (GetParam().stored)
        defaults().setValue(languageKey, *GetParam().stored);
    EXPECT_EQ(OrvantaL10n::shared().code(), GetParam().expected);
    EXPECT_EQ(stored().stringValue(languageKey), GetParam().expected);
    // Settling a stored language at construction does not mark the bootstrap as done.
    EXPECT_FALSE(stored().contains(bootstrappedKey));
}

// At construction, "es-ES" and "es" give Spanish, while "ES" in capitals, "fr", "en-GB", a boolean
// and an absent key all give English. The settled code is written back in every case.
INSTANTIATE_TEST_SUITE_P(
    Stored, ConstructionTest,
    ::testing::Values(StoredLanguage{"es_ES", QCborValue(QStringLiteral("es-ES")), QStringLiteral("es")},
                      StoredLanguage{"es", QCborValue(QStringLiteral("es")), QStringLiteral("es")},
                      StoredLanguage{"en_GB", QCborValue(QStringLiteral("en-GB")), QStringLiteral("en")},
                      StoredLanguage{"fr", QCborValue(QStringLiteral("fr")), QStringLiteral("en")},
                      StoredLanguage{"ES_capitals", QCborValue(QStringLiteral("ES")), QStringLiteral("en")},
                      StoredLanguage{"not_a_text", QCborValue(true), QStringLiteral("en")},
                      StoredLanguage{"nothing", std::nullopt, QStringLiteral("en")}),
    [](const ::testing::TestParamInfo<StoredLanguage> &info) { return std::string(info.param.name); });

TEST_F(OrvantaL10nTest, FirstStartTakesTheDesktopsLanguageOnce)
{
    OrvantaL10n &l10n = OrvantaL10n::shared();
    QSignalSpy changed(&l10n, &OrvantaL10n::codeChanged);

    // es-MX is first, so Spanish wins even though en-US follows.
    const OrvantaL10n::Bootstrap first = l10n.bootstrapFromSystemLocale({QStringLiteral("es-MX"), QStringLiteral("en-US")});
    EXPECT_EQ(first.code, QStringLiteral("es"));
    EXPECT_TRUE(first.didBootstrap);
    EXPECT_EQ(l10n.code(), QStringLiteral("es"));
    EXPECT_TRUE(l10n.isSpanish());
    // Exactly one notification, for the move from the initial English to Spanish.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(stored().boolValue(bootstrappedKey), true);
    EXPECT_EQ(stored().stringValue(languageKey), QStringLiteral("es"));

    // The next start keeps the stored choice and writes nothing.
    QSignalSpy written(&defaults(), &UserDefaults::changed);
    // de-DE on its own would give English, so getting "es" shows the stored choice won; the spy on
    // the store confirms nothing was written.
    const OrvantaL10n::Bootstrap second = l10n.bootstrapFromSystemLocale({QStringLiteral("de-DE")});
    EXPECT_EQ(second.code, QStringLiteral("es"));
    EXPECT_FALSE(second.didBootstrap);
    EXPECT_EQ(written.size(), 0);
}

TEST_F(OrvantaL10nTest, EveryLanguageButSpanishGivesEnglish)
{
    // Only the first preferred language counts: pt-BR ahead of es-ES gives English. Spanish is
    // recognized in any case and region (es-419, ES_es), while a lone "e" or an empty list gives
    // English.
    const struct
    {
        QStringList preferred;
        QString expected;
    } cases[] = {
        {{QStringLiteral("pt-BR"), QStringLiteral("es-ES")}, QStringLiteral("en")},
        {{QStringLiteral("es")}, QStringLiteral("es")},
        {{QStringLiteral("es-419")}, QStringLiteral("es")},
        {{QStringLiteral("ES_es")}, QStringLiteral("es")},
        {{QStringLiteral("en-GB")}, QStringLiteral("en")},
        {{QStringLiteral("e")}, QStringLiteral("en")},
        {{}, QStringLiteral("en")},
    };
    OrvantaL10n &l10n = OrvantaL10n::shared();
    for (const auto &c : cases) {
        defaults().remove(bootstrappedKey);
        // setManual marks the bootstrap as done, so the flag is cleared again afterwards. The
        // manual code is set to the opposite of the expected result, so a correct answer cannot
        // come from the code already held.
        l10n.setManual(QStringLiteral("es") == c.expected ? QStringLiteral("en") : QStringLiteral("es"));
        defaults().remove(bootstrappedKey);
        const OrvantaL10n::Bootstrap result = l10n.bootstrapFromSystemLocale(c.preferred);
        EXPECT_EQ(result.code, c.expected) << c.preferred.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(result.didBootstrap);
    }
}

TEST_F(OrvantaL10nTest, ManualChoiceTakesTheFirstTwoLettersAndEndsTheBootstrap)
{
    // "ES" and "es-AR" give Spanish, while "de", a lone "e" and an empty string give English; each
    // result is also stored.
    const struct
    {
        const char *code;
        const char *expected;
    } cases[] = {{"ES", "es"}, {"de", "en"}, {"e", "en"}, {"es-AR", "es"}, {"", "en"}, {"en", "en"}};
    OrvantaL10n &l10n = OrvantaL10n::shared();
    for (const auto &c : cases) {
        defaults().remove(bootstrappedKey);
        l10n.setManual(QString::fromLatin1(c.code));
        EXPECT_EQ(l10n.code(), QString::fromLatin1(c.expected)) << c.code;
        EXPECT_EQ(stored().stringValue(languageKey), QString::fromLatin1(c.expected)) << c.code;
        // Every manual choice sets the bootstrap flag, even one that falls back to English.
        EXPECT_EQ(stored().boolValue(bootstrappedKey), true) << c.code;
    }
    // The last manual choice left the flag set, so a later bootstrap does nothing, even for a
    // Spanish desktop.
    EXPECT_FALSE(l10n.bootstrapFromSystemLocale({QStringLiteral("es-ES")}).didBootstrap);
}

TEST_F(OrvantaL10nTest, CodeChangesNotifyOnlyWhenTheyChangeButAreAlwaysStored)
{
    OrvantaL10n &l10n = OrvantaL10n::shared();
    QSignalSpy changed(&l10n, &OrvantaL10n::codeChanged);
    // The store holds text other than the current "en", so setManual("en") rewrites it without
    // changing the code or emitting anything.
    defaults().setString(languageKey, QStringLiteral("something else"));
    l10n.setManual(QStringLiteral("en"));
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(stored().stringValue(languageKey), QStringLiteral("en"));
    l10n.setManual(QStringLiteral("es"));
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(OrvantaL10nTest, DefaultSystemPromptInBothLanguages)
{
    OrvantaL10n &l10n = OrvantaL10n::shared();
    l10n.setManual(QStringLiteral("es"));
    // The name goes in verbatim, spaces included, which is why the expected text reads "Eres  Nova
    // ,".
    EXPECT_EQ(l10n.defaultSystemPrompt(QStringLiteral(" Nova ")),
              QStringLiteral("Eres  Nova , una asistente local y soberana de Pelmora Orvanta. Eres completamente bilingüe en "
                             "español e inglés. Responde siempre con naturalidad en el mismo idioma en el que te hable o "
                             "escriba el usuario (español o inglés). Sé clara, precisa y útil. Todo corre de forma 100% local "
                             "en este equipo."));
    l10n.setManual(QStringLiteral("en"));
    EXPECT_EQ(l10n.defaultSystemPrompt(QStringLiteral("Orvanta")),
              QStringLiteral("You are Orvanta, a helpful sovereign local AI assistant for Pelmora Orvanta. You are fully "
                             "bilingual in English and Spanish. Always reply naturally in the same language the user "
                             "addresses you in (English or Spanish). Keep your answers clear, concise, and helpful. "
                             "Everything runs 100% locally on this computer."));
}

TEST_F(OrvantaL10nTest, LocalizedNotesPrefersANonEmptySpanishTextInSpanish)
{
    // In Spanish, the Spanish text wins only when it is present and non-empty; otherwise the
    // English one is used. In English, the English text is returned, or an empty string when it is
    // absent, even if a Spanish text exists.
    const struct
    {
        std::optional<QString> en;
        std::optional<QString> es;
        QString english;
        QString spanish;
    } cases[] = {
        {std::nullopt, QStringLiteral("Rápido"), QString(), QStringLiteral("Rápido")},
        {QStringLiteral("Fast"), QString(), QStringLiteral("Fast"), QStringLiteral("Fast")},
        {QStringLiteral("Fast"), std::nullopt, QStringLiteral("Fast"), QStringLiteral("Fast")},
        {QStringLiteral("Fast"), QStringLiteral("Rápido"), QStringLiteral("Fast"), QStringLiteral("Rápido")},
        {std::nullopt, std::nullopt, QString(), QString()},
    };
    OrvantaL10n &l10n = OrvantaL10n::shared();
    for (const auto &c : cases) {
        l10n.setManual(QStringLiteral("en"));
        EXPECT_EQ(l10n.localizedNotes(c.en, c.es), c.english);
        l10n.setManual(QStringLiteral("es"));
        EXPECT_EQ(l10n.localizedNotes(c.en, c.es), c.spanish);
        // The QML form: a missing text is undefined.
        const auto variant = [](const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(); };
        // The QVariant overload gets an invalid QVariant for a missing text and must match the
        // Spanish results, since Spanish is still the language set.
        EXPECT_EQ(l10n.localizedNotes(variant(c.en), variant(c.es)), c.spanish);
    }
}

TEST_F(OrvantaL10nTest, StateLabels)
{
    const struct
    {
        KavrinState state;
        QString spanish;
        QString english;
    } cases[] = {
        {KavrinState::idle, QStringLiteral("En espera"), QStringLiteral("Idle")},
        {KavrinState::listening, QStringLiteral("Escuchando"), QStringLiteral("Listening")},
        {KavrinState::thinking, QStringLiteral("Pensando\u2026"), QStringLiteral("Thinking\u2026")},
        {KavrinState::speaking, QStringLiteral("Hablando"), QStringLiteral("Speaking")},
    };
    OrvantaL10n &l10n = OrvantaL10n::shared();
    for (const auto &c : cases) {
        l10n.setManual(QStringLiteral("es"));
        EXPECT_EQ(l10n.stateLabel(c.state), c.spanish);
        l10n.setManual(QStringLiteral("en"));
        EXPECT_EQ(l10n.stateLabel(c.state), c.english);
    }
}

TEST_F(OrvantaL10nTest, TheDesktopsLanguagesComeFromTheLocaleVariables)
{
    // QLocale::system() is read once per process; this process has not asked yet.
    qputenv("LANGUAGE", "es_MX:en_US");
    const QStringList languages = OrvantaL10n::systemPreferredLanguages();
    ASSERT_FALSE(languages.isEmpty());
    EXPECT_EQ(languages.first(), QStringLiteral("es-MX"));
}

} // namespace
