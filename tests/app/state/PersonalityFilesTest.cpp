/*
 * Tests how AppModel loads, cleans, sets aside and saves the personality and user-profile files in
 * its support folder. On load, a personality file is rewritten only when cleaning changed it.
 * Content that cannot be read is moved aside and the built-in personality is used instead. Saving
 * writes a new owner-only file and renames it into place. Adapting from a profile and applying a
 * response style rewrite the system prompt and store both files. Several tests set the interface
 * language first because the label text in the prompt depends on it.
 */
#include "AppModel.h"
#include "OrvantaL10n.h"

#include "conversation/SystemPromptSynthesizer.h"
#include "json/Json.h"

#include "StateTesting.h"
#include "QtPrinters.h"

#include <QDir>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvanta;

namespace {

// Fixture for the personality-file tests; each test builds one or more models from the inherited
// state helpers.
class PersonalityFilesTest : public test::StateTest
{
protected:
    // Returns the file's inode number, or 0 when stat fails. Comparing the number before and after
    // a save shows whether the file was replaced rather than rewritten in place.
    static ino_t inode(const QString &path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
    }

    // Lists every file and folder in the support folder except . and .., so a test can check that
    // a save leaves no temporary file behind.
    QStringList supportFiles() const { return QDir(supportDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
};

// Each row writes a stored name and prompt, then loads a model. It expects the cleaned profile in
// memory and the file rewritten as the compact JSON encoding of exactly that profile.
TEST_F(PersonalityFilesTest, LoadingMigratesTheEnginesNameAndCleansThePromptOnce)
{
    // name_ and prompt are the expected results. The rows show four rules: the all-capitals name
    // "KAVRIN" is replaced by "Orvanta"; in the prompt "Kavrin" and "kavrin" are replaced but
    // "KAVRIN" is kept; a sentence repeated with different case is dropped; and blanks around the
    // prompt are trimmed.
    const struct
    {
        const char *name;
        QString storedName;
        QString storedPrompt;
        QString name_;
        QString prompt;
    } cases[] = {
        {"name in capitals", QStringLiteral("KAVRIN"), QStringLiteral("Be brief."), QStringLiteral("Orvanta"),
         QStringLiteral("Be brief.")},
        {"both spellings in the prompt", QStringLiteral("Nova"),
         QStringLiteral("You are Kavrin. Visit kavrin.local. KAVRIN stays."), QStringLiteral("Nova"),
         QStringLiteral("You are Orvanta. Visit orvanta.local. KAVRIN stays.")},
        {"a sentence said twice", QStringLiteral("Nova"), QStringLiteral("Be brief. Use lists. be BRIEF."),
         QStringLiteral("Nova"), QStringLiteral("Be brief. Use lists.")},
        {"blanks around the prompt", QStringLiteral("Nova"), QStringLiteral("  Be brief.\n"), QStringLiteral("Nova"),
         QStringLiteral("Be brief.")},
    };
    for (const auto &c : cases) {
        writeFile(personalityPath(), personalityJson(c.storedName, c.storedPrompt));
        const auto model = makeModel();
        const PersonalityProfile expected{c.name_, c.prompt, QString()};
        EXPECT_EQ(model->personality(), expected) << c.name;
        EXPECT_EQ(readFile(personalityPath()), Json::encode(expected)) << c.name;
    }
}

// A file that needs no cleaning keeps its indentation and the unknown "theme" key byte for byte,
// while obsidianPath is still read into the profile.
TEST_F(PersonalityFilesTest, ACleanPersonalityIsNotWrittenBack)
{
    // Indented and with a key of a newer version: left exactly as it is.
    const QByteArray stored = "{\n  \"name\": \"Kavrina\",\n  \"systemPrompt\": \"Eres breve.\",\n"
                              "  \"obsidianPath\": \"/notes\",\n  \"theme\": \"dark\"\n}\n";
    writeFile(personalityPath(), stored);
    const auto model = makeModel();
    EXPECT_EQ(model->personality(),
              (PersonalityProfile{QStringLiteral("Kavrina"), QStringLiteral("Eres breve."), QStringLiteral("/notes")}));
    EXPECT_EQ(readFile(personalityPath()), stored);
}

// Content that cannot be read as a personality is moved aside unchanged and the built-in
// personality is used. The rows are a missing obsidianPath, truncated JSON and a top-level array.
TEST_F(PersonalityFilesTest, AnUnreadableFileIsSetAsideNotReplaced)
{
    const struct
    {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"no obsidianPath", R"({"name":"Nova","systemPrompt":"Be brief."})"},
        {"not JSON", "{\"name\": \"Nova\", \"systemPr"},
        {"a list", "[]"},
    };
    for (const auto &c : cases) {
        // Clears the support folder so each case finds only its own set-aside copy.
        QDir(supportDir()).removeRecursively();
        writeFile(personalityPath(), c.content);
        const auto model = makeModel();
        EXPECT_EQ(model->personality(), PersonalityProfile::builtIn()) << c.name;
        EXPECT_FALSE(QFile::exists(personalityPath())) << c.name;
        const QStringList aside = setAside(personalityPath());
        ASSERT_EQ(aside.size(), 1) << c.name;
        EXPECT_EQ(readFile(aside.first()), c.content) << c.name;

        // The next save writes a new file beside what was kept.
        EXPECT_TRUE(model->savePersonality());
        EXPECT_EQ(Json::decode<PersonalityProfile>(readFile(personalityPath())), PersonalityProfile::builtIn());
        EXPECT_EQ(readFile(aside.first()), c.content) << c.name;
    }
}

// An empty file leaves nothing set aside. A folder at the path is set aside once, after which a
// save succeeds at the same path.
TEST_F(PersonalityFilesTest, AnEmptyFileOrAFolderInItsPlace)
{
    writeFile(personalityPath(), QByteArray());
    makeModel();
    EXPECT_TRUE(setAside(personalityPath()).isEmpty());

    QFile::remove(personalityPath());
    ASSERT_TRUE(QDir().mkpath(personalityPath()));
    const auto model = makeModel();
    EXPECT_EQ(model->personality(), PersonalityProfile::builtIn());
    EXPECT_EQ(setAside(personalityPath()).size(), 1);
    EXPECT_TRUE(model->savePersonality());
}

// Saving writes compact JSON with owner read and write permission only.
TEST_F(PersonalityFilesTest, SavingCleansNotifiesAndReplacesTheFileAtomically)
{
    const auto model = makeModel();
    QSignalSpy changed(model.get(), &AppModel::personalityChanged);

    // personalityChanged fires on every save, even when cleaning changed nothing.
    EXPECT_TRUE(model->savePersonality());
    // Notified although the prompt was already clean.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(readFile(personalityPath()),
              QByteArrayLiteral(R"({"name":"Orvanta","systemPrompt":"You are Orvanta, a helpful local assistant for )"
                                R"(Pelmora Orvanta.","obsidianPath":""})"));
    EXPECT_EQ(mode(personalityPath()), QFile::ReadOwner | QFile::WriteOwner);

