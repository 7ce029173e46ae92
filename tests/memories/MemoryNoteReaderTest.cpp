/*
 * Exercises the reading of memory notes from a folder tree into MemoryNoteItem lists and the
 * MemoryBrowserState that holds them. Notes are written either by
 * ObsidianMemoryVault::saveMemoryNote or by the fixture's put helpers, then read through
 * MemoryNoteReader::readMemories directly or through loadMemories and replaceMemories on a browser
 * state. The tests pin down which files count as notes, the newest-first order, the removal of
 * repeats by deduplication key, the size cap, what a failed read leaves alone, how a selection is
 * kept or repaired, and that reading without transcripts yields the same notes. A clock passed to
 * every read gives the time for notes without a usable date.
 */
#include "memories/MemoryNoteParser.h"
#include "memories/MemoryNoteReader.h"

#include "conversation/ObsidianMemoryVault.h"
#include "platform/MemoryRelease.h"

#include "MemoryNotesTesting.h"
#include "ResidentMemory.h"
#include "Sanitizers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// Uses MemoryNotesTest as it is, adding no members.
class MemoryNoteReaderTest : public MemoryNotesTest
{
};

TEST_F(MemoryNoteReaderTest, TheDefaultFolderIsTheVaultsMemoriesFolderAndIsNotCreated)
{
    // The default is the Memories folder of the vault under the home folder. The vault exists
    // beforehand but the Memories folder does not, and a load must not make it.
    EXPECT_EQ(MemoryNoteReader::defaultNotesFolder(), home() + QStringLiteral("/Documents/Orvanta Vault/Memories"));
    EXPECT_TRUE(QFileInfo(vault()).isDir());
    MemoryBrowserState r;
    EXPECT_EQ(r.notesFolder(), MemoryNoteReader::defaultNotesFolder());
    r.loadMemories();
    // Loading from the missing default folder must not create it, and with nothing read there is
    // no list and nothing selected.
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_TRUE(r.memories().isEmpty());
    EXPECT_FALSE(r.selectedMemoryId());
    EXPECT_FALSE(r.selectedMemory());
}

TEST_F(MemoryNoteReaderTest, ReadsBackWhatTheNoteWriterWrote)
{
    // Every message gets a fresh id and the same timestamp, so only role and text differ between
    // cases.
    auto message = [](const char *role, const QString &text) {
        return PersistedMessage(QUuid::createUuid(), QString::fromLatin1(role), text, utc(1));
    };
    // Each case gives the messages saved, the language flag passed to the writer, and the title
    // the reader must find. The title is the first line of the first user message, or the writer's
    // default title in the chosen language when there is no user message, as the last cases show.
    const struct
    {
        const char *name;
        QList<PersistedMessage> messages;
        bool isSpanish;
        QString title;
    } cases[] = {
        {"plain", {message("user", "¿Qué es RAG?\nExplícalo con Python y Docker."), message("system", "Listo"),
                   message("robot", "  RAG combina búsqueda y generación.\n\nLo usa Pelmora Orvanta.  "), message("user", "Gracias.")},
         false, QStringLiteral("¿Qué es RAG?")},
        {"quotes", {message("user", "Say \"hi\" now"), message("robot", "hi")}, true, QStringLiteral("Say \"hi\" now")},
        {"backslashes", {message("user", R"(C:\Users\Ana y "x")"), message("robot", "ok")}, false, QStringLiteral(R"(C:\Users\Ana y "x")")},
        {"key word in the title", {message("user", "title: created: turns: 5"), message("robot", "ok")}, false,
         QStringLiteral("title: created: turns: 5")},
        {"control characters", {message("user", "bell\u0007 del\u007f"), message("robot", "ok")}, false, QStringLiteral("bell\u0007 del\u007f")},
        {"no user message", {message("robot", "¡Hola! Soy Orvanta.")}, true, QStringLiteral("Sesión de Diálogo")},
        {"no user message, English", {message("robot", "Hi, I am Orvanta.")}, false, QStringLiteral("Dialogue Session")},
        {"no concepts", {message("user", "hola"), message("robot", "adiós")}, false, QStringLiteral("hola")},
    };
    // Each case saves one second later, so the notes, which pile up in the same folder, get
    // distinct dates.
    int second = 0;
    for (const auto &c : cases) {
        const QDateTime date = utc(5, 14, 7, second++);
        const std::optional<QString> path = ObsidianMemoryVault::saveMemoryNote(c.messages, date, c.isSpanish, vault(),
                                                                                QLocale(QLocale::English), QTimeZone::utc());
        ASSERT_TRUE(path) << c.name;

        // The whole folder is read each time, so the note just written is found by its id, which
        // equals the path the writer returned.
        const std::optional<QList<MemoryNoteItem>> notes = MemoryNoteReader::readMemories(folder(), clock);
        ASSERT_TRUE(notes) << c.name;
        const auto found = std::find_if(notes->cbegin(), notes->cend(), [&](const MemoryNoteItem &n) { return n.id == *path; });
        ASSERT_NE(found, notes->cend()) << c.name;
        const MemoryNoteItem &item = *found;

        // Builds the expected transcript as the writer keeps it. System messages and messages that
        // are blank once trimmed are left out, text is trimmed, and any role but user reads back
        // as the assistant speaker. In the plain case the robot text loses its outer spaces and
        // the system message is gone, leaving three turns.
        QStringList texts;
        QStringList speakers;
        for (const PersistedMessage &m : c.messages) {
            if (m.role == QLatin1String("system") || m.text.trimmed().isEmpty())
                continue;
            texts.append(m.text.trimmed());
            speakers.append(m.role == QLatin1String("user") ? QStringLiteral("User") : QStringLiteral("Orvanta"));
        }
        QStringList readTexts;
        QStringList readSpeakers;
        for (const DialogTurn &t : item.dialogTurns) {
            readTexts.append(t.text);
            readSpeakers.append(t.speaker);
        }
        // The concepts are the entities of all kept texts joined by newlines, at most fifteen.
        // When none are found, a single fixed concept is used, as in the no concepts case.
        QStringList concepts = ObsidianMemoryVault::extractEntities(texts.join(QLatin1Char('\n'))).mid(0, 15);
        if (concepts.isEmpty())
            concepts = {QStringLiteral("Pelmora Orvanta")};

        EXPECT_EQ(item.title, c.title) << c.name;
        EXPECT_EQ(item.created, date) << c.name;
        EXPECT_EQ(item.turns, texts.size()) << c.name;
        EXPECT_EQ(readTexts, texts) << c.name;
        EXPECT_EQ(readSpeakers, speakers) << c.name;
        EXPECT_EQ(item.concepts, concepts) << c.name;
        EXPECT_EQ(item.url, *path) << c.name;
        EXPECT_EQ(item.fileName, QFileInfo(*path).fileName()) << c.name;
        // rawContent must hold the file's bytes exactly as they are on disk.
        EXPECT_EQ(item.rawContent, readFile(*path)) << c.name;
    }
}

