/*
 * Checks MemoryNoteParser::parseMemoryContent on note text: the front-matter keys title, created
 * and turns, concept lines, speaker headings that split the transcript into turns, and the cut of
 * the footer after the last heading. Every call passes the same fallback date, which the result
 * keeps when no valid created line is found. Front matter is a block between two --- rules found
 * before the first speaker heading. Keys count only inside it, and concepts only outside it. The
 * table-driven tests report each failing case by its name or value.
 */
#include "memories/MemoryNoteParser.h"

#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

using namespace orvanta;

namespace {

// Differs from every date the cases expect, so a kept fallback shows up in the results.
const QDateTime fallback(QDate(2030, 1, 2), QTime(3, 4, 5), QTimeZone::utc());

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

ParsedMemoryContent parse(const QString &text)
{
    return MemoryNoteParser::parseMemoryContent(text, fallback);
}

// Wraps key lines in an opening and a closing rule with no heading after them, so the parser reads
// them as front matter.
QString frontMatter(const QString &lines)
{
    return QStringLiteral("---\n") + lines + QStringLiteral("\n---\n");
}

// Speaker and text of each turn, "User: text".
QStringList turnsOf(const ParsedMemoryContent &parsed)
{
    QStringList turns;
    for (const DialogTurn &turn : parsed.dialogTurns)
        turns.append(turn.speaker + QStringLiteral(": ") + turn.text);
    return turns;
}

// A space or tab may come before the key, and the key is case-sensitive; the value is trimmed. A
// well-formed double-quoted value has its escapes undone; otherwise quote characters are stripped
// from both ends and nothing is unescaped. A value that comes out empty yields nothing, so the
// earlier title or the default stays. Of several lines, the last that yields wins.
TEST(MemoryNoteParserTest, TitleLines)
{
    const struct
    {
        const char *name;
        QString lines;
        QString title;
    } cases[] = {
        {"none", QStringLiteral("type: memory"), QStringLiteral("Sesión de Diálogo")},
        {"double quoted", QStringLiteral("title: \"¿Qué es RAG?\""), QStringLiteral("¿Qué es RAG?")},
        {"single quoted", QStringLiteral("title: 'Plan'"), QStringLiteral("Plan")},
        {"bare, spaces around", QStringLiteral("  title:    Plan de viaje   "), QStringLiteral("Plan de viaje")},
        {"tab before the key", QStringLiteral("\ttitle: Plan"), QStringLiteral("Plan")},
        {"empty quotes keep the default", QStringLiteral("title: \"\""), QStringLiteral("Sesión de Diálogo")},
        {"only quote characters", QStringLiteral("title:  '\" \"' "), QStringLiteral("Sesión de Diálogo")},
        {"quotes inside double quotes", QStringLiteral("title: \"' '\""), QStringLiteral("' '")},
        {"nothing after the key", QStringLiteral("title:"), QStringLiteral("Sesión de Diálogo")},
        {"last one that yields wins", QStringLiteral("title: First\ntitle: Second\ntitle: \"\""), QStringLiteral("Second")},
        // Only the key goes: the same word inside the title stays.
        {"key word inside the value", QStringLiteral("title: \"Agenda title: lunes\""), QStringLiteral("Agenda title: lunes")},
        {"key word inside a bare value", QStringLiteral("title: Agenda title: lunes"), QStringLiteral("Agenda title: lunes")},
        // The writer's escapes are undone, so its titles come back as written.
        {"escaped quotes", QStringLiteral(R"(title: "Say \"hi\" now")"), QStringLiteral("Say \"hi\" now")},
        {"escaped backslashes", QStringLiteral(R"(title: "C:\\Users\\Ana")"), QStringLiteral(R"(C:\Users\Ana)")},
        {"backslash before the closing quote", QStringLiteral(R"(title: "ends with \\")"), QStringLiteral(R"(ends with \)")},
        {"unicode escapes", QStringLiteral(R"(title: "bell\u0007 \x41\U0001F600")"), QStringLiteral("bell\u0007 A😀")},
        // Not one well-formed double-quoted value: quote characters at the ends go, nothing is unescaped.
        {"escaped closing quote", QStringLiteral(R"(title: "Say \"hi\")"), QStringLiteral(R"(Say \"hi\)")},
        {"unknown escape", QStringLiteral(R"(title: "a\qb")"), QStringLiteral(R"(a\qb)")},
        {"quote inside unescaped", QStringLiteral(R"(title: "a"b")"), QStringLiteral("a\"b")},
        {"single-quoted escapes stay", QStringLiteral(R"(title: 'it''s')"), QStringLiteral("it''s")},
        {"case matters", QStringLiteral("Title: Plan"), QStringLiteral("Sesión de Diálogo")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse(frontMatter(c.lines)).title, c.title) << c.name;
}

