#include "conversation/ObsidianMemoryVault.h"

#include "platform/Paths.h"

#include "OrvantaTest.h"
#include "YamlReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;
using orvanta::test::YamlNode;

namespace {

const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale spain(QLocale::Spanish, QLocale::Spain);

class ObsidianMemoryVaultTest : public OrvantaTest
{
protected:
    QString vault() const { return home() + QStringLiteral("/Vault"); }
    QString memories() const { return vault() + QStringLiteral("/Memories"); }

    static QDateTime when(int second = 9)
    {
        return QDateTime(QDate(2026, 3, 5), QTime(14, 7, second), QTimeZone::utc());
    }

    static PersistedMessage line(const QString &role, const QString &text)
    {
        return PersistedMessage(QUuid::createUuid(), role, text, when());
    }

    static QList<PersistedMessage> conversation(const QString &question = QStringLiteral("¿Qué es RAG?\nExplícalo con Python y Docker."))
    {
        return {
            line(QStringLiteral("user"), question),
            line(QStringLiteral("system"), QStringLiteral("Listo")),
            line(QStringLiteral("robot"), QStringLiteral("  RAG combina búsqueda y generación. Lo usa Pelmora Orvanta con Obsidian.  ")),
            line(QStringLiteral("user"), QStringLiteral(" \n ")),
            line(QStringLiteral("user"), QStringLiteral("Gracias.")),
        };
    }

    std::optional<QString> save(const QList<PersistedMessage> &messages, const QDateTime &date = when(),
                                bool isSpanish = false)
    {
        return ObsidianMemoryVault::saveMemoryNote(messages, date, isSpanish, vault(), usEnglish, QTimeZone::utc());
    }

    QStringList notes() const { return QDir(memories()).entryList(QDir::Files, QDir::Name); }

    static QStringList memoryLogLines()
    {
        return logLines().filter(QStringLiteral("obsidian."));
    }
};

TEST_F(ObsidianMemoryVaultTest, WritesTheNoteLineByLine)
{
    const std::optional<QString> path = save(conversation());
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, memories() + QStringLiteral("/Memoria_2026-03-05_140709.md"));
    EXPECT_EQ(QString::fromUtf8(readFile(*path)), QStringLiteral(R"(---
type: memory
title: "¿Qué es RAG?"
created: 2026-03-05T14:07:09Z
tags:
  - orvanta/memory
  - knowledge-graph
turns: 3
---

# ¿Qué es RAG?

> *Memory automatically synthesized by [[Pelmora Orvanta]] on Mar 5, 2026 at 2:07 PM.*

## 🌐 Key Concepts (Knowledge Graph)
- [[Docker]]
- [[Obsidian]]
- [[Orvanta]]
- [[Pelmora Orvanta]]
- [[Python]]
- [[RAG]]

## 💬 Conversation Transcript

### **User**
¿Qué es RAG?
Explícalo con Python y Docker.

### **Orvanta**
RAG combina búsqueda y generación. Lo usa Pelmora Orvanta con Obsidian.

### **User**
Gracias.

---
[[Orvanta Knowledge Hub]] | [[Memory Vault]]
)"));

    const QStringList log = memoryLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("] [INFO] kit/conversation/ObsidianMemoryVault.cpp:")));
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(" obsidian.memory_saved [Memoria_2026-03-05_140709.md]")));
}

TEST_F(ObsidianMemoryVaultTest, SpanishNoteUsesLocalTimeForNameAndCallout)
{
    const QList<PersistedMessage> messages = {line(QStringLiteral("robot"), QStringLiteral("¡Hola! Soy Orvanta."))};
    const std::optional<QString> path = ObsidianMemoryVault::saveMemoryNote(
        messages, when(), true, vault(), spain, QTimeZone(QByteArrayLiteral("Europe/Madrid")));
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("Memoria_2026-03-05_150709.md"));
    EXPECT_EQ(QString::fromUtf8(readFile(*path)), QStringLiteral(R"(---
type: memory
title: "Sesión de Diálogo"
created: 2026-03-05T14:07:09Z
tags:
  - orvanta/memory
  - knowledge-graph
turns: 1
---

# Sesión de Diálogo

> *Memoria sintetizada automáticamente por [[Pelmora Orvanta]] el 5 mar 2026, 15:07.*

## 🌐 Conceptos Clave (Grafo de Conocimiento)
- [[Orvanta]]
- [[Soy Orvanta]]

## 💬 Registro de la Conversación

### **Orvanta**
¡Hola! Soy Orvanta.

---
[[Orvanta Knowledge Hub]] | [[Bóveda de Recuerdos]]
)"));
}