TEST_F(MemoryNoteReaderTest, MessagesWithRulesHeadingsQuotesAndCarriageReturnsReadBackWhole)
{
    auto message = [](const char *role, const QString &text) {
        return PersistedMessage(QUuid::createUuid(), QString::fromLatin1(role), text, utc(1));
    };
    // What a user pastes: Markdown rules, headings and quotes, Windows line ends. The reader
    // leaves "# " and "> " lines out of a turn and reads a CRLF as two line breaks, as ever; a
    // rule is text, and nothing after it goes missing.
    const QList<PersistedMessage> messages = {
        message("user", "Mira esto:\n---\n# Título\n> cita\nfin"),
        message("robot", "Uno\r\nDos\r\n---\r\nTres"),
        message("user", "---"),
        message("robot", "Adiós\n---"),
    };
    // A message that is nothing but a rule, and one that ends in a rule, keep the rule as their
    // text. Uno\r\nDos becomes Uno, a blank line, then Dos.
    const QStringList expected = {"User: Mira esto:\n---\nfin", "Orvanta: Uno\n\nDos\n\n---\n\nTres", "User: ---",
                                  "Orvanta: Adiós\n---"};
    // The same transcript, title, date and concepts are expected whichever language the note was
    // written in.
    for (const bool isSpanish : {false, true}) {
        // A different second for each language gives each save its own date.
        const QDateTime date = utc(5, 14, 7, isSpanish ? 1 : 0);
        const std::optional<QString> path =
            ObsidianMemoryVault::saveMemoryNote(messages, date, isSpanish, vault(), QLocale(QLocale::English), QTimeZone::utc());
        ASSERT_TRUE(path);
        // The note carries its own date, so parsed.date equals the save date and not the utc(9)
        // moment passed in.
        const ParsedMemoryContent parsed = MemoryNoteParser::parseMemoryContent(QString::fromUtf8(readFile(*path)), utc(9));
        QStringList turns;
        for (const DialogTurn &turn : parsed.dialogTurns)
            turns.append(turn.speaker + QStringLiteral(": ") + turn.text);
        EXPECT_EQ(turns, expected) << isSpanish;
        // The title is the first line of the first user message, and the concepts come back in
        // sorted order.
        EXPECT_EQ(parsed.title, QStringLiteral("Mira esto:"));
        EXPECT_EQ(parsed.date, date);
        EXPECT_EQ(parsed.turns, 4);
        EXPECT_EQ(parsed.concepts, (QStringList{"Dos", "Mira", "Tres", "Uno"}));
    }
}