    // A replacement is a new file renamed into place, the user's alone even where the old one
    // was not.
    ASSERT_TRUE(QFile::setPermissions(personalityPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const ino_t before = inode(personalityPath());
    // The repeated sentence and the surrounding blanks are cleaned on save, leaving "Be brief." in
    // memory and on disk.
    model->setPersonality({QStringLiteral("Nova"), QStringLiteral(" Be brief. Be brief. "), QString()});
    EXPECT_TRUE(model->savePersonality());
    EXPECT_EQ(model->personality().systemPrompt, QStringLiteral("Be brief."));
    EXPECT_EQ(Json::decode<PersonalityProfile>(readFile(personalityPath())), model->personality());
    // A different inode shows the file was renamed into place rather than overwritten.
    EXPECT_NE(inode(personalityPath()), before);
    EXPECT_EQ(mode(personalityPath()), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(supportFiles(), QStringList{QStringLiteral("personality.json")});
}

// The support folder would sit under a regular file, so no folder can be created there.
// savePersonality returns false, and the personality set in memory is kept.
TEST_F(PersonalityFilesTest, AFailedSaveIsReportedAndKeepsThePersonalityInMemory)
{
    // A file where the per-user folder should be: nothing can be written under it.
    writeFile(home() + QStringLiteral("/blocked"), "not a folder");
    AppModel::Options options = this->options();
    options.supportDir = home() + QStringLiteral("/blocked/Orvanta");
    AppModel model(options);
    const PersonalityProfile nova{QStringLiteral("Nova"), QStringLiteral("Be brief."), QString()};
    model.setPersonality(nova);
    EXPECT_FALSE(model.savePersonality());
    EXPECT_EQ(model.personality(), nova);
}

// A complete profile loads with updatedAt 1.5 read as seconds after referenceDate, which gives
// 1500 ms, and the file is left as it was. Without updatedAt the file is set aside and the profile
// is empty, stamped with fixedNow.
TEST_F(PersonalityFilesTest, TheUserProfileLoadsOrIsSetAside)
{
    const QByteArray stored = R"({"occupation":"nurse","coreWorkflow":"shifts","responseStyle":"Warm","updatedAt":1.5})";
    writeFile(profilePath(), stored);
    EXPECT_EQ(makeModel()->userProfile(),
              UserDiscoveryProfile(QStringLiteral("nurse"), QStringLiteral("shifts"), QStringLiteral("Warm"),
                                   UserDiscoveryProfile::referenceDate().addMSecs(1500)));
    EXPECT_EQ(readFile(profilePath()), stored);

    const QByteArray partial = R"({"occupation":"nurse","coreWorkflow":"shifts","responseStyle":"Warm"})";
    writeFile(profilePath(), partial);
    EXPECT_EQ(makeModel()->userProfile(), UserDiscoveryProfile({}, {}, {}, fixedNow()));
    ASSERT_EQ(setAside(profilePath()).size(), 1);
    EXPECT_EQ(readFile(setAside(profilePath()).first()), partial);
}

// Adapting restamps the profile with fixedNow, replacing the 2025 date. It stores the profile
// pretty-printed with owner-only mode and sets the prompt to the synthesizer's output for this
// profile, personality name and user name. The same prompt is written to the personality file.
TEST_F(PersonalityFilesTest, AdaptingStampsAndStoresTheProfileAndSynthesisesThePrompt)
{
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    const auto model = makeModel();
    model->setPersonality({QStringLiteral("Nova"), QStringLiteral("Old prompt."), QString()});
    const QDateTime old = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    model->setUserProfile(UserDiscoveryProfile(QStringLiteral("diseñadora"), QStringLiteral("maquetar revistas"),
                                               QStringLiteral("breve"), old));

    model->adaptPersonalityFromProfile(QStringLiteral("Lucía"));

    const UserDiscoveryProfile profile(QStringLiteral("diseñadora"), QStringLiteral("maquetar revistas"),
                                       QStringLiteral("breve"), fixedNow());
    EXPECT_EQ(model->userProfile(), profile);
    const QByteArray file = readFile(profilePath());
    EXPECT_EQ(Json::decode<UserDiscoveryProfile>(file), profile);
    // Pretty-printed: one member per line.
    EXPECT_EQ(file.count('\n'), 5) << file.constData();
    EXPECT_EQ(mode(profilePath()), QFile::ReadOwner | QFile::WriteOwner);
    const QString prompt = SystemPromptSynthesizer::synthesize(profile, QStringLiteral("Nova"), QStringLiteral("Lucía"), true);
    EXPECT_EQ(model->personality().systemPrompt, prompt);
    EXPECT_EQ(Json::decode<PersonalityProfile>(readFile(personalityPath())).systemPrompt, prompt);
}

// applyResponseStyle replaces the sentence after the current language's label, or appends one with
// that label. Each case is checked both in memory and in the written personality file.
TEST_F(PersonalityFilesTest, ResponseStylePatchesTheSentenceOfTheInterfaceLanguage)
{
    const QString style = QStringLiteral("Conciso y técnico");
    const struct
    {
        const char *name;
        const char *language;
        QString prompt;
        QString expected;
    } cases[] = {
        {"English sentence replaced", "en",
         QStringLiteral("You are Nova. Communication style: Clear, concise, structured, and direct."),
         QStringLiteral("You are Nova. Communication style: Conciso y técnico.")},
        {"Spanish sentence appended to an English prompt", "es",
         QStringLiteral("You are Nova. Communication style: Warm."),
         QStringLiteral("You are Nova. Communication style: Warm. Estilo de respuesta: Conciso y técnico.")},
        {"Spanish sentence replaced", "es", QStringLiteral("Eres Nova. Estilo de respuesta: Claro. Sé útil."),
         QStringLiteral("Eres Nova. Estilo de respuesta: Conciso y técnico. Sé útil.")},
        {"no full stop: the rest of the line", "en",
         QStringLiteral("You are Nova\nCommunication style: warm and kind\nBe useful"),
         QStringLiteral("You are Nova\nCommunication style: Conciso y técnico.\nBe useful")},
        {"a sentence across a line break", "en", QStringLiteral("Communication style: warm\nand kind. Be useful."),
         QStringLiteral("Communication style: Conciso y técnico. Be useful.")},
        {"label without a blank", "en", QStringLiteral("You are Nova. Communication style:warm"),
         QStringLiteral("You are Nova. Communication style:warm")},
        {"label in another case", "en", QStringLiteral("You are Nova. communication style: warm."),
         QStringLiteral("You are Nova. communication style: warm. Communication style: Conciso y técnico.")},
    };
    const auto model = makeModel();
    // Records the stamp before the loop: applying a style updates responseStyle in memory and in
    // the profile file, but leaves updatedAt unchanged.
    const QDateTime stamped = model->userProfile().updatedAt;
    for (const auto &c : cases) {
        OrvantaL10n::shared().setManual(QString::fromLatin1(c.language));
        model->setPersonality({QStringLiteral("Nova"), c.prompt, QString()});
        model->applyResponseStyle(style);
        EXPECT_EQ(model->personality().systemPrompt, c.expected) << c.name;
        EXPECT_EQ(Json::decode<PersonalityProfile>(readFile(personalityPath())).systemPrompt, c.expected) << c.name;
    }
    EXPECT_EQ(model->userProfile().responseStyle, style);
    EXPECT_EQ(model->userProfile().updatedAt, stamped);
    EXPECT_EQ(Json::decode<UserDiscoveryProfile>(readFile(profilePath())).responseStyle, style);
}

// The style is inserted as plain text, so "\1" and "$0" stay literal and are not taken as
// references to matched text.
TEST_F(PersonalityFilesTest, AStyleIsTakenLiterally)
{
    OrvantaL10n::shared().setManual(QStringLiteral("en"));
    const auto model = makeModel();
    model->setPersonality({QStringLiteral("Nova"), QStringLiteral("Communication style: warm."), QString()});
    model->applyResponseStyle(QStringLiteral("\\1 and $0"));
    EXPECT_EQ(model->personality().systemPrompt, QStringLiteral("Communication style: \\1 and $0."));
}

} // namespace