// A date is accepted only in the full form: date, upper-case T, time with whole seconds, then Z or
// a ±hh:mm offset, on a real calendar day with hours below 24. Whitespace around it is dropped,
// and anything else rejects it. Offsets are converted to UTC, so 14:07:09+02:00 gives 12:07:09 Z
// and 00:30-05:30 gives 06:00 Z.
TEST(MemoryNoteParserTest, CreatedLinesAreStrictInternetDates)
{
    const struct
    {
        const char *value;
        std::optional<QDateTime> date;   // nothing: the fallback stays
    } cases[] = {
        {"2026-03-05T14:07:09Z", utc(2026, 3, 5, 14, 7, 9)},
        {"2026-03-05T14:07:09+02:00", utc(2026, 3, 5, 12, 7, 9)},
        {"2026-03-05T00:30:00-05:30", utc(2026, 3, 5, 6, 0, 0)},
        {"\t 2026-03-05T14:07:09Z \t", utc(2026, 3, 5, 14, 7, 9)},
        {"2024-02-29T23:59:59Z", utc(2024, 2, 29, 23, 59, 59)},
        {"2026-03-05T14:07:09.5Z", std::nullopt},
        {"2026-03-05T14:07Z", std::nullopt},
        {"2026-03-05 14:07:09Z", std::nullopt},
        {"2026-03-05t14:07:09z", std::nullopt},
        {"2026-03-05T14:07:09", std::nullopt},
        {"2026-03-05T14:07:09+0200", std::nullopt},
        {"2026-03-05", std::nullopt},
        {"2025-02-29T10:00:00Z", std::nullopt},
        {"2026-13-05T10:00:00Z", std::nullopt},
        {"2026-03-05T24:00:00Z", std::nullopt},
        {"2026-03-05T14:07:09Z later", std::nullopt},
        {"\"2026-03-05T14:07:09Z\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const ParsedMemoryContent parsed = parse(frontMatter(QStringLiteral("created: ") + QString::fromUtf8(c.value)));
        EXPECT_EQ(parsed.date, c.date.value_or(fallback)) << c.value;
    }
    // The last line that yields a date wins.
    EXPECT_EQ(parse(frontMatter("created: 2026-03-05T14:07:09Z\ncreated: 2027-01-01T00:00:00Z\ncreated: soon")).date,
              utc(2027, 1, 1, 0, 0, 0));
}

// A whole number with an optional sign and leading zeros, with whitespace around it, is taken as
// written, negatives included. Zero, words, decimals, trailing text and values too large to fit
// fall back to the number of speaker turns, which is 2 in this transcript.
TEST(MemoryNoteParserTest, TurnsComeFromTheFrontMatterUnlessZero)
{
    const QString transcript = QStringLiteral("### **User**\nuno\n### **Orvanta**\ndos\n");
    const struct
    {
        const char *value;
        qint64 turns;
    } cases[] = {
        {"7", 7},
        {"+7", 7},
        {"-3", -3},
        {"007", 7},
        {" \t7\t", 7},
        {"0", 2},
        {"-0", 2},
        {"seven", 2},
        {"7 turns", 2},
        {"7.0", 2},
        {"99999999999999999999", 2},
        {"", 2},
    };
    for (const auto &c : cases) {
        const ParsedMemoryContent parsed = parse(frontMatter(QStringLiteral("turns: ") + QString::fromUtf8(c.value)) + transcript);
        EXPECT_EQ(parsed.turns, c.turns) << c.value;
    }
    // A later line that does not parse leaves the earlier value in place. With no front matter and
    // no headings, the count is 0.
    EXPECT_EQ(parse(frontMatter("turns: 4\nturns: x")).turns, 4);
    EXPECT_EQ(parse(frontMatter("turns: 4\nturns: 5")).turns, 5);
    EXPECT_EQ(parse(QStringLiteral("no front matter")).turns, 0);
}

TEST(MemoryNoteParserTest, KeysCountOnlyInsideTheFrontMatter)
{
    // Keys above the opening rule are ignored, and the tags list inside the front matter does not
    // yield concepts, so every field keeps its default.
    const ParsedMemoryContent parsed = parse(QStringLiteral("title: Outside\ncreated: 2026-03-05T14:07:09Z\nturns: 9\n"
                                                            "---\nother: x\n  tags:\n  - orvanta/memory\n---\n"));
    EXPECT_EQ(parsed.title, QStringLiteral("Sesión de Diálogo"));
    EXPECT_EQ(parsed.date, fallback);
    EXPECT_EQ(parsed.turns, 0);
    EXPECT_TRUE(parsed.concepts.isEmpty());
}

TEST(MemoryNoteParserTest, ConceptLines)
{
    // Only lines of the form "- [[name]]" are concepts. They may be indented and may end in
    // whitespace, but the dash needs a space after it and the brackets must close. Spaces inside
    // the brackets stay, an empty name is dropped, and a stray ]] inside is removed, so "-
    // [[a]]b]]" gives "ab". An exact repeat is kept once, while a different case makes a new
    // concept.
    const ParsedMemoryContent parsed = parse(QStringLiteral(
        "---\n- [[InFrontMatter]]\n---\n"
        "- [[Docker]]\n"
        "   - [[Python]]\t\n"
        "- [[ Apple Silicon ]]\n"
        "- [[]]\n"
        "- [[Docker]]\n"
        "-[[NoSpace]]\n"
        "- [[Open]\n"
        "* [[Star]]\n"
        "- [[a]]b]]\n"
        "- [[Cafe\u0301]]\n"
        "- [[Caf\u00e9]]\n"
        "- [[Cafe\u0301]]\n"
        "- [[docker]]\n"));
    // Compared exactly: the two encodings of "Café" are two concepts of the note.
    EXPECT_EQ(parsed.concepts, (QStringList{"Docker", "Python", " Apple Silicon ", "ab", "Cafe\u0301", "Caf\u00e9", "docker"}));
}

// A line starting, after leading spaces, with ### **User**, ### **Usuario** or ### **Orvanta**
// begins a turn, whatever follows on that line; Usuario is recorded as User. Other speakers, and
// other letter case, are plain text.
TEST(MemoryNoteParserTest, SpeakerHeadingsAndTurnText)
{
    const struct
    {
        const char *name;
        QString text;
        QStringList turns;
    } cases[] = {
        {"no heading", QStringLiteral("# Title\n\nSome text\n"), {}},
        {"three headings", QStringLiteral("### **User**\nHola\n### **Orvanta**\nBuenas\n### **Usuario**\nAdiós\n"),
         {"User: Hola", "Orvanta: Buenas", "User: Adiós"}},
        {"heading prefix only", QStringLiteral("  ### **User** (edited)\nHola\n"), {"User: Hola"}},
        {"heading after heading replaces the speaker", QStringLiteral("### **User**\n### **Orvanta**\nSolo yo\n"), {"Orvanta: Solo yo"}},
        {"blank lines only give an empty turn", QStringLiteral("### **User**\n\n   \n### **Orvanta**\nx"), {"User: ", "Orvanta: x"}},
        {"heading at the very end records nothing", QStringLiteral("### **User**\nHola\n### **Orvanta**"), {"User: Hola"}},
        {"inner lines untrimmed, the whole trimmed", QStringLiteral("### **User**\n\n  uno\n\tdos  \n\n"), {"User: uno\n\tdos"}},
        {"skipped prefixes", QStringLiteral("### **Orvanta**\n## Sección\n# Título\n> cita\n  > cita\nqueda\n"), {"Orvanta: queda"}},
        {"kept look-alikes", QStringLiteral("### **Orvanta**\n### Paso 1\n#hashtag\n>sin espacio\n##x\n"),
         {"Orvanta: ### Paso 1\n#hashtag\n>sin espacio\n##x"}},
        {"concept line stays in the turn", QStringLiteral("### **User**\n- [[Docker]]\n"), {"User: - [[Docker]]"}},
        {"lines before the first heading are ignored", QStringLiteral("antes\n> *Memory*\n### **User**\ndespués"), {"User: después"}},
        {"other speakers are text", QStringLiteral("### **User**\nhola\n### **Assistant**\nx\n### **user**\ny"),
         {"User: hola\n### **Assistant**\nx\n### **user**\ny"}},
        // Every newline character ends a line: CRLF leaves an empty line between.
        {"carriage returns", QStringLiteral("### **User**\r\nuno\r\ndos\r\n"), {"User: uno\n\ndos"}},
        {"other newlines", QStringLiteral("### **User**\u2028uno\u0085dos\u000bthree\u000cfour\u2029"), {"User: uno\ndos\nthree\nfour"}},
    };
    // A turn's text is the lines up to the next heading, each kept as is, with the whole then
    // trimmed. A heading directly after a heading replaces the speaker, while any lines between
    // two headings, even blank ones, record a turn. Lines starting with "# ", "## " or "> " are
    // dropped. With no turns key, parsed.turns is the number of turns recorded.
    for (const auto &c : cases) {
        const ParsedMemoryContent parsed = parse(c.text);
        EXPECT_EQ(turnsOf(parsed), c.turns) << c.name;
        EXPECT_EQ(parsed.turns, c.turns.size()) << c.name;
    }
}

TEST(MemoryNoteParserTest, FrontMatterIsReadBeforeTheFirstHeadingAndTheLastRuleAfterTheLastHeadingIsTheFooter)
{
    const QString footer = QStringLiteral("---\n[[Orvanta Knowledge Hub]] | [[Memory Vault]]\n");
    const struct
    {
        const char *name;
        QString text;
        QStringList turns;
        QString title;
        QStringList concepts;
    } cases[] = {
        // A rule inside a message is the message's: nothing after it is hidden, and keys in it
        // are words, not front matter.
        {"rules inside the transcript",
         QStringLiteral("### **User**\nantes\n---\n### **Orvanta**\ntitle: Hidden\noculto\n  ---  \ndespués\n### **Orvanta**\nfin"),
         {"User: antes\n---", "Orvanta: title: Hidden\noculto\n  ---  \ndespués", "Orvanta: fin"}, {}, {}},
        // Before the first heading, front matter is read wherever it stands.
        {"front matter after a title line",
         QStringLiteral("# Nota\n---\ntitle: Tarde\n---\n### **User**\nhola"), {"User: hola"}, QStringLiteral("Tarde"), {}},
        {"front matter after a blank line",
         QStringLiteral("\n---\ntitle: \"Con aire\"\n---\n- [[Docker]]\n### **User**\nhola"), {"User: hola"},
         QStringLiteral("Con aire"), {"Docker"}},
        {"front matter after the callout and the concepts",
         QStringLiteral("> *Memoria*\n- [[Go]]\n---\ntitle: Abajo\n- [[Oculto]]\n### **Orvanta**\noculto\n---\n### **User**\nhola"),
         {"User: hola"}, QStringLiteral("Abajo"), {"Go"}},
        {"keys after a later block are read too",
         QStringLiteral("---\ntitle: Primero\n---\n# Primero\n---\ntitle: Segundo\n---\n### **User**\nhola"), {"User: hola"},
         QStringLiteral("Segundo"), {}},
        {"a block after the first heading is the message's",
         QStringLiteral("### **User**\nhola\n---\ntitle: Tarde\n---\nadiós\n### **Orvanta**\nok"),
         {"User: hola\n---\ntitle: Tarde\n---\nadiós", "Orvanta: ok"}, {}, {}},
        // The writer's closing rule and footer: left out of the last turn.
        {"English footer", QStringLiteral("---\ntitle: \"T\"\n---\n### **User**\nhola\n\n") + footer, {"User: hola"},
         QStringLiteral("T"), {}},
        {"Spanish footer, message ending in a rule",
         QStringLiteral("### **User**\nhola\n---\n\n---\n[[Orvanta Knowledge Hub]] | [[Bóveda de Recuerdos]]\n"),
         {"User: hola\n---"}, {}, {}},
        {"a rule at the very end", QStringLiteral("### **User**\nhola\n---\n\n"), {"User: hola"}, {}, {}},
        {"a footer look-alike inside an earlier message",
         QStringLiteral("### **Orvanta**\nx\n---\n[[Memory Vault]]\n### **User**\ny\n---\n[[Memory Vault]]"),
         {"Orvanta: x\n---\n[[Memory Vault]]", "User: y"}, {}, {}},
        // Text added by hand after the footer, whatever it is, stays out of the last turn.
        {"a tag after the footer", QStringLiteral("### **User**\nhola\n\n") + footer + QStringLiteral("#idea\n"),
         {"User: hola"}, {}, {}},
        {"a comment after the footer",
         QStringLiteral("### **User**\nhola\n\n") + footer + QStringLiteral("\nRevisar el lunes.\n<!-- nota -->\n"), {"User: hola"},
         {}, {}},
        {"a wiki-link line after the footer",
         QStringLiteral("### **User**\nhola\n\n") + footer + QStringLiteral("Ver también [[Proyecto X]]\n"), {"User: hola"}, {}, {}},
        {"a concept line after the footer is neither text nor a concept",
         QStringLiteral("- [[Docker]]\n### **User**\nhola\n\n") + footer + QStringLiteral("- [[Añadido]]\n"), {"User: hola"}, {},
         {"Docker"}},
        {"text after the last rule, without the writer's links",
         QStringLiteral("### **User**\nhola\n---\npie de página\n"), {"User: hola"}, {}, {}},
        // A rule that more of the last turn follows, above the footer, is the turn's.
        {"a rule inside the last message, then the footer and a tag",
         QStringLiteral("### **Orvanta**\nuno\n---\ndos\n\n") + footer + QStringLiteral("#idea\n"), {"Orvanta: uno\n---\ndos"}, {},
         {}},
        {"front matter never closed", QStringLiteral("---\ntitle: Abierta\n### **User**\nhola"), {}, QStringLiteral("Abierta"), {}},
        {"an indented opening rule", QStringLiteral("  ---\t\ntitle: Sangría\n---\n### **User**\nhola"), {"User: hola"},
         QStringLiteral("Sangría"), {}},
    };
    // A rule opens front matter only before the first heading. Once open, the block runs to the
    // next rule and headings inside it are not headings, so an unclosed block takes the rest of
    // the note; of several blocks, later keys override. After the last heading, the last rule and
    // everything below it are cut. For example, "hola, ---, blank line, ---, links" leaves the
    // turn "hola\n---". Rules after earlier headings stay in their turns.
    for (const auto &c : cases) {
        const ParsedMemoryContent parsed = parse(c.text);
        EXPECT_EQ(turnsOf(parsed), c.turns) << c.name;
        EXPECT_EQ(parsed.turns, c.turns.size()) << c.name;
        EXPECT_EQ(parsed.title, c.title.isEmpty() ? QStringLiteral("Sesión de Diálogo") : c.title) << c.name;
        EXPECT_EQ(parsed.concepts, c.concepts) << c.name;
    }
}

// A note as the writer makes it, with something put above its front matter by hand: its title,
// date and turn count are still read.
TEST(MemoryNoteParserTest, ANoteWithLinesAboveItsFrontMatterKeepsItsTitleDateAndTurns)
{
    // The front-matter value 6 wins over the two turns found. The callout, the ## section headings
    // and the # title all sit before the first speaker heading and are ignored, and the closing
    // rule with its links is cut.
    const QString note = QStringLiteral("---\ntype: memory\ntitle: \"¿Qué es RAG?\"\ncreated: 2026-03-05T14:07:09Z\ntags:\n"
                                        "  - orvanta/memory\n  - knowledge-graph\nturns: 6\n---\n\n# ¿Qué es RAG?\n\n"
                                        "> *Memory automatically synthesized by [[Pelmora Orvanta]] on Mar 5, 2026 at 2:07 PM.*\n\n"
                                        "## 🌐 Key Concepts (Knowledge Graph)\n- [[RAG]]\n\n## 💬 Conversation Transcript\n\n"
                                        "### **User**\n¿Qué es RAG?\n\n### **Orvanta**\nBúsqueda y generación.\n\n"
                                        "---\n[[Orvanta Knowledge Hub]] | [[Memory Vault]]\n");
    // Text above the opening rule, blank or not, must not stop the block below it from being read
    // as front matter.
    for (const QString &above : {QString(), QStringLiteral("\n"), QStringLiteral("   \n\n"), QStringLiteral("# Mis notas\n"),
                                 QStringLiteral("Leído el lunes.\n\n")}) {
        const ParsedMemoryContent parsed = parse(above + note);
        EXPECT_EQ(parsed.title, QStringLiteral("¿Qué es RAG?")) << above.toStdString();
        EXPECT_EQ(parsed.date, utc(2026, 3, 5, 14, 7, 9)) << above.toStdString();
        EXPECT_EQ(parsed.turns, 6) << above.toStdString();
        EXPECT_EQ(parsed.concepts, QStringList{QStringLiteral("RAG")}) << above.toStdString();
        EXPECT_EQ(turnsOf(parsed), (QStringList{QStringLiteral("User: ¿Qué es RAG?"), QStringLiteral("Orvanta: Búsqueda y generación.")}))
            << above.toStdString();
    }
}

// Each parse gives every turn a new non-null id, even for identical turns in the same text.
// ParsedMemoryContent equality counts those ids, so two parses of the same text compare unequal.
TEST(MemoryNoteParserTest, TurnIdentitiesAreNewAtEveryParse)
{
    const QString text = QStringLiteral("### **User**\nhola\n### **User**\nhola\n");
    const ParsedMemoryContent first = parse(text);
    const ParsedMemoryContent second = parse(text);
    ASSERT_EQ(first.dialogTurns.size(), 2);
    EXPECT_NE(first.dialogTurns[0].id, first.dialogTurns[1].id);
    EXPECT_NE(first.dialogTurns[0].id, second.dialogTurns[0].id);
    EXPECT_FALSE(first.dialogTurns[0].id.isNull());
    EXPECT_NE(first, second);
}

} // namespace