// Links to notes are read as the notes; a link is never entered as a folder, and whatever is
// not a regular file once a link is followed (a FIFO would never finish reading) is passed over.
TEST_F(MemoryNoteReaderTest, ReadsVisibleMarkdownNotesAtAnyDepthAndLinksToThem)
{
    // Files outside the notes folder can be reached only through links placed inside it.
    const QString outside = home() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/linked.md"), note(QStringLiteral("Linked"), utc(9)).toUtf8());
    // inside.md is reachable only through the linked folder. Folder links are not followed, so it
    // must not appear.
    writeFile(outside + QStringLiteral("/inside.md"), note(QStringLiteral("Through a linked folder"), utc(9)).toUtf8());

    // Extensions are matched without regard to case, and nested folders at any depth are walked.
    put(QStringLiteral("top.md"), note(QStringLiteral("Top"), utc(1)));
    put(QStringLiteral("UPPER.MD"), note(QStringLiteral("Upper"), utc(2)));
    put(QStringLiteral("Mixed.Md"), note(QStringLiteral("Mixed"), utc(3)));
    put(QStringLiteral("sub/deeper/nested.md"), note(QStringLiteral("Nested"), utc(4)));
    // Hidden files, and anything in a hidden folder at any level, are skipped. So are the
    // .markdown and .txt extensions and a file named just md.
    put(QStringLiteral(".hidden.md"), note(QStringLiteral("Hidden"), utc(9)));
    put(QStringLiteral(".hiddenfolder/x.md"), note(QStringLiteral("In hidden folder"), utc(9)));
    put(QStringLiteral("sub/.git/y.md"), note(QStringLiteral("In nested hidden folder"), utc(9)));
    put(QStringLiteral("long.markdown"), note(QStringLiteral("Markdown"), utc(9)));
    put(QStringLiteral("plain.txt"), note(QStringLiteral("Text"), utc(9)));
    put(QStringLiteral("md"), note(QStringLiteral("No extension"), utc(9)));
    // A folder whose name ends in .md is walked as a folder, not read as a note.
    put(QStringLiteral("folder.md/inner.md"), note(QStringLiteral("Inside a folder named .md"), utc(5)));
    // latin1.md and truncated.md are written as raw bytes, and neither is expected among the notes
    // read.
    putBytes(QStringLiteral("latin1.md"), QByteArray("---\ntitle: \"Caf\xe9\"\n---\n"));
    putBytes(QStringLiteral("truncated.md"), note(QStringLiteral("Cut"), utc(9)).toUtf8() + QByteArray("\xe2\x82"));
    // A note that starts with a byte order mark is still read, with its title intact, as the third
    // entry shows.
    putBytes(QStringLiteral("bom.md"), QByteArray("\xef\xbb\xbf") + note(QStringLiteral("With mark"), utc(6)).toUtf8());
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/linked.md"), folder() + QStringLiteral("/link.md")));
    ASSERT_TRUE(QFile::link(outside, folder() + QStringLiteral("/linkedfolder")));
    // A link whose target does not exist is passed over without making the whole read fail.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/gone.md"), folder() + QStringLiteral("/dangling.md")));
    writeFile(outside + QStringLiteral("/deep.md"), note(QStringLiteral("Linked from below"), utc(8)).toUtf8());
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/deep.md"), folder() + QStringLiteral("/sub/deep-link.md")));
    // Reading a fifo would never finish, also through a link.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder() + QStringLiteral("/pipe.md")).constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(outside + QStringLiteral("/pipe.md")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/pipe.md"), folder() + QStringLiteral("/pipelink.md")));

    MemoryBrowserState r = state();
    r.loadMemories();
    // Newest first by created date: link.md (utc(9)) and the deep link (utc(8)) come before bom.md
    // (utc(6)), the note in folder.md (utc(5)) and the others down to top.md (utc(1)). Every other
    // entry is absent.
    EXPECT_EQ(loadedIds(r), (QStringList{"link.md", "sub/deep-link.md", "bom.md", "folder.md/inner.md", "sub/deeper/nested.md", "Mixed.Md", "UPPER.MD", "top.md"}));
    EXPECT_EQ(r.memories().first().title, QStringLiteral("Linked"));
    EXPECT_EQ(r.memories()[2].title, QStringLiteral("With mark"));
}