TEST_F(ObsidianMemoryVaultTest, CalloutDateAndNamePerLocaleAndZone)
{
    const QDateTime date(QDate(2026, 12, 31), QTime(23, 30, 5), QTimeZone::utc());
    const struct
    {
        QLocale locale;
        QByteArray zone;
        QString callout;
        QString name;
    } cases[] = {
        {usEnglish, "UTC", QStringLiteral("Dec 31, 2026 at 11:30 PM"), QStringLiteral("Memoria_2026-12-31_233005.md")},
        {usEnglish, "America/New_York", QStringLiteral("Dec 31, 2026 at 6:30 PM"), QStringLiteral("Memoria_2026-12-31_183005.md")},
        {spain, "Europe/Madrid", QStringLiteral("1 ene 2027, 00:30"), QStringLiteral("Memoria_2027-01-01_003005.md")},
        {QLocale(QLocale::Spanish, QLocale::Mexico), "UTC", QStringLiteral("31 dic 2026, 23:30"), QStringLiteral("Memoria_2026-12-31_233005.md")},
        {QLocale(QLocale::Arabic, QLocale::Egypt), "UTC", QString(), QStringLiteral("Memoria_2026-12-31_233005.md")},
    };
    for (const auto &c : cases) {
        const QTimeZone zone(c.zone);
        ASSERT_TRUE(zone.isValid()) << c.zone.constData();
        if (!c.callout.isEmpty()) {
            EXPECT_EQ(ObsidianMemoryVault::calloutDate(date, c.locale, zone), c.callout) << c.zone.constData();
        }
        // The file name never takes the locale's digits.
        EXPECT_EQ(ObsidianMemoryVault::fileName(date, zone), c.name) << c.zone.constData();
    }
    EXPECT_EQ(ObsidianMemoryVault::fileName(date, QTimeZone::utc(), 3), QStringLiteral("Memoria_2026-12-31_233005_3.md"));
}