// A file larger than a note is read is dropped before anything of it is read, alone: the notes
// beside it are read as ever. Past the end of each note the files hold zeros (sparse: no disk
// used), which are valid UTF-8.
TEST_F(MemoryNoteReaderTest, AFileTooLargeToBeANoteIsDroppedAlone)
{
    put(QStringLiteral("small.md"), note(QStringLiteral("Small"), utc(1)));
    // The sizes tried are exactly maxNoteBytes, one byte over it, and 100 GiB.
    const struct
    {
        const char *name;
        qint64 size;
    } files[] = {
        {"at-the-limit.md", MemoryNoteReader::maxNoteBytes},
        {"one-byte-more.md", MemoryNoteReader::maxNoteBytes + 1},
        {"huge.md", qint64(100) << 30},
    };
    int day = 2;
    for (const auto &file : files) {
        // Each file starts as a note dated one day after the last. resize then extends it with
        // zero bytes to the size wanted.
        QFile padded(put(QString::fromLatin1(file.name), note(QString::fromLatin1(file.name), utc(day++))));
        ASSERT_TRUE(padded.resize(file.size)) << file.name << ": " << padded.errorString().toStdString();
    }

    MemoryBrowserState r = state();
    r.loadMemories();
    // Only the file at the limit is kept beside small.md. It is newest (day 2), and its rawContent
    // keeps all maxNoteBytes bytes, the zeros included.
    EXPECT_EQ(loadedIds(r), (QStringList{"at-the-limit.md", "small.md"}));
    ASSERT_FALSE(r.memories().isEmpty());
    EXPECT_EQ(r.memories().first().title, QStringLiteral("at-the-limit.md"));
    EXPECT_EQ(r.memories().first().rawContent.size(), MemoryNoteReader::maxNoteBytes);
}

TEST_F(MemoryNoteReaderTest, AMissingOrUnlistableFolderLeavesEverythingAsItWas)
{
    put(QStringLiteral("a.md"), note(QStringLiteral("A"), utc(1)));
    put(QStringLiteral("b.md"), note(QStringLiteral("B"), utc(2)));
    MemoryBrowserState r = state();
    r.loadMemories();
    // The selection and filter set here must come through the failed reads below unchanged.
    r.setSelectedMemoryId(folder() + QStringLiteral("/a.md"));
    r.setFilterQuery(QStringLiteral("x"));

    // readMemories returns no value, rather than an empty list, when the path is a file or does
    // not exist.
    EXPECT_FALSE(MemoryNoteReader::readMemories(folder() + QStringLiteral("/b.md"), clock));   // a file, not a folder
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    EXPECT_FALSE(MemoryNoteReader::readMemories(folder(), clock));
    // loadMemories on the removed folder keeps the previous list: b.md, then a.md, newest first.
    r.loadMemories();
    EXPECT_EQ(loadedIds(r), (QStringList{"b.md", "a.md"}));
    EXPECT_EQ(r.selectedMemoryId(), folder() + QStringLiteral("/a.md"));
    EXPECT_EQ(r.filterQuery(), QStringLiteral("x"));

    // An empty folder is a list of nothing.
    ASSERT_TRUE(QDir().mkpath(folder()));
    // An existing empty folder is a successful read, so the list is replaced with nothing and the
    // selection is cleared.
    r.loadMemories();
    EXPECT_TRUE(r.memories().isEmpty());
    EXPECT_FALSE(r.selectedMemoryId());
}

TEST_F(MemoryNoteReaderTest, NewestFirstWithRepeatsDropped)
{
    // The key compares the first sixty characters of the first turn, so notes that differ only
    // after them are repeats.
    const QString sixty = QString(60, QLatin1Char('x'));
    // Names decide the walk order: a.md before b.md, folders in between by name.
    put(QStringLiteral("a-old.md"), note(QStringLiteral("Repeat"), utc(1), {}, QStringLiteral("Hola")));
    put(QStringLiteral("b-new.md"), note(QStringLiteral(" Repeat "), utc(3), {}, QStringLiteral("Hola")));
    // c and d share title, date and first sixty characters. With equal dates, the one walked
    // first, c, is kept.
    put(QStringLiteral("c-tie-first.md"), note(QStringLiteral("Tie"), utc(2), {}, sixty + QStringLiteral("A")));
    put(QStringLiteral("d-tie-second.md"), note(QStringLiteral("Tie"), utc(2), {}, sixty + QStringLiteral("B")));
    // e differs in its sixtieth character and f in its turn count, so both are kept.
    put(QStringLiteral("e-other-first-turn.md"), note(QStringLiteral("Tie"), utc(2), {}, QString(59, QLatin1Char('x')) + QStringLiteral("y")));
    put(QStringLiteral("f-other-turn-count.md"), note(QStringLiteral("Repeat"), utc(2), {}, QStringLiteral("Hola"), 7));
    // Distinct titles with the same date both stay, in walk order.
    put(QStringLiteral("g-equal-date-a.md"), note(QStringLiteral("Same date A"), utc(4)));
    put(QStringLiteral("h-equal-date-b.md"), note(QStringLiteral("Same date B"), utc(4)));
    // Canonically equivalent titles are one key.
    put(QStringLiteral("i-composed.md"), note(QStringLiteral("Caf\u00e9"), utc(1)));
    // The decomposed title is dropped as a repeat of the composed one, which has the same date and
    // is walked first.
    put(QStringLiteral("j-decomposed.md"), note(QStringLiteral("Cafe\u0301"), utc(1)));

    MemoryBrowserState r = state();
    r.loadMemories();
    // Expected order: the day 4 pair, then b-new, then the day 2 notes in walk order, then
    // i-composed.
    EXPECT_EQ(loadedIds(r), (QStringList{"g-equal-date-a.md", "h-equal-date-b.md", "b-new.md", "c-tie-first.md",
                                         "e-other-first-turn.md", "f-other-turn-count.md", "i-composed.md"}));
}

TEST_F(MemoryNoteReaderTest, NotesReadWithoutTheirTranscriptsAreTheSameNotesAndTheSelectedOneGetsItsTranscriptBack)
{
    put(QStringLiteral("a.md"), note(QStringLiteral("Plan A"), utc(3), {QStringLiteral("Docker")}, QStringLiteral("Primera"), 0));
    put(QStringLiteral("b.md"), note(QStringLiteral("Plan B"), utc(4), {}, QStringLiteral("Segunda"), 7));
    // A repeat of a.md, older: dropped by its key, which still needs the first turn.
    put(QStringLiteral("c.md"), note(QStringLiteral("Plan A"), utc(2), {QStringLiteral("Docker")}, QStringLiteral("Primera"), 0));

    // The same folder is read twice, keeping transcripts and then dropping them. The two reads
    // must give matching items in matching order.
    const auto kept = MemoryNoteReader::readMemories(folder(), clock);
    const auto dropped = MemoryNoteReader::readMemories(folder(), clock, MemoryNoteReader::Transcripts::Dropped);
    ASSERT_TRUE(kept && dropped);
    // b.md (day 4) comes before a.md (day 3); c.md is gone.
    EXPECT_EQ(relativeIds(*dropped, folder()), (QStringList{"b.md", "a.md"}));
    ASSERT_EQ(dropped->size(), kept->size());
    for (qsizetype i = 0; i < kept->size(); ++i) {
        const MemoryNoteItem &full = kept->at(i);
        const MemoryNoteItem &lean = dropped->at(i);
        EXPECT_TRUE(lean.dialogTurns.isEmpty());
        EXPECT_EQ(lean.id, full.id);
        EXPECT_EQ(lean.title, full.title);
        EXPECT_EQ(lean.created, full.created);
        EXPECT_EQ(lean.turns, full.turns) << "counted from the transcript read and let go";
        EXPECT_EQ(lean.concepts, full.concepts);
        EXPECT_EQ(lean.rawContent, full.rawContent);
    }
    // a.md, second in the list, counts two turns: the user's Primera and the reply checked below.
    EXPECT_EQ(dropped->at(1).turns, 2);

    MemoryBrowserState r = state();
    // Selecting a note from the lean list makes selectedMemory return it with its transcript read
    // back from the note.
    r.replaceMemories(*dropped);
    r.setSelectedMemoryId(dropped->at(1).id);
    const std::optional<MemoryNoteItem> selected = r.selectedMemory();
    ASSERT_TRUE(selected);
    ASSERT_EQ(selected->dialogTurns.size(), 2);
    EXPECT_EQ(selected->dialogTurns.at(0).speaker, QStringLiteral("User"));
    EXPECT_EQ(selected->dialogTurns.at(0).text, QStringLiteral("Primera"));
    EXPECT_EQ(selected->dialogTurns.at(1).text, QStringLiteral("Respuesta"));
    // Read once while it stays selected: the turns keep their identities.
    EXPECT_EQ(r.selectedMemory()->dialogTurns, selected->dialogTurns);
    // The held list stays lean.
    EXPECT_TRUE(r.memories().at(1).dialogTurns.isEmpty());
    // Another selection reads its own.
    r.setSelectedMemoryId(dropped->at(0).id);
    EXPECT_EQ(r.selectedMemory()->dialogTurns.value(0).text, QStringLiteral("Segunda"));
    // The search still reads every note's text.
    r.setFilterQuery(QStringLiteral("segunda"));
    EXPECT_EQ(filteredIds(r), QStringList{"b.md"});
}