TEST_F(ObsidianMemoryVaultTest, FrontMatterReadsBackExactlyAsYaml)
{
    const QString sixtyFamilies = QStringLiteral("👩‍👩‍👧").repeated(60);
    const struct
    {
        const char *name;
        QString firstUserText;
        QString title;
        QString titleLine;   // empty: not checked
    } cases[] = {
        {"first line only", QStringLiteral("¿Qué es RAG?\nY más cosas\nmás"), QStringLiteral("¿Qué es RAG?"), QStringLiteral("title: \"¿Qué es RAG?\"")},
        {"double quotes", QStringLiteral("Say \"hi\" now"), QStringLiteral("Say \"hi\" now"), QStringLiteral(R"(title: "Say \"hi\" now")")},
        {"backslashes", QStringLiteral(R"(C:\Users\Ana)"), QStringLiteral(R"(C:\Users\Ana)"), QStringLiteral(R"(title: "C:\\Users\\Ana")")},
        {"backslash before the closing quote", QStringLiteral(R"(ends with \)"), QStringLiteral(R"(ends with \)"), QStringLiteral(R"(title: "ends with \\")")},
        {"backslash and quote", QStringLiteral(R"(a \"b\")"), QStringLiteral(R"(a \"b\")"), QStringLiteral(R"(title: "a \\\"b\\\"")")},
        {"YAML punctuation", QStringLiteral("key: value # not a comment - [x] {y} & *z !t |"), QStringLiteral("key: value # not a comment - [x] {y} & *z !t |"), {}},
        {"tab inside", QStringLiteral("tab\there"), QStringLiteral("tab\there"), {}},
        {"control characters", QStringLiteral("bell\u0007 esc\u001b del\u007f"), QStringLiteral("bell\u0007 esc\u001b del\u007f"),
         QStringLiteral(R"(title: "bell\u0007 esc\u001B del\u007F")")},
        {"60 characters kept", QString(100, QLatin1Char('x')), QString(60, QLatin1Char('x')), {}},
        {"60 emoji kept whole", sixtyFamilies + QStringLiteral("👩‍👩‍👧 más"), sixtyFamilies, {}},
        {"trimmed after the cut", QString(59, QLatin1Char('y')) + QStringLiteral("   z"), QString(59, QLatin1Char('y')), {}},
        {"padded", QStringLiteral("   padded   \nrest"), QStringLiteral("padded"), {}},
        {"starts with a line break", QStringLiteral("\nsecond line"), QString(), QStringLiteral("title: \"\"")},
        {"carriage return", QStringLiteral("one\r\ntwo"), QStringLiteral("one"), {}},
        {"line separator", QStringLiteral("one\u2028two"), QStringLiteral("one"), {}},
        {"next line", QStringLiteral("one\u0085two"), QStringLiteral("one"), {}},
    };
    int second = 0;
    for (const auto &c : cases) {
        const QList<PersistedMessage> messages = {line(QStringLiteral("user"), c.firstUserText),
                                                  line(QStringLiteral("robot"), QStringLiteral("ok ") + QString::number(second))};
        const QDateTime date = when(second++);
        const std::optional<QString> path = save(messages, date);
        ASSERT_TRUE(path) << c.name;
        const QString note = QString::fromUtf8(readFile(*path));

        const auto parsed = orvanta::test::readFrontMatter(note);
        ASSERT_TRUE(parsed.ok) << c.name << ": " << parsed.error.toStdString();
        const YamlNode &root = parsed.root;
        ASSERT_EQ(root.kind, YamlNode::Kind::mapping) << c.name;
        QStringList keys;
        for (const auto &pair : root.pairs)
            keys.append(pair.first);
        EXPECT_EQ(keys, (QStringList{"type", "title", "created", "tags", "turns"})) << c.name;
        EXPECT_EQ(root.find(QStringLiteral("type"))->value, QStringLiteral("memory"));
        EXPECT_EQ(root.find(QStringLiteral("title"))->value, c.title) << c.name;
        EXPECT_FALSE(root.find(QStringLiteral("title"))->plain) << c.name;
        EXPECT_EQ(root.find(QStringLiteral("created"))->value, date.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))) << c.name;
        EXPECT_TRUE(root.find(QStringLiteral("created"))->plain);
        const YamlNode *tags = root.find(QStringLiteral("tags"));
        ASSERT_EQ(tags->kind, YamlNode::Kind::sequence);
        ASSERT_EQ(tags->items.size(), 2);
        EXPECT_EQ(tags->items[0].value, QStringLiteral("orvanta/memory"));
        EXPECT_EQ(tags->items[1].value, QStringLiteral("knowledge-graph"));
        EXPECT_EQ(root.find(QStringLiteral("turns"))->value, QStringLiteral("2"));
        EXPECT_TRUE(root.find(QStringLiteral("turns"))->plain);

        // The heading carries the title as it is, unescaped.
        EXPECT_TRUE(note.contains(QStringLiteral("\n\n# ") + c.title + QStringLiteral("\n\n"))) << c.name;
        if (!c.titleLine.isEmpty()) {
            EXPECT_EQ(note.split(QLatin1Char('\n')).at(2), c.titleLine) << c.name;
        }
    }
}