// Thousands of notes and a large one: each note reads back as its own file, ends where it ends,
// and changes to one note's copy touch no other note.
TEST_F(MemoryNoteReaderTest, ThousandsOfNotesAndALargeOneEachReadBackAsTheirOwn)
{
    // Some 1.5 MB of notes and a note of 3 MB.
    constexpr int count = 1200;
    // By path, files holds the bytes written and firstTurns the first turn each note must read
    // back.
    QHash<QString, QByteArray> files;
    QHash<QString, QString> firstTurns;
    // arg replaces every %1 in the repeated padding, so each note's turn carries its own number a
    // hundred times.
    const QString padding = QStringLiteral("relleno %1 ").repeated(100);
    for (int n = 0; n < count; ++n) {
        const QString name = QStringLiteral("note-%1.md").arg(n, 4, 10, QLatin1Char('0'));
        const QString firstTurn = QStringLiteral("Nota única %1: ").arg(n) + padding.arg(n).trimmed();
        // Day, hour and minute cycle with n, so many notes share a date and the order among them
        // comes from the walk.
        const QString path = put(name, note(QStringLiteral("Nota %1").arg(n), utc(1 + n % 28, n % 24, n % 60), {}, firstTurn));
        files.insert(path, readFile(path));
        firstTurns.insert(path, firstTurn);
    }
    // 3 << 20 is 3,145,728 characters, giving one turn of about 3 MB.
    const QString largeTurn = QStringLiteral("grande ") + QString(3 << 20, QLatin1Char('g'));
    const QString large = put(QStringLiteral("large.md"), note(QStringLiteral("Grande"), utc(1), {}, largeTurn));
    files.insert(large, readFile(large));
    firstTurns.insert(large, largeTurn);
    // An empty file still counts as a note, with no turns, which makes count + 2 items.
    const QString empty = putBytes(QStringLiteral("empty.md"), QByteArray());
    files.insert(empty, QByteArray());

    for (const auto transcripts : {MemoryNoteReader::Transcripts::Kept, MemoryNoteReader::Transcripts::Dropped}) {
        SCOPED_TRACE(transcripts == MemoryNoteReader::Transcripts::Kept ? "transcripts kept" : "transcripts dropped");
        std::optional<QList<MemoryNoteItem>> read = MemoryNoteReader::readMemories(folder(), clock, transcripts);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->size(), count + 2);
        for (const MemoryNoteItem &memory : std::as_const(*read)) {
            ASSERT_EQ(memory.rawContent, files.value(memory.id)) << qPrintable(memory.id);
            // Reading one unit past the size must find a terminator. A note's bytes and turn text
            // must therefore end at their own end, not run on into another note's data.
            EXPECT_EQ(memory.rawContent.constData()[memory.rawContent.size()], '\0') << qPrintable(memory.id);
            if (transcripts == MemoryNoteReader::Transcripts::Dropped || memory.id == empty) {
                EXPECT_TRUE(memory.dialogTurns.isEmpty());
                continue;
            }
            ASSERT_EQ(memory.dialogTurns.size(), 2) << qPrintable(memory.id);
            const QString &text = memory.dialogTurns.first().text;
            ASSERT_EQ(text, firstTurns.value(memory.id)) << qPrintable(memory.id);
            EXPECT_EQ(text.utf16()[text.size()], u'\0') << qPrintable(memory.id);
            EXPECT_EQ(memory.dialogTurns.last().text, QStringLiteral("Respuesta"));
        }

        // A changed copy of one note leaves the notes beside it as they were.
        QByteArray changedBytes = read->at(10).rawContent;
        changedBytes.append("¡cambio!");
        changedBytes[0] = 'X';
        if (transcripts == MemoryNoteReader::Transcripts::Kept) {
            QString changedText = read->at(10).dialogTurns.first().text;
            changedText.append(QStringLiteral("¡cambio!"));
            changedText[0] = QLatin1Char('X');
        }
        for (const qsizetype i : {9, 10, 11}) {
            const MemoryNoteItem &memory = read->at(i);
            EXPECT_EQ(memory.rawContent, files.value(memory.id)) << qPrintable(memory.id);
            if (transcripts == MemoryNoteReader::Transcripts::Kept) {
                EXPECT_EQ(memory.dialogTurns.first().text, firstTurns.value(memory.id)) << qPrintable(memory.id);
            }
        }

        // The search reads them, the last note read included.
        MemoryBrowserState r = state();
        r.replaceMemories(*read);
        // note-1199 is the last file in walk order, and its number followed by a colon appears in
        // no other note.
        r.setFilterQuery(QStringLiteral("Nota única 1199:"));
        EXPECT_EQ(filteredIds(r), QStringList{"note-1199.md"});

        // One note held on its own outlives the reading's lists.
        const MemoryNoteItem one = read->at(count / 2);
        read.reset();
        r.replaceMemories({});
        EXPECT_EQ(one.rawContent, files.value(one.id));
        if (transcripts == MemoryNoteReader::Transcripts::Kept) {
            EXPECT_EQ(one.dialogTurns.first().text, firstTurns.value(one.id));
        }
    }
}

// As the memories tab reads: the notes are read on a worker, which gives back what the reading
// freed, and once they are dropped and freed memory is given back again, the process is about as
// large as before the reading.
TEST_F(MemoryNoteReaderTest, WhatAReadingOnAWorkerHeldGoesBackOnceItsNotesAreDropped)
{
    if (orvanta::test::underAddressSanitizer)
        GTEST_SKIP() << "it measures the C library's allocator, which AddressSanitizer replaces in this build";
    // Some 8 MB of notes.
    constexpr int count = 5000;
    const QString padding = QStringLiteral("relleno %1 ").repeated(120);
    for (int n = 0; n < count; ++n)
        put(QStringLiteral("note-%1.md").arg(n), note(QStringLiteral("Nota %1").arg(n), utc(1 + n % 28), {}, padding.arg(n)));
    // Freed memory is handed back before each measurement, so the resident sizes compare like with
    // like.
    MemoryRelease::releaseFreed();
    const long before = residentKiB();

    std::optional<QList<MemoryNoteItem>> read;
    std::thread worker([&] {
        read = MemoryNoteReader::readMemories(folder(), clock, MemoryNoteReader::Transcripts::Dropped);
        MemoryRelease::releaseFreed();
    });
    worker.join();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), count);
    const long holding = residentKiB();
    read.reset();
    MemoryRelease::releaseFreed();
    const long after = residentKiB();

    // At least 8 MiB (8 × 1024 KiB) must be resident while the notes are held, and less than 6 MiB
    // more than before once they are released.
    EXPECT_GT(holding - before, 8 * 1024) << "the notes read took less memory than their files";
    EXPECT_LT(after - before, 6 * 1024) << "before " << before << " KiB, holding " << holding << " KiB, after " << after << " KiB";
}

TEST_F(MemoryNoteReaderTest, WithoutTranscriptsEveryShapeOfTranscriptCountsAndKeysAsWithThem)
{
    // Only the first turn's text is made when transcripts are dropped: the others are counted,
    // and the first alone tells repeats apart.
    const struct
    {
        const char *file;
        const char *text;
    } notes[] = {
        {"a.md", "---\ntitle: Blank first\n---\n### **User**\n\n   \n### **Orvanta**\nx\n"},
        {"b.md", "---\ntitle: Three\n---\n### **User**\nuno\n# fuera\n### **Orvanta**\ndos\n### **Usuario**\ntres"},
        {"c.md", "---\ntitle: None\n---\n# Solo un título\n"},
        {"d.md", "---\ntitle: Heading last\n---\n### **User**\nhola\n### **Orvanta**"},
        // Repeats of one another: the same first turn, whatever follows it.
        {"e.md", "---\ntitle: Repeat\ncreated: 2026-03-01T00:00:00Z\n---\n### **User**\n  igual\n### **Orvanta**\nuna"},
        {"f.md", "---\ntitle: Repeat\ncreated: 2026-03-02T00:00:00Z\n---\n### **User**\nigual\n\n### **Orvanta**\notra"},
        // Not a repeat: the first turns differ.
        {"g.md", "---\ntitle: Repeat\ncreated: 2026-03-03T00:00:00Z\n---\n### **User**\ndistinta\n### **Orvanta**\nuna"},
    };
    // Expected turn counts: a.md's first turn is blank yet it counts, giving two. In b.md the
    // heading line is no turn and a third speaker heading adds one, giving three. c.md has only a
    // heading, giving none. d.md's final assistant heading with nothing after it is not counted,
    // giving one.
    for (const auto &n : notes)
        put(QString::fromUtf8(n.file), QString::fromUtf8(n.text));

    const auto kept = MemoryNoteReader::readMemories(folder(), clock);
    const auto dropped = MemoryNoteReader::readMemories(folder(), clock, MemoryNoteReader::Transcripts::Dropped);
    ASSERT_TRUE(kept && dropped);
    auto sortedIds = [this](const QList<MemoryNoteItem> &list) {
        QStringList ids = relativeIds(list, folder());
        ids.sort();
        return ids;
    };
    // e.md and f.md share a key because their first turns are both igual once trimmed. f.md is
    // newer and stays, while g.md keeps its own key.
    EXPECT_EQ(sortedIds(*kept), (QStringList{"a.md", "b.md", "c.md", "d.md", "f.md", "g.md"}));
    // Dropping transcripts changes neither which notes stay nor their order.
    EXPECT_EQ(relativeIds(*dropped, folder()), relativeIds(*kept, folder()));
    for (qsizetype i = 0; i < kept->size(); ++i) {
        EXPECT_EQ(dropped->at(i).turns, kept->at(i).turns) << kept->at(i).fileName.toStdString();
        EXPECT_EQ(dropped->at(i).turns, kept->at(i).dialogTurns.size()) << kept->at(i).fileName.toStdString();
        EXPECT_TRUE(dropped->at(i).dialogTurns.isEmpty());
    }
    auto turnsOf = [&](const char *file) {
        for (const MemoryNoteItem &m : *dropped) {
            if (m.fileName == QLatin1String(file))
                return m.turns;
        }
        // -1 marks a file that is not in the list, which fails the checks below.
        return qint64(-1);
    };
    EXPECT_EQ(turnsOf("a.md"), 2);
    EXPECT_EQ(turnsOf("b.md"), 3);
    EXPECT_EQ(turnsOf("c.md"), 0);
    EXPECT_EQ(turnsOf("d.md"), 1);
}