TEST_F(ObsidianMemoryVaultTest, FindsConcepts)
{
    const struct
    {
        QString text;
        QStringList concepts;
    } cases[] = {
        {QStringLiteral("uso docker a diario"), {"Docker"}},
        {QStringLiteral("luego lo vemos"), {"Go"}},
        {QStringLiteral("algo así"), {"Go"}},
        {QStringLiteral("Hoy vamos a Buenos Aires"), {"Buenos Aires", "Hoy"}},
        {QStringLiteral("Hola"), {}},
        {QStringLiteral("Hola, Gracias, Por Favor"), {"Por Favor"}},
        {QStringLiteral("Para Usuario"), {"Para Usuario"}},
        {QStringLiteral("metal and mcp"), {"MCP", "Metal"}},
        {QStringLiteral("Yo y Tu"), {}},                                   // shorter than three
        {QStringLiteral("José Martínez vive en Ángel"), {}},              // not plain ASCII words
        {QStringLiteral("Jose\u0301 Marti\u0301nez"), {}},                 // the same with combining accents
        {QStringLiteral("Nuevo\u00AD"), {}},                               // a soft hyphen does not end a word
        {QStringLiteral("Ana Bella\u200B"), {"Ana"}},                      // nor does a zero-width space
        {QStringLiteral("Ana López"), {"Ana"}},
        {QStringLiteral("Version2 Beta3 rocks"), {"Version2 Beta3"}},
        {QStringLiteral("New\tYork\nCity Hall"), {"City Hall", "New\tYork"}},
        {QStringLiteral("swiftui y postgresql"), {"PostgreSQL", "Swift", "SwiftUI"}},
        {QStringLiteral("Apple silicon and the neural engine"), {"Apple", "Apple Silicon", "Neural Engine"}},
        {QStringLiteral("PELMORA ORVANTA"), {"Orvanta", "Pelmora Orvanta"}},
        {QStringLiteral("fts5 en sqlite; golang"), {"FTS5", "Go", "Golang", "SQLite"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ObsidianMemoryVault::extractEntities(c.text), c.concepts) << c.text.toStdString();
}

TEST_F(ObsidianMemoryVaultTest, ConceptsSectionKeepsTheFirst15)
{
    const QString many = QStringLiteral("Alpha, Bravo, Charlie, Delta, Echo, Foxtrot, Golf, Hotel, India, Juliet, Kilo, Lima, "
                                        "Mike, November, Oscar, Papa, Quebec.");
    const QString note = ObsidianMemoryVault::generateMarkdown({line(QStringLiteral("user"), many)}, when(), false, usEnglish,
                                                               QTimeZone::utc());
    const QStringList links = note.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral(R"(^- \[\[)")));
    // "Go" is a known term inside "Golf"; the list is sorted before it is cut.
    EXPECT_EQ(links, (QStringList{"- [[Alpha]]", "- [[Bravo]]", "- [[Charlie]]", "- [[Delta]]", "- [[Echo]]",
                                  "- [[Foxtrot]]", "- [[Go]]", "- [[Golf]]", "- [[Hotel]]", "- [[India]]",
                                  "- [[Juliet]]", "- [[Kilo]]", "- [[Lima]]", "- [[Mike]]", "- [[November]]"}));

    const QString none = ObsidianMemoryVault::generateMarkdown({line(QStringLiteral("user"), QStringLiteral("hola"))}, when(),
                                                               false, usEnglish, QTimeZone::utc());
    EXPECT_TRUE(none.contains(QStringLiteral("## 🌐 Key Concepts (Knowledge Graph)\n- [[Pelmora Orvanta]]\n\n## 💬")));
}

TEST_F(ObsidianMemoryVaultTest, NothingToWriteLeavesNoTrace)
{
    const QList<PersistedMessage> cases[] = {
        {},
        {line(QStringLiteral("system"), QStringLiteral("Listo"))},
        {line(QStringLiteral("user"), QStringLiteral("  \n")), line(QStringLiteral("robot"), QString())},
        {line(QStringLiteral("narrator"), QStringLiteral("Once upon a time"))},
    };
    for (const auto &messages : cases)
        EXPECT_FALSE(save(messages).has_value());
    EXPECT_FALSE(QFileInfo::exists(vault()));
    EXPECT_TRUE(memoryLogLines().isEmpty());
}