TEST_F(MemoryNoteReaderTest, DeduplicationKeys)
{
    // Builds an item with the given title and turn count and one user turn per text.
    auto item = [](const QString &title, qint64 turns, const QStringList &texts) {
        MemoryNoteItem m;
        m.title = title;
        m.turns = turns;
        for (const QString &t : texts)
            m.dialogTurns.append({QUuid::createUuid(), QStringLiteral("User"), t});
        return m;
    };
    // Each family emoji is one visible character made of several code points. Sixty-one of them
    // are cut to sixty, so the cut counts whole characters, not UTF-16 units.
    const QString families = QStringLiteral("👩‍👩‍👧").repeated(61);
    // The key is the trimmed title, the turn count and the first turn's text, joined by ::. With
    // no turns the text part is empty, and a negative count is kept as written.
    EXPECT_EQ(MemoryNoteReader::deduplicationKey(item(QStringLiteral(" \n Plan \t"), 3, {QStringLiteral("uno"), QStringLiteral("dos")})),
              QStringLiteral("Plan::3::uno"));
    EXPECT_EQ(MemoryNoteReader::deduplicationKey(item(QStringLiteral("Plan"), 0, {})), QStringLiteral("Plan::0::"));
    EXPECT_EQ(MemoryNoteReader::deduplicationKey(item(QStringLiteral("Plan"), -2, {families})),
              QStringLiteral("Plan::-2::") + QStringLiteral("👩‍👩‍👧").repeated(60));
}

TEST_F(MemoryNoteReaderTest, NotesWithoutADateTakeTheMomentOfTheirParseAndSortFirst)
{
    // a gets an invalid date, and c a created field that is not a date.
    put(QStringLiteral("a-undated.md"), note(QStringLiteral("Undated A"), QDateTime()));
    put(QStringLiteral("b-dated.md"), note(QStringLiteral("Dated"), utc(30)));
    put(QStringLiteral("c-bad-date.md"), QStringLiteral("---\ncreated: yesterday\n---\n"));

    MemoryBrowserState r = state();
    r.loadMemories();
    // One clock reading per file, taken in walk order just before its parse.
    EXPECT_EQ(*clock.readings, 3);
    // c, walked third, got the latest clock reading and sorts first, and a got the first reading.
    // Both readings are later than b's day 30.
    EXPECT_EQ(loadedIds(r), (QStringList{"c-bad-date.md", "a-undated.md", "b-dated.md"}));
    // A fresh clock that has already taken two readings yields the third reading, the moment given
    // to c-bad-date.md.
    EXPECT_EQ(r.memories().at(0).created, SteppingClock{std::make_shared<int>(2)}());
    // A file with no title gets the Spanish default title, no turns and an empty transcript.
    EXPECT_EQ(r.memories().at(0).title, QStringLiteral("Sesión de Diálogo"));
    EXPECT_EQ(r.memories().at(0).turns, 0);
    EXPECT_TRUE(r.memories().at(0).dialogTurns.isEmpty());
}

TEST_F(MemoryNoteReaderTest, TheSelectionIsKeptOrRepairedAtEveryLoad)
{
    put(QStringLiteral("a.md"), note(QStringLiteral("A"), utc(1)));
    put(QStringLiteral("b.md"), note(QStringLiteral("B"), utc(2)));
    MemoryBrowserState r = state();
    EXPECT_FALSE(r.selectedMemoryId());

    // The first load, with nothing selected, selects the newest note, b.md.
    r.loadMemories();
    EXPECT_EQ(r.selectedMemoryId(), folder() + QStringLiteral("/b.md"));

    r.setSelectedMemoryId(folder() + QStringLiteral("/a.md"));
    // A selection that is still present survives a load, even when a newer note has appeared.
    put(QStringLiteral("c.md"), note(QStringLiteral("C"), utc(3)));
    r.loadMemories();
    EXPECT_EQ(r.selectedMemoryId(), folder() + QStringLiteral("/a.md"));

    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/a.md")));
    // When the selected note is gone, the load selects the newest note left, c.md.
    r.loadMemories();
    EXPECT_EQ(r.selectedMemoryId(), folder() + QStringLiteral("/c.md"));

    // A selection that names no loaded note shows nothing until the next load repairs it.
    r.setSelectedMemoryId(QStringLiteral("/nowhere.md"));
    EXPECT_FALSE(r.selectedMemory());
    // Replacing the list with nothing clears the selection.
    r.replaceMemories({});
    EXPECT_FALSE(r.selectedMemoryId());
}

} // namespace