TEST_F(ObsidianMemoryVaultTest, SameConversationIsStoredOnce)
{
    const std::optional<QString> first = save(conversation());
    ASSERT_TRUE(first);
    // Later, with another date: the dates stand before the transcript and do not count.
    EXPECT_EQ(save(conversation(), when(40)), first);
    EXPECT_EQ(save(conversation(), when(9).addDays(3)), first);
    EXPECT_EQ(notes(), QStringList{QStringLiteral("Memoria_2026-03-05_140709.md")});

    const QStringList log = memoryLogLines();
    ASSERT_EQ(log.size(), 3);
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE(log[i].contains(QStringLiteral("] [CRUMB] kit/conversation/ObsidianMemoryVault.cpp:")));
        EXPECT_TRUE(log[i].endsWith(QStringLiteral("🍞 obsidian.memory_skip_duplicate file=Memoria_2026-03-05_140709.md")));
    }
}

TEST_F(ObsidianMemoryVaultTest, OtherLanguageOrOtherTranscriptIsANewNote)
{
    ASSERT_TRUE(save(conversation(), when(9), false));
    const std::optional<QString> spanish = save(conversation(), when(10), true);
    ASSERT_TRUE(spanish);
    EXPECT_EQ(QFileInfo(*spanish).fileName(), QStringLiteral("Memoria_2026-03-05_140710.md"));

    QList<PersistedMessage> longer = conversation();
    longer.append(line(QStringLiteral("robot"), QStringLiteral("De nada.")));
    ASSERT_TRUE(save(longer, when(11), true));
    EXPECT_EQ(notes().size(), 3);
}

// Only the newest note is compared, and a note the app did not write counts too.
TEST_F(ObsidianMemoryVaultTest, DuplicateTestLooksAtTheNewestNoteOnly)
{
    ASSERT_TRUE(save(conversation(), when(1)));
    writeFile(memories() + QStringLiteral("/zz hand written.MD"), "# My own note\n## 💬 something else\n");
    writeFile(memories() + QStringLiteral("/.hidden.md"), "");
    writeFile(memories() + QStringLiteral("/notes.txt"), "");
    QFile handWritten(memories() + QStringLiteral("/zz hand written.MD"));
    ASSERT_TRUE(handWritten.open(QIODevice::ReadWrite));
    ASSERT_TRUE(handWritten.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    handWritten.close();
    const std::optional<QString> again = save(conversation(), when(2));
    ASSERT_TRUE(again);
    EXPECT_EQ(QFileInfo(*again).fileName(), QStringLiteral("Memoria_2026-03-05_140702.md"));
}

// Two different conversations closed within one second: the second takes the next free name
// and the first note stays as it was.
TEST_F(ObsidianMemoryVaultTest, SameSecondNeverOverwritesAnotherConversation)
{
    const std::optional<QString> first = save(conversation(QStringLiteral("primera")));
    ASSERT_TRUE(first);
    const QByteArray firstText = readFile(*first);

    const std::optional<QString> second = save(conversation(QStringLiteral("segunda")));
    ASSERT_TRUE(second);
    EXPECT_EQ(QFileInfo(*second).fileName(), QStringLiteral("Memoria_2026-03-05_140709_2.md"));

    const std::optional<QString> third = save(conversation(QStringLiteral("tercera")));
    ASSERT_TRUE(third);
    EXPECT_EQ(QFileInfo(*third).fileName(), QStringLiteral("Memoria_2026-03-05_140709_3.md"));

    // The newest is "tercera": saving it again is a duplicate.
    EXPECT_EQ(save(conversation(QStringLiteral("tercera"))), third);

    EXPECT_EQ(readFile(*first), firstText);
    EXPECT_TRUE(readFile(*second).contains("# segunda\n"));
    EXPECT_EQ(notes().size(), 3);
}

TEST_F(ObsidianMemoryVaultTest, MissingVaultIsCreated)
{
    const QString deep = home() + QStringLiteral("/no/such/Orvanta Vault");
    const std::optional<QString> path = ObsidianMemoryVault::saveMemoryNote(conversation(), when(), false, deep, usEnglish,
                                                                            QTimeZone::utc());
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), deep + QStringLiteral("/Memories"));
}

TEST_F(ObsidianMemoryVaultTest, DefaultVaultIsTheDocumentsVault)
{
    const std::optional<QString> path = ObsidianMemoryVault::saveMemoryNote(conversation(), when(), false);
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(Paths::vaultDir() + QStringLiteral("/Memories")).absoluteFilePath());
}

// Notes hold whole conversations, as the history does: the user's alone.
TEST_F(ObsidianMemoryVaultTest, TheNotesFolderAndNewNotesAreTheUsersAloneAndOldOnesKeepTheirMode)
{
    const std::optional<QString> first = save(conversation(QStringLiteral("primera")), when(1));
    ASSERT_TRUE(first);
    EXPECT_EQ(modeOf(memories()), 0700);
    EXPECT_EQ(modeOf(*first), 0600);
    // The vault itself is one of the user's folders, made as any other program's.
    EXPECT_EQ(modeOf(vault()) & 0700, 0700);

    // A folder and a note from before keep what they have.
    ASSERT_EQ(::chmod(QFile::encodeName(memories()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(*first).constData(), 0644), 0);
    const std::optional<QString> second = save(conversation(QStringLiteral("segunda")), when(2));
    ASSERT_TRUE(second);
    EXPECT_EQ(modeOf(memories()), 0755);
    EXPECT_EQ(modeOf(*first), 0644);
    EXPECT_EQ(modeOf(*second), 0600);
}

// A save cut short leaves ".Memoria_….md.<token>" beside the notes; the next save of any note
// removes such leftovers and nothing else.
TEST_F(ObsidianMemoryVaultTest, TheNextSaveRemovesTheLeftoversOfNotesCutShort)
{
    const QStringList leftovers = {".Memoria_2026-03-01_100000.md.1x2y3z", ".Memoria_2026-03-02_100000_2.md.k"};
    const QStringList kept = {".obsidian", ".Memoria_2026-03-01_100000.md.bak~", "Memoria_2026-03-01_100000.md.1x2y3z",
                              ".Borrador.md.1x2y3z"};
    for (const QString &name : leftovers + kept)
        writeFile(memories() + QLatin1Char('/') + name, "x");
    ASSERT_TRUE(save(conversation(), when(3)));
    QStringList expected = kept;
    expected.append(QStringLiteral("Memoria_2026-03-05_140703.md"));
    expected.sort();
    EXPECT_EQ(QDir(memories()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
}

TEST_F(ObsidianMemoryVaultTest, TheOutcomeTellsAFailedNoteFromNoNote)
{
    const ObsidianMemoryVault::SaveResult nothing = ObsidianMemoryVault::save({line(QStringLiteral("system"), QStringLiteral("Listo"))},
                                                                              when(), false, vault(), usEnglish, QTimeZone::utc());
    EXPECT_FALSE(nothing.note);
    EXPECT_FALSE(nothing.failed);

    const ObsidianMemoryVault::SaveResult written = ObsidianMemoryVault::save(conversation(), when(), false, vault(), usEnglish,
                                                                              QTimeZone::utc());
    ASSERT_TRUE(written.note);
    EXPECT_FALSE(written.failed);
    const ObsidianMemoryVault::SaveResult duplicate = ObsidianMemoryVault::save(conversation(), when(8), false, vault(),
                                                                                usEnglish, QTimeZone::utc());
    EXPECT_EQ(duplicate.note, written.note);
    EXPECT_FALSE(duplicate.failed);

    ASSERT_TRUE(QDir(memories()).removeRecursively());
    writeFile(memories(), "a file where the folder should be");
    const ObsidianMemoryVault::SaveResult failed = ObsidianMemoryVault::save(conversation(), when(), false, vault(), usEnglish,
                                                                             QTimeZone::utc());
    EXPECT_FALSE(failed.note);
    EXPECT_TRUE(failed.failed);
}

TEST_F(ObsidianMemoryVaultTest, FailedWriteIsLoggedAndReturnsNothing)
{
    writeFile(memories(), "a file where the folder should be");
    EXPECT_FALSE(save(conversation()).has_value());
    const QStringList log = memoryLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("] [ERROR] kit/conversation/ObsidianMemoryVault.cpp:")));
    EXPECT_TRUE(log[0].contains(QStringLiteral(" obsidian.memory_save_fail ")));
    EXPECT_EQ(readFile(memories()), QByteArray("a file where the folder should be"));
}

} // namespace
